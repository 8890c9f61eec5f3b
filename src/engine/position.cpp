#include <cstring>

#include "base/history.h"
#include "base/io.h"
#include "board/board_check.h"
#include "engine/engine.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "search/search.h"

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The promotion a fifth letter asks for, in either case.
int PromotionKindOf(char c) {
  switch (c) {
    case 'q':
    case 'Q': return QUEEN;
    case 'r':
    case 'R': return ROOK;
    case 'b':
    case 'B': return BISHOP;
    case 'n':
    case 'N': return KNIGHT;
    default: return -1;
  }
}

// Appends a token to the FEN text being assembled, never past its 87 characters.
void AppendFenToken(char* fen, const char* token) {
  size_t n = std::strlen(fen);
  if (n && n < FEN_BUFFER - 1) fen[n++] = ' ';
  for (const char* p = token; *p && n < FEN_BUFFER - 1; ++p) fen[n++] = *p;
  fen[n] = 0;
}

// Under Chess960 rules a castling word plays the castling of that side, the king taking its
// rook; 0, or -1 if it is not a legal move here.
int PlayCastling960(CDiagrama& board, bool shortSide) {
  for (int i = 0; i < board.moveCount; ++i) {
    const CJugada m = board.moves[i];
    if (!IsCastling960(m) || (m.To() > m.From()) != shortSide || !MoveIsLegal(board, m)) continue;
    MakeMove(board, m);
    BuildMoveList(board);
    return 0;
  }
  return -1;
}

// Under Chess960 rules, each letter of the castling field that grants no right: its king is
// not on the back rank, or no rook of its colour stands on the file it names (for K, Q, k and
// q: on that side of the king).
void SayRefusedRights(const CDiagrama& board, const char* fen) {
  const char* p = std::strchr(fen, ' ');
  if (!p || !p[1] || !p[2] || p[2] != ' ') return;
  for (p += 3; *p && *p != ' '; ++p)
    if (*p != '-' && !CastlingLetterGrants960(board, *p))
      Print("info string castling right %c refused: no king on the back rank or no rook on its file\n", *p);
}

}  // namespace

int FindAndPlay(CDiagrama& board, const char* text) {
  if (std::strlen(text) < 4) return -1;
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  // A fifth letter q, r, b or n (or Q, R, B, N) asks for that promotion; any other fifth
  // character is ignored.
  const int promo = text[4] ? PromotionKindOf(text[4]) : -1;
  for (int i = 0; i < board.moveCount; ++i) {
    const CJugada m = board.moves[i];
    if (m.From() != from || m.To() != to) continue;
    if (promo > 0 && m.Promo() != promo) continue;
    if (!MoveIsLegal(board, m)) continue;
    MakeMove(board, m);
    BuildMoveList(board);
    return 0;
  }
  return -1;
}

int PlayTextMove(CPartida& g, const char* text) {
  BuildMoveList(g.board);
  const bool white = g.board.side == WHITE;
  const char* move = text;
  const CastlingWord castling = ReadCastlingWord(text);
  if (castling != CastlingWord::None && Chess960()) return PlayCastling960(g.board, castling == CastlingWord::Short);
  if (castling == CastlingWord::Short) move = white ? "e1g1" : "e8g8";
  if (castling == CastlingWord::Long) move = white ? "e1c1" : "e8c8";
  return FindAndPlay(g.board, move);
}

void CUci::Position() {
  char fen[FEN_BUFFER] = "";
  // The position: "fen" takes up to six tokens but stops at "moves", so a FEN without its
  // counters may still be followed by moves. Anything else means the start position.
  bool movesSeen = false, ended = false;
  const char* t = NextToken();
  if (TokenIs(t, "fen")) {
    for (int i = 0; i < 6; ++i) {
      const char* f = NextToken();
      if (!f) {  // the end of the line ends the command
        ended = true;
        break;
      }
      if (TokenIs(f, "moves")) {
        movesSeen = true;
        break;
      }
      AppendFenToken(fen, f);
    }
  } else if (!t || !*t) {
    ended = true;
  }
  if (!*fen) std::strcpy(fen, START_FEN);  // no FEN text: the start position
  // A text that cannot be read as written changes nothing: the game keeps its position and
  // history, and the moves after it are not read.
  if (const char* fault = FenFault(fen)) {
    Print("info string bad fen: %s\n", fault);
    while (NextToken()) {
    }
    return;
  }
  // A fresh game on that position, with an empty history.
  CPartida& game = session.game;
  ResetGame(game);
  SetGameFromFen(game, fen);
  if (Chess960()) SayRefusedRights(game.board, fen);
  session.history.count = 0;
  // Without "moves" the command ends here.
  if (ended) return;
  if (!movesSeen) {
    t = NextToken();
    if (!t || !*t || !TokenIs(t, "moves")) return;
  }
  // The moves, each recorded in the history. A move that is not legal here ends the
  // list: the position stays as it was before it, and the moves after it are not read.
  char text[FEN_BUFFER];
  for (t = NextToken(); t && *t; t = NextToken()) {
    if (PlayTextMove(game, t) == -1) {
      Print("info string illegal move %s\n", t);
      while ((t = NextToken()) && *t) {
      }
      return;
    }
    WriteFen(game.board, text);
    session.history.Append(text);
  }
  // A game from the start position keeps one king a side whatever moves it was given.
  if (std::strcmp(fen, START_FEN) == 0) QUORVANE_CHECK_GAME_BOARD(game.board);
}
