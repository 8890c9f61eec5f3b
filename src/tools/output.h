// An output file of a tool, with every failure noticed: opening, each write, the flush and the
// close. The first failure says "info string cannot write <name>: <reason>"; a tool whose
// output failed prints no success summary.
#pragma once

#include <cstdio>

// Once "quit" has come during a tool (quitRequested): every output written whole is put in place
// as it stands, every stream flushed, and the process ends here. Called between two lines of a
// tool (main thread only).
void EndIfQuitRequested();

struct ToolOutput {
  FILE* file = nullptr;
  const char* name = "";  // as opened, for the message
  int error = 0;          // errno of the first failure; 0 while everything was written

  ToolOutput() = default;
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;
  ~ToolOutput() { Close(); }

  // Opens the file (fopen modes); false when it cannot be opened, which has been said.
  bool Open(const char* path, const char* mode);
  // Opens a file that the tool writes whole: under a temporary name beside it, renamed into
  // place by Close, so that a reader (or a second engine writing the same file) finds the old
  // file or the new one, never a mix. Appending starts the new file with the old one's text. A
  // path that is there but is no plain file (a device, a link, a directory) is opened as it is.
  // A "quit" between two lines of the tool puts the file in place as it stands.
  bool OpenWhole(const char* path, bool appending);
  // Opens a file the tool can do without: one that cannot be opened is said and left out, with
  // no file and nothing failed (writes go nowhere). False then.
  bool OpenOrSkip(const char* path, const char* mode);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Puts(const char* text);
  // Notices a failure of writes made on `file` directly. True while nothing failed.
  bool Check();
  bool Flush();
  // Flushes and closes the file; true when everything written reached it.
  bool Close();
  bool Failed() const { return error != 0; }

 private:
  void Fail(int err);
  // Renames the temporary file into place (or removes it after a failure).
  void PutInPlace();
  // At a "quit": every output written whole, closed and put in place.
  static void PutAllInPlace();
  friend void EndIfQuitRequested();

  char temp[256] = "";              // the temporary name while the file is written whole
  ToolOutput* nextWhole = nullptr;  // the other outputs written whole, for a quit
};
