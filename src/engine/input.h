// Standard input for the command loop. A reader thread reads the lines and queues them for
// the main thread; while a search runs it answers a lone "isready" (and obeys a lone "quit")
// itself, so these take effect at once even when the main thread waits for the search inside
// another command. A lone "quit" is also obeyed at once while a debug tool runs. The queue
// holds at most a few thousand lines: beyond that the reader waits for the main thread.
#pragma once

// Copies the next input line (without its line end, at most size - 1 characters, the buffer
// cleared first) into buffer; false at the end of input once every line has been handed out.
bool NextInputLine(char* buffer, int size);

// Marks a debug tool's run on the main thread: while one lives, a lone "quit" ends the process
// at once, also one that was already queued behind the tool's own command.
class ToolRun {
 public:
  ToolRun();
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;
};
