#include <cstring>

#include "base/io.h"
#include "movegen/san.h"
#include "search/search.h"
#include "tools/tools.h"

char pgnLine[PGN_LINE];
char pgnMoves[PGN_MOVES];

namespace {

constexpr int MAX_EPD_LINES = 10000000;
constexpr int TOKEN_TEXT = 64;  // a move token; longer ones are cut

// Appends a line to the game's move text; what does not fit is cut.
void AppendMoves(const char* text) {
  const size_t used = std::strlen(pgnMoves);
  const size_t room = PGN_MOVES - 1 - used;
  size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(pgnMoves + used, text, n);
  pgnMoves[used + n] = 0;
}

// The value of a tag whose name appears in the line: the text seven places after the start
// of the name, up to the next double quote or the end of the line, cut to the field.
void ReadTagValue(const char* text, const char* name, char* field, size_t size) {
  const char* p = std::strstr(text, name);
  if (!p) return;
  for (int i = 0; i < 7 && *p; ++i) ++p;
  size_t n = 0;
  while (p[n] && p[n] != '"' && p[n] != '\n' && p[n] != '\r' && n < size - 1) {
    field[n] = p[n];
    ++n;
  }
  field[n] = 0;
}

inline bool EndsToken(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '*' || c == '.'; }
inline bool SkippedAfterToken(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '.'; }

// The next token of a move text: the characters up to a delimiter, which is cut off with the
// line feeds, carriage returns, spaces and dots after it. Empty at the end of the text.
const char* NextMoveToken(const char*& p, char* token) {
  int n = 0;
  for (; *p && !EndsToken(*p); ++p)
    if (n < TOKEN_TEXT - 1) token[n++] = *p;
  token[n] = 0;
  if (*p) {
    ++p;
    while (SkippedAfterToken(*p)) ++p;
  }
  return token;
}

inline bool IsResult(const char* t) {
  return !std::strcmp(t, "0-1") || !std::strcmp(t, "1-0") || !std::strcmp(t, "1/2-1/2") || std::strchr(t, '/');
}

}  // namespace

void StripComments(char* text) {
  char* out = text;
  const char* in = text;
  while (*in) {
    if (*in != '{') {
      *out++ = *in++;
      continue;
    }
    const char* close = std::strchr(in, '}');
    if (!close) break;  // an unclosed comment takes the rest of the text
    in = close + 1;
    while (*in == ' ') ++in;
  }
  *out = 0;
}

void PgnParse::ReadTagLine(char* text, int& r) {
  ReadTagValue(text, "Event", eventTag, sizeof eventTag);
  ReadTagValue(text, "Round", roundTag, sizeof roundTag);
  ReadTagValue(text, "White", whiteTag, sizeof whiteTag);
  ReadTagValue(text, "Black", blackTag, sizeof blackTag);
  AppendMoves(text);
  if (!std::strncmp(text, "[Result \"1-0\"]", 14)) r = 1;
  if (!std::strncmp(text, "[Result \"0-1\"]", 14)) r = -1;
  if (!std::strncmp(text, "[Result \"1/2-1/2\"]", 18)) r = 0;
}

void PgnParse::ReadFile(const char* name, std::span<const char* const> outputs) {
  // Reset the counters and open the file; one that cannot be read is reported and not read.
  startMs = int32_t(CpuMs());
  games = 0;
  pgnMoves[0] = pgnLine[0] = 0;
  bool tagMode = true;
  int r = 0;
  file = OpenToolInput(name, outputs);
  if (!file) return;
  BeginFile();
  stop = 0;
  // Tags, then move text up to the next game's first tag line.
  while (!std::feof(file) && stop == 0) {
    pgnLine[0] = 0;
    if (!ReadCutLine(file, pgnLine, PGN_LINE)) break;
    if (tagMode) {
      if (pgnLine[0] != '[') {
        // The first line after the tags (normally the empty one) is dropped.
        tagMode = false;
        pgnMoves[0] = pgnLine[0] = 0;
      }
      ReadTagLine(pgnLine, r);
      continue;
    }
    if (pgnLine[0] == '[') {
      if (pgnMoves[0] == '{') StripComments(pgnMoves);
      if (!std::strncmp(pgnMoves, "1.", 2)) {
        StripComments(pgnMoves);
        PlayGame(pgnMoves, r);
        ++games;
        r = 0;
        pgnMoves[0] = 0;
        tagMode = true;  // this tag line itself is not read
      }
      continue;
    }
    // A check mark that ends a line stays apart from the next line's first move.
    if (char* mark = std::strstr(pgnLine, "+\n")) mark[1] = ' ';
    AppendMoves(pgnLine);
  }
  // The last game.
  StripComments(pgnMoves);
  PlayGame(pgnMoves, r);
  ++games;
  std::fclose(file);
  file = nullptr;
  endMs = int32_t(CpuMs());
  EndFile();
}

void PgnRunner::PlayGame(const char* moves, int gameResult) {
  // A fresh game from the start position.
  result = gameResult;
  ResetGame(game);
  std::memset(moveTexts, 0, sizeof moveTexts);
  moveNo = 0;
  // Token by token until the text, a result or a colour error ends the game.
  char token[TOKEN_TEXT];
  const char* p = moves;
  for (;;) {
    const char* t = NextMoveToken(p, token);
    if (!*t || IsResult(t)) return;
    if (*t >= '1' && *t <= '9') {
      if (game.board.side == BLACK) {
        LogPrint("Error de color en jugada %s\n", t);
        return;
      }
      continue;
    }
    side = game.board.side;
    if (moveNo < PGN_MAX_MOVES) {
      const size_t n = strnlen(t, PGN_MOVE_TEXT - 1);  // a longer move text is cut
      std::memcpy(moveTexts[moveNo][side], t, n);
      moveTexts[moveNo][side][n] = 0;
    }
    PlaySanMove(game.board, t);  // an unreadable move is not played
    OnMove();
    if (stop) return;
    if (game.board.side == WHITE) ++moveNo;
  }
}

namespace {

constexpr const char* SCORE_FILE = "score.txt";

}  // namespace

void Pgn2Epd::BeginFile() {
  scoreFile = std::fopen(SCORE_FILE, "w+");
  written = 0;
  dots = false;
}

void Pgn2Epd::EndFile() {
  if (dots) Print("\n");  // the next protocol line starts on a line of its own
  if (!scoreFile) return;
  std::fprintf(scoreFile, "quit\n");
  std::fclose(scoreFile);
  scoreFile = nullptr;
}

void Pgn2Epd::OnMove() {
  if (written > MAX_EPD_LINES) {
    stop = 1;
    return;
  }
  if (!scoreFile || moveNo <= 10) return;
  ++written;
  if (written % 1000 != 0) {
    std::fputc('.', stdout);
    dots = true;
  }
  char text[FEN_BUFFER];
  WriteFen(game.board, text);
  std::fprintf(scoreFile, "%s bm a1a1;\n", text);
}

void PgnToEpd(const char* name) {
  Pgn2Epd converter;
  const char* outputs[] = {SCORE_FILE};
  converter.ReadFile(name, outputs);
}
