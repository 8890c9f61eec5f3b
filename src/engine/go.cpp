#include <cstring>
#include <thread>

#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "search/search.h"

char goFen[128];

namespace {

std::atomic<bool> searchBusy{false};

// Start routine of the search thread: one search run of the text, then the thread ends.
void SearchThreadMain(const char* text, bool infinite) {
  {
    BStarSearch search;
    search.waitForStop = infinite;
    SearchRun(search, text);
  }
  searchBusy.store(false, std::memory_order_release);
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
  int wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, depth = 0, mate = 0, movetime = 0;
  bool infinite = false;
  // The parameters, up to the end of the line or an empty token. A value is the next
  // token whatever it holds (an empty one reads as 0); a word at the end of the line without
  // its value ends the list.
  for (const char* t = NextToken(); t && *t; t = NextToken()) {
    if (TokenIs(t, "searchmoves")) {
      const char* m = NextToken();
      while (m && *m) m = NextToken();
      if (!m) break;
      continue;
    }
    if (TokenIs(t, "infinite")) {
      infinite = true;
      continue;
    }
    int* value = TokenIs(t, "wtime") ? &wtime : TokenIs(t, "btime") ? &btime : TokenIs(t, "winc") ? &winc
               : TokenIs(t, "binc") ? &binc : TokenIs(t, "movestogo") ? &movestogo : TokenIs(t, "depth") ? &depth
               : TokenIs(t, "mate") ? &mate : TokenIs(t, "movetime") ? &movetime : nullptr;
    if (value || TokenIs(t, "nodes")) {
      const char* v = NextToken();
      if (!v) break;
      if (value) *value = TokenToInt(v);
    }
  }
  // Depth or mate: a fixed probe depth, or a depth limit long enough for the mate.
  if (depth > 0) {
    game.depthLimit = depth;
    SetFixedDepth(depth);
  } else if (mate > 0) {
    game.depthLimit = 2 * mate - 1;
  }
  // The side to move's clock and increment.
  const bool white = game.board.side == WHITE;
  game.timeLeft = white ? wtime : btime;
  const int inc = white ? winc : binc;
  game.increment = inc < 0 ? 0 : inc;
  // The time budget of the search.
  game.timeLimit = GoBudget(game.timeLeft, game.increment, movestogo, movetime);
  // The search thread starts on the game's position.
  WriteFen(game.board, goFen);
  StartSearchThread(infinite);
}
