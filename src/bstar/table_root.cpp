// The root answered from the endgame tablebases: a position that the loaded tables hold, without
// a castling right, gets the table's move at once, with the mate distance (or the draw) as its
// score, among the searchmoves when the "go" named some.
#include <cinttypes>
#include <cstring>

#include "base/io.h"
#include "bstar/run.h"
#include "tb/tb.h"

namespace {

// A move that the request's searchmoves let the root play.
bool AllowedAtRoot(CJugada m, const void* context) {
  const SearchRequest& r = *static_cast<const SearchRequest*>(context);
  for (int i = 0; i < r.rootMoveCount; ++i)
    if (r.rootMoves[i] == RootMoveKey(m)) return true;
  return false;
}

// The result of a root choice as a B* value, White's view: the mate it leads to or the draw.
int WhiteValue(const CDiagrama& root, const TbRootChoice& choice) {
  const int v = choice.after.wdl == 0  ? 0
                : choice.after.wdl > 0 ? MATE - choice.after.plies
                                       : choice.after.plies - MATE;
  return root.side == WHITE ? v : -v;
}

}  // namespace

bool AnswerFromTables(BStarSearch& search, SearchResult& result) {
  const SearchRequest& r = search.request;
  CDiagrama& b = search.board;
  ReadFen(b, r.fen, 0);
  TbRootChoice choice;
  if (!TbRootMove(search.tables, b, r.rootMoveCount ? AllowedAtRoot : nullptr, &r, choice)) return false;
  std::strcpy(result.bestMove, MoveToText(choice.move));
  std::snprintf(result.line, PV_BUFFER, "%s ", result.bestMove);
  result.real = result.opt = result.pess = WhiteValue(b, choice);
  result.end = SearchEnd::Tables;
  if (r.quiet) return true;
  // The reply the tables expect, for the ponder move.
  char reply[12] = "";
  if (r.ponderMove) {
    MakeMove(b, choice.move);
    TbRootChoice answer;
    if (TbRootMove(search.tables, b, nullptr, nullptr, answer)) std::strcpy(reply, MoveToText(answer.move));
  }
  int64_t elapsed = ElapsedMs(search);
  if (elapsed <= 0) elapsed = 1;
  if (choice.after.wdl == 0)
    Print("info depth 1 seldepth 1 pv %s score cp 0 nodes 0 nps 0 hashfull 0 time %" PRId64 "\n", result.bestMove,
          elapsed);
  else
    Print("info depth 1 seldepth 1 pv %s score mate %d nodes 0 nps 0 hashfull 0 time %" PRId64 "\n", result.bestMove,
          TbMateMoves(choice.after), elapsed);
  AwaitStop(search);
  if (reply[0]) Print("bestmove %s ponder %s\n", result.bestMove, reply);
  else Print("bestmove %s\n", result.bestMove);
  return true;
}
