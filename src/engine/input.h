// Standard input for the command loop. A reader thread reads the input and queues its lines for
// the main thread, which answers every command in the order it arrived. Two things take effect
// sooner: while the main thread waits for a search inside a command that answers nothing of its
// own (position, setoption, ucinewgame, go), a lone "isready" or "quit" at the head of the
// queue is answered or obeyed at once; and a "quit" read after a debug tool began ends the
// process at once (a tool that writes files first reaches the end of its current line, so its
// files hold whole lines). A "quit" already queued when a tool began waits its turn: the lines
// of one read of the input, such as a script piped in one write, are queued together. The queue
// holds at most a few thousand lines: beyond that the reader waits for the main thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class SearchStop;
class ToolRun;

// The tokens of a command line are separated by runs of these.
inline bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The input of one command loop: its queue, the reader thread that fills it, and the debug tool
// that runs on the main thread. The reader thread shares the object (Start), so it stays valid
// while that thread waits in a read after the command loop has ended.
class InputReader : public std::enable_shared_from_this<InputReader> {
 public:
  InputReader() = default;
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // Copies the next input line (without its line end, up to a NUL byte in it, at most size - 1
  // characters) into buffer; false at the end of input once every line has been handed out. A
  // line longer than the line buffer holds is refused with an info string and not handed out.
  // The first call starts the reader thread.
  bool NextLine(char* buffer, int size);

  // Called by the main thread while it waits for a search inside a command that prints nothing
  // itself: answers the lone "isready" lines at the head of the queue and obeys a lone "quit".
  // Does nothing while a tool runs (its answer must come first).
  void ServeQueueHead();

 private:
  friend class ToolRun;

  // What the reader saw when a read of the input returned: a quit is "during a tool" only when
  // that tool was running already then.
  struct ReadTime {
    bool toolRunning = false;
    unsigned toolsBegun = 0;
  };

  void Start();
  bool ReadOnce();
  void Deliver(std::string&& line, ReadTime read);
  [[noreturn]] void QuitDuringTool(std::unique_lock<std::mutex>& lock);
  void PopFront();

  std::mutex queueMutex;
  std::condition_variable queueReady;  // a line or the end of input for the main thread
  std::condition_variable queueRoom;   // room in the queue for the reader
  std::deque<std::string> lines;
  size_t queuedBytes = 0;
  bool endOfInput = false;
  bool started = false;
  // The reader thread could not start: the main thread reads the input itself whenever the
  // queue is empty (and nothing is answered while a command waits for a search).
  bool onMainThread = false;
  const ToolRun* runningTool = nullptr;  // the debug tool that runs on the main thread, if any
  unsigned toolsBegun = 0;               // tools begun so far: tells a tool from the one before it
  // The reader's line in the making and what it saw at its last read.
  std::string partialLine;
  bool overlongLine = false;
  ReadTime lastRead;
  std::unique_ptr<char[]> chunk;  // the reader's buffer for one read
};

// Marks a debug tool's run on the main thread: a "quit" read while one lives ends the process
// at once. A tool that writes files is ended at its next input line, after it wrote its output
// lines in full (or after a short bound when it does not get there); the quit raises the given
// stop first, so that a search or a probe inside the tool ends at once.
class ToolRun {
 public:
  ToolRun(InputReader& input, bool writes, SearchStop& toolStop);
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  InputReader& input;
  const bool writesFiles;
  SearchStop& stop;
};
