#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "base/io.h"
#include "bstar/run.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools/output.h"

namespace {

// Ranges of the go numbers. Times are held to about twelve days, far inside the budget
// arithmetic; "go depth N" makes every leaf an N-node probe, so N is held to a size that one
// probe gets through quickly; a mate depth only has to keep 2 x mate - 1 an int.
constexpr int MAX_GO_TIME_MS = 1 << 30;
constexpr int MAX_GO_DEPTH = 100000;
constexpr int MAX_GO_MATE = 1000;
// The part of a game clock that the budget never plans to spend. Each move costs a little more
// than its search measures (reading the command, starting the search, the pipe, a GUI busy
// with other games, a scheduler with more threads than processors), so a clock that gets back
// only its increment drifts down move by move until the share of the clock is all that is
// left; a budget that then plans almost the whole clock loses on time with one move held up by
// the machine. The share is capped at the clock less the reserve, so the clock settles above it
// and only a move held up longer than the reserve can lose; a clock with more time left never
// meets the cap.
constexpr int CLOCK_RESERVE_MS = 300;

// With worker threads the search's credit is the base credit scaled (ThreadCredit): an info
// string names it before the first search that uses it (in the search thread, once the
// thread count is the one the search runs with).
void AnnounceCredit(EngineSession& session, const SearchRequest& request) {
  const int threads = session.slots.count.load();
  const int credit = request.scaleCredit ? ThreadCredit(request.creditNps, threads) : request.creditNps;
  if (credit == request.creditNps) {
    session.announcedCredit = 0;
    return;
  }
  if (credit == session.announcedCredit) return;
  session.announcedCredit = credit;
  Print("info string probe credit %d: Probe Credit %d scaled for %d threads\n", credit, request.creditNps, threads);
}

// Start routine of the search thread: one search run of the request, then the thread ends.
void SearchThreadMain(SearchRequest request, EngineSession* session, SearchResult* result, std::atomic<bool>* busy) {
  {
    AnnounceCredit(*session, request);
    BStarSearch search(*session);
    *result = SearchRun(search, request);
  }
  busy->store(false, std::memory_order_release);
}

// Thread of a "go infinite" or a pondering "go" on a position that is not searched: the
// protocol's answer waits for "stop" (or the "ponderhit") as after any such search.
void AwaitStopThreadMain(bool pondering, SearchSignals* signals, std::atomic<bool>* busy) {
  while (!signals->stop.Raised() && !(pondering && signals->ponderHit.hit.load(std::memory_order_acquire)))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Print("bestmove 0000\n");
  busy->store(false, std::memory_order_release);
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
void AddSearchMove(const CDiagrama& position, const char* t, SearchRequest& request) {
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
    for (int k = 0; k < request.rootMoveCount; ++k) known |= request.rootMoves[k] == RootMoveKey(m);
    if (!known && request.rootMoveCount < MAX_MOVES) request.rootMoves[request.rootMoveCount++] = RootMoveKey(m);
  }
}

}  // namespace

SearchThread::SearchThread(EngineSession& owner, InputReader& reader)
    : session(owner), signals(owner.signals), input(reader) {}

SearchThread::~SearchThread() {
  if (thread.joinable()) thread.join();
}

// Starts the search thread on a routine and its arguments. When the system gives no thread,
// fewer workers make room for it; without one even at a single thread, the search is answered
// at once with the reason and no move.
template <class... Args>
void SearchThread::Launch(bool infinite, bool pondering, Args&&... args) {
  Wait();
  signals.stop.Clear();
  signals.ponderHit.hit.store(false, std::memory_order_relaxed);
  runInfinite = infinite;
  runPonders = pondering;
  endsOnStop.store(infinite || pondering, std::memory_order_relaxed);
  busy.store(true, std::memory_order_release);
  for (;;) {
    try {
      thread = std::thread(args...);
      return;
    } catch (const std::system_error& e) {
      // The workers make room: half of them end, as often as needed.
      const int threads = session.slots.count.load();
      if (threads > 1) {
        session.slots.SetWorkerCount(threads / 2);
        Print("info string cannot start the search thread beside %d threads: %s; searching with %d\n", threads,
              e.code().message().c_str(), session.slots.count.load());
        continue;
      }
      busy.store(false, std::memory_order_release);
      Print("info string cannot start the search thread: %s\n", e.code().message().c_str());
      Print("bestmove 0000\n");
      return;
    }
  }
}

bool SearchThread::Busy() const { return busy.load(std::memory_order_acquire); }

// Sleeps between looks while the search runs (a spinning wait would count as process CPU time,
// the search's clock); meanwhile a lone "isready" or "quit" at the head of the input is
// answered. Then the thread is joined.
void SearchThread::Wait() {
  while (Busy()) {
    input.ServeQueueHead();
    EndIfQuitRequested();  // a tool waiting here for the search has written nothing yet
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (thread.joinable()) thread.join();
}

void SearchThread::Start(const SearchRequest& request, SearchResult* result) {
  Launch(request.infinite, request.ponder, SearchThreadMain, request, &session, result, &busy);
}

void SearchThread::StartAwaitingStop(bool infinite, bool pondering) {
  Launch(infinite, pondering, AwaitStopThreadMain, pondering, &signals, &busy);
}

void SearchThread::PonderHit() {
  if (!runPonders || !Busy()) return;
  runPonders = false;
  endsOnStop.store(runInfinite, std::memory_order_relaxed);  // a timed search from now on
  PonderHitSignal& ponderHit = signals.ponderHit;
  ponderHit.atWallMs.store(WallMs(), std::memory_order_relaxed);
  ponderHit.hit.store(true, std::memory_order_release);
}

void SearchThread::Stop() {
  if (Busy()) signals.stop.Raise();
}

bool SearchThread::StopOpen() {
  if (!Busy() || !endsOnStop.load(std::memory_order_relaxed)) return false;
  signals.stop.Raise();
  return true;
}

void SearchThread::Finish() {
  // A stopped search answers at once; its bestmove comes before anything queued after the
  // command that stopped it.
  if (StopOpen())
    while (Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Wait();
}

void SearchThread::EndWith() { Finish(); }

int GoBudget(int timeLeft, int increment, int movestogo, int movetime) {
  if (movetime > 0) return movetime;
  if (movestogo < 1 || movestogo > 30) movestogo = 30;
  // The values go through double variables in memory: a 32-bit build's x87 unit would keep
  // 60000 x 0.95 in extended precision, just below 57000, and truncate the budget to one less.
  volatile double product = double(timeLeft) * 0.95;
  double w = product - 1.0;
  if (w < 0) w = 0;
  volatile double a = (double(increment) * (movestogo - 1) + w) / movestogo;
  const int share = int(w < a ? w : a);
  // At or under the reserve the cap is 0, the shortest limit of a clock search.
  const int cap = timeLeft > CLOCK_RESERVE_MS ? timeLeft - CLOCK_RESERVE_MS : 0;
  return share < cap ? share : cap;
}

namespace {

// The numbers and switches of a "go" line as given ("searchmoves" and "infinite" go straight
// into the request).
struct GoWords {
  int wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, depth = 0, mate = 0, movetime = 0, nodes = 0;
  bool wtimeGiven = false, btimeGiven = false, ponder = false;
};

// The parameters, up to the end of the line. A value is the next token whatever it holds; a
// word at the end of the line without its value ends the list. "searchmoves" takes the move
// texts that follow it.
GoWords ReadGoWords(CUci& uci, SearchRequest& request) {
  GoWords w;
  const char* t = uci.NextToken();
  while (t && *t) {
    if (TokenIs(t, "searchmoves")) {
      for (t = uci.NextToken(); t && *t && IsMoveText(t); t = uci.NextToken())
        AddSearchMove(uci.session.game.board, t, request);
      continue;
    }
    request.infinite |= TokenIs(t, "infinite");
    w.ponder |= TokenIs(t, "ponder");
    int* value = TokenIs(t, "wtime")       ? &w.wtime
                 : TokenIs(t, "btime")     ? &w.btime
                 : TokenIs(t, "winc")      ? &w.winc
                 : TokenIs(t, "binc")      ? &w.binc
                 : TokenIs(t, "movestogo") ? &w.movestogo
                 : TokenIs(t, "depth")     ? &w.depth
                 : TokenIs(t, "mate")      ? &w.mate
                 : TokenIs(t, "movetime")  ? &w.movetime
                 : TokenIs(t, "nodes")     ? &w.nodes
                                           : nullptr;
    if (value) {
      w.wtimeGiven |= value == &w.wtime;
      w.btimeGiven |= value == &w.btime;
      const char* v = uci.NextToken();
      if (!v) break;
      *value = TokenToInt(v);
    }
    t = uci.NextToken();
  }
  return w;
}

// Depth or mate: a fixed probe depth, kept for later searches (below 1 counts as no depth),
// or a depth limit long enough for the mate.
void SetDepthLimit(EngineSession& session, const GoWords& w, SearchRequest& request) {
  if (w.depth > 0) {
    const int depth = Clamp(w.depth, 1, MAX_GO_DEPTH);
    request.depthLimit = depth;
    session.SetFixedDepth(depth);
  } else if (w.mate > 0) {
    request.depthLimit = 2 * Clamp(w.mate, 1, MAX_GO_MATE) - 1;
  }
}

// The clock of the side to move (a negative one has no time left), the time budget, which
// clock the search measures, and the node limit.
void SetTimeLimits(const EngineSession& session, const GoWords& w, SearchRequest& request) {
  const bool white = session.game.board.side == WHITE;
  const bool clock = white ? w.wtimeGiven : w.btimeGiven;
  request.clockMs = Clamp(white ? w.wtime : w.btime, 0, MAX_GO_TIME_MS);
  request.incrementMs = Clamp(white ? w.winc : w.binc, 0, MAX_GO_TIME_MS);
  const int movetime = Clamp(w.movetime, 0, MAX_GO_TIME_MS);
  // The time budget. A game clock never gets the default of a search without limits: whatever
  // is left of it, the search plans no further than the clock and the shortest limit.
  int budget = GoBudget(request.clockMs, request.incrementMs, w.movestogo, movetime);
  // Move Overhead: a clock search leaves that much of its share for the way to the clock.
  if (clock && movetime <= 0) budget -= session.moveOverheadMs;
  if (clock && budget < 1) budget = 1;
  request.budgetMs = budget;
  // Every search that answers a clock measures the wall clock.
  request.wallClock = clock || movetime > 0 || request.ponder || request.infinite;
  // A node limit alone reads no clock: the search then ends by its work only.
  if (w.nodes > 0) request.nodeLimit = w.nodes;
}

}  // namespace

void CUci::Go() {
  // The request: the limits from the words, then the game's position and the settings.
  SearchRequest& request = session.lastGo;
  request = SearchRequest();
  const GoWords words = ReadGoWords(*this, request);
  // "go ponder" ponders only with the option on; otherwise it is the timed search it names (an
  // infinite one waits for "stop" anyway).
  request.ponder = words.ponder && session.ponderOption && !request.infinite;
  request.ponderMove = session.ponderOption;
  // A position that no game reaches is not searched: its probes need not end.
  if (const char* fault = PositionFault(session.game.board)) {
    Print("info string illegal position: %s\n", fault);
    if (request.infinite || request.ponder) {
      searchThread.StartAwaitingStop(request.infinite, request.ponder);
      return;
    }
    Print("bestmove 0000\n");
    return;
  }
  SetDepthLimit(session, words, request);
  SetTimeLimits(session, words, request);
  // An infinite search is analysis: it deepens until "stop", past every cap of a timed search.
  request.noWorkCap = request.infinite;
  session.toolBudgetMs = request.budgetMs;
  // The position, the game before it and the settings; the search thread starts on them.
  char fen[FEN_BUFFER];
  WriteFen(session.game.board, fen);
  session.FillRequest(request, fen);
  // A game's search, not a tool's, plays at the limited strength, with the credit of one
  // thread at any thread count (the levels are measured so).
  if (session.limitStrength && session.uciElo < STRENGTH_FULL_ELO) {
    request.strengthElo = session.uciElo;
    request.scaleCredit = false;
  }
  searchThread.Start(request, &session.lastSearch);
}
