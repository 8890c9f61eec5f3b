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

class SearchStop;

// Copies the next input line (without its line end, up to a NUL byte in it, at most size - 1
// characters) into buffer; false at the end of input once every line has been handed out. A
// line longer than the line buffer holds is refused with an info string and not handed out.
bool NextInputLine(char* buffer, int size);

// Called by the main thread while it waits for a search inside a command that prints nothing
// itself: answers the lone "isready" lines at the head of the queue and obeys a lone "quit".
// Does nothing while a tool runs (its answer must come first).
void ServeQueueHead();

// Marks a debug tool's run on the main thread: a "quit" read while one lives ends the process
// at once. A tool that writes files is ended at its next input line, after it wrote its output
// lines in full (or after a short bound when it does not get there); the quit raises the given
// stop first, so that a search or a probe inside the tool ends at once.
class ToolRun {
 public:
  ToolRun(bool writes, SearchStop& toolStop);
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  const bool writesFiles;
  SearchStop& stop;
};
