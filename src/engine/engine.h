// Engine front end: the UCI command loop and its tokenizer, the position and go commands,
// the options, the search thread, and the "debug" command, which calls into the tools.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "board/board.h"
#include "bstar/session.h"
#include "engine/input.h"

struct CPartida;

// The engine's name and version, as "uci" and "quorvane --version" print them.
constexpr char ENGINE_NAME[] = "Quorvane 1.01 ZX";

// The longest input line is one byte shorter than the line buffer; a longer line is refused
// with a message.
constexpr int LINE_BUFFER = 1 << 20;
constexpr int TOKEN_BUFFER = 1024;

// The search thread of "go". One search runs at a time; commands that would change what it
// reads wait for it with Wait, which joins it. An infinite search answers only once "stop"
// arrives. The searches grow their trees in the session's pool and obey the session's signals:
// the thread raises them for "stop" and "ponderhit" and clears them when a search starts. Main
// thread only.
class SearchThread {
 public:
  SearchThread(EngineSession& session, InputReader& input);
  ~SearchThread();  // joins a thread that is left
  SearchThread(const SearchThread&) = delete;
  SearchThread& operator=(const SearchThread&) = delete;

  // A search run of the request; the result is written to *result when the search ends.
  void Start(const SearchRequest& request, SearchResult* result);
  // No search, only the answer of one that ends on "stop" (or "ponderhit"): "bestmove 0000".
  void StartAwaitingStop(bool infinite, bool pondering);
  bool Busy() const;
  void Wait();
  // "ponderhit": a pondering search becomes the timed search of its "go", from now on.
  void PonderHit();
  // "stop": the running search, if any, ends at once.
  void Stop();
  // Ends a running search that only "stop" ends (an infinite or pondering one) as "stop" would:
  // it prints its bestmove. A search with limits is left to run. True if it stopped one.
  bool StopOpen();
  // Before a command that needs the search over (position, ucinewgame, setoption, go, bench, a
  // debug tool): StopOpen, then Wait. A client that skips "stop" before such a command gets the
  // bestmove and then the command, instead of a command loop that waits forever.
  void Finish();
  // At the end of the input a running search still answers: one with limits runs to its end,
  // one that only "stop" ends is stopped as "stop" would (Finish).
  void EndWith();

 private:
  template <class... Args>
  void Launch(bool infinite, bool pondering, Args&&... args);

  EngineSession& session;
  SearchSignals& signals;
  InputReader& input;  // whose queue head is answered while the main thread waits
  std::thread thread;
  std::atomic<bool> busy{false};
  // The running search ends only on "stop" (go infinite; a pondering search too, until its
  // ponderhit).
  std::atomic<bool> endsOnStop{false};
  // The running search is infinite, or ponders (set by "go", read by "ponderhit").
  bool runInfinite = false, runPonders = false;
};

class CUci {
 public:
  int restartTokens = 0;
  const char* tokenCursor = nullptr;  // where NextToken reads the next token of lineBuffer
  char lineBuffer[LINE_BUFFER];
  char tokenBuffer[TOKEN_BUFFER];  // the token that NextToken returned last
  char optionName[LINE_BUFFER];    // the name of the setoption being read: its words joined by single spaces
  // The game, the options and the settings of the session.
  EngineSession session;
  // Standard input, line by line.
  std::shared_ptr<InputReader> input = std::make_shared<InputReader>();
  // The thread of "go", on the session's tree and signals.
  SearchThread searchThread{session, *input};

  CUci();
  virtual ~CUci();

  // Reads standard input line by line until it ends.
  void Loop();
  // Runs the commands of one line, one after another; "quit" ends the process at once.
  void HandleLine(const char* line);
  // The next token of the current line (tokens are separated by runs of spaces, tabs, carriage
  // returns and line feeds); null when the line is used up.
  const char* NextToken();
  // Takes the next token only when it is the given word (case-insensitive); true if it was.
  bool TakeWord(const char* word);

  void Position();
  void Go();
  void SetOption();
  void Debug();
  void NewGame();
};

// Plays a coordinate move (or a castling form) of the board's move list; 0, or -1 if none fits.
int FindAndPlay(CDiagrama& board, const char* text);
int PlayTextMove(CPartida& g, const char* text);

// The time budget in ms of a "go": movetime when given, else a share of the clock (ms left,
// increment, moves to go; 30 when not between 1 and 30), never more than the clock less its
// last 300 ms; 0 without a clock.
int GoBudget(int timeLeft, int increment, int movestogo, int movetime);

// Decimal conversion of a token: leading blanks, an optional sign, digits; 0 otherwise.
int TokenToInt(const char* token);
// Case-insensitive comparison of a token with a word.
bool TokenIs(const char* token, const char* word);

// Program exit: ask the worker slots to quit and wait until none is alive.
void ShutdownWorkers(CSlotManager& slots);
