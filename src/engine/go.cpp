#include <cstring>
#include <thread>

#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"

char goFen[128];

namespace {

// Ranges of the go numbers. Times are held to about twelve days, far inside the budget
// arithmetic; "go depth N" makes every leaf an N-node probe, so N is held to a size that one
// probe gets through quickly; a mate depth only has to keep 2 x mate - 1 an int.
constexpr int MAX_GO_TIME_MS = 1 << 30;
constexpr int MAX_GO_DEPTH = 100000;
constexpr int MAX_GO_MATE = 1000;

// What "go" hands to the search thread besides goFen. Written before the thread starts and not
// again until the search has ended.
struct GoRequest {
  bool wallClockLimit;
  int32_t rootMoveCount;
  u32 rootMoves[MAX_MOVES];
};
GoRequest goRequest;

std::atomic<bool> searchBusy{false};

// Start routine of the search thread: one search run of the text, then the thread ends.
void SearchThreadMain(const char* text, bool infinite) {
  {
    BStarSearch search;
    search.waitForStop = infinite;
    search.wallClockLimit = goRequest.wallClockLimit;
    search.rootMoveCount = goRequest.rootMoveCount;
    std::memcpy(search.rootMoves, goRequest.rootMoves, sizeof search.rootMoves);
    SearchRun(search, text);
  }
  searchBusy.store(false, std::memory_order_release);
}

// Thread of a "go infinite" on a position that is not searched: the protocol's answer waits
// for "stop" as after any infinite search.
void AwaitStopThreadMain() {
  while (!stopRequested.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Print("bestmove 0000\n");
  searchBusy.store(false, std::memory_order_release);
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// Coordinate text of a move: e2e4, e7e8q.
bool IsMoveText(const char* t) {
  const size_t n = std::strlen(t);
  if (n != 4 && n != 5) return false;
  if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8' || t[2] < 'a' || t[2] > 'h' || t[3] < '1' || t[3] > '8')
    return false;
  return n == 4 || std::strchr("qrbn", t[4]);
}

// Adds the legal moves of the game position that the text names to the request: a text
// without a promotion letter names every promotion of its pawn.
void AddSearchMove(const CDiagrama& position, const char* t) {
  static CDiagrama b;  // main thread only
  b = position;
  BuildMoveList(b);
  const int from = (t[0] - 'a') + 8 * (t[1] - '1'), to = (t[2] - 'a') + 8 * (t[3] - '1');
  const int promo = t[4] == 'q' ? QUEEN : t[4] == 'r' ? ROOK : t[4] == 'b' ? BISHOP : t[4] == 'n' ? KNIGHT : 0;
  for (int i = 0; i < b.moveCount; ++i) {
    const CJugada m = b.moves[i];
    if (m.From() != from || m.To() != to || (t[4] && m.Promo() != promo)) continue;
    if (m.Captured() == KING || !MoveIsLegal(b, m)) continue;
    bool known = false;
    for (int k = 0; k < goRequest.rootMoveCount; ++k) known |= goRequest.rootMoves[k] == RootMoveKey(m);
    if (!known && goRequest.rootMoveCount < MAX_MOVES) goRequest.rootMoves[goRequest.rootMoveCount++] = RootMoveKey(m);
  }
}

}  // namespace
bool SearchBusy() { return searchBusy.load(std::memory_order_acquire); }

// Sleeps between looks: a spinning wait would count as process CPU time, the search's clock.
void WaitForSearch() {
  while (SearchBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StartSearchThread(bool infinite) {
  stopRequested = false;
  searchBusy.store(true, std::memory_order_release);
  std::thread(SearchThreadMain, goFen, infinite).detach();
}

int GoBudget(int timeLeft, int increment, int movestogo, int movetime) {
  if (movetime > 0) return movetime;
  if (movestogo < 1 || movestogo > 30) movestogo = 30;
  // The values go through double variables in memory: a 32-bit build's x87 unit would keep
  // 60000 x 0.95 in extended precision, just below 57000, and truncate the budget to one less.
  volatile double product = double(timeLeft) * 0.95;
  double w = product - 1.0;
  if (w < 0) w = 0;
  volatile double a = (double(increment) * (movestogo - 1) + w) / movestogo;
  return int(w < a ? w : a);
}

void CUci::Go() {
  // Limits of an earlier "go" are cleared.
  game.depthLimit = game.timeLeft = game.increment = 0;
  goRequest.wallClockLimit = false;
  goRequest.rootMoveCount = 0;
  int wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, depth = 0, mate = 0, movetime = 0;
  bool wtimeGiven = false, btimeGiven = false, depthGiven = false, infinite = false;
  // The parameters, up to the end of the line or an empty token. A value is the next
  // token whatever it holds (an empty one reads as 0); a word at the end of the line without
  // its value ends the list. "searchmoves" takes the move texts that follow it.
  const char* t = NextToken();
  while (t && *t) {
    if (TokenIs(t, "searchmoves")) {
      for (t = NextToken(); t && *t && IsMoveText(t); t = NextToken()) AddSearchMove(game.board, t);
      continue;
    }
    infinite |= TokenIs(t, "infinite");
    int* value = TokenIs(t, "wtime")       ? &wtime
                 : TokenIs(t, "btime")     ? &btime
                 : TokenIs(t, "winc")      ? &winc
                 : TokenIs(t, "binc")      ? &binc
                 : TokenIs(t, "movestogo") ? &movestogo
                 : TokenIs(t, "depth")     ? &depth
                 : TokenIs(t, "mate")      ? &mate
                 : TokenIs(t, "movetime")  ? &movetime
                                           : nullptr;
    if (value || TokenIs(t, "nodes")) {
      wtimeGiven |= value == &wtime;
      btimeGiven |= value == &btime;
      depthGiven |= value == &depth;
      const char* v = NextToken();
      if (!v) break;
      if (value) *value = TokenToInt(v);
    }
    t = NextToken();
  }
  // A position that no game reaches is not searched: its probes need not end.
  if (const char* fault = PositionFault(game.board)) {
    Print("info string illegal position: %s\n", fault);
    if (infinite) {
      stopRequested = false;
      searchBusy.store(true, std::memory_order_release);
      std::thread(AwaitStopThreadMain).detach();
      return;
    }
    Print("bestmove 0000\n");
    return;
  }
  // Depth or mate: a fixed probe depth (below 1 counts as 1), or a depth limit long enough for
  // the mate.
  if (depthGiven) {
    depth = Clamp(depth, 1, MAX_GO_DEPTH);
    game.depthLimit = depth;
    SetFixedDepth(depth);
  } else if (mate > 0) {
    game.depthLimit = 2 * Clamp(mate, 1, MAX_GO_MATE) - 1;
  }
  // The clock of the side to move; a negative one has no time left.
  const bool white = game.board.side == WHITE;
  const bool clock = white ? wtimeGiven : btimeGiven;
  game.timeLeft = Clamp(white ? wtime : btime, 0, MAX_GO_TIME_MS);
  game.increment = Clamp(white ? winc : binc, 0, MAX_GO_TIME_MS);
  movetime = Clamp(movetime, 0, MAX_GO_TIME_MS);
  // The time budget. A game clock never gets the default of a search without limits: whatever
  // is left of it, the search plans no further than the clock and the shortest limit.
  int budget = GoBudget(game.timeLeft, game.increment, movestogo, movetime);
  if (clock && budget < 1) budget = 1;
  game.timeLimit = budget;
  goRequest.wallClockLimit = clock || movetime > 0;
  // The search thread starts on the game's position.
  WriteFen(game.board, goFen);
  StartSearchThread(infinite);
}
