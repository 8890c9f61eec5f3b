// PGN reading: PgnParse splits a file into games, reads a few tags and strips comments;
// PgnRunner plays each game's moves on the game board; Pgn2Epd writes the position after
// every move from move 11 on as an EPD line into "score.txt".
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

constexpr int PGN_LINE = 8192;
constexpr int PGN_MOVES = 33024;
constexpr int PGN_MAX_MOVES = 400;
constexpr int PGN_MOVE_TEXT = 7;

// The line just read and the collected move text of the current game.
extern char pgnLine[PGN_LINE];
extern char pgnMoves[PGN_MOVES];

// Removes every comment in braces, with the spaces after its closing brace, in place; an
// unclosed brace removes the rest of the text.
void StripComments(char* text);

class PgnParse {
 public:
  int32_t startMs = 0;
  int32_t endMs = 0;
  int32_t games = 0;
  char eventTag[250] = {};
  char roundTag[20] = {};
  char whiteTag[250] = {};
  char blackTag[250] = {};
  FILE* file = nullptr;
  int32_t stop = 0;  // set to end the reading early

  virtual ~PgnParse() = default;
  virtual void PlayGame(const char* moves, int result) { (void)moves, (void)result; }
  virtual void BeginFile() {}
  virtual void EndFile() {}
  virtual void OnMove() = 0;

  // Reads the whole file and hands every game's move text to PlayGame. A file that cannot be
  // opened, or that is one of the reader's output files, is reported and not read.
  void ReadFile(const char* name, std::span<const char* const> outputs = {});

 private:
  void ReadTagLine(char* text, int& result);
};

class PgnRunner : public PgnParse {
 public:
  char moveTexts[PGN_MAX_MOVES][2][PGN_MOVE_TEXT] = {};
  int32_t side = 0;    // side to move before the last move played
  int32_t moveNo = 0;  // completed move pairs
  int32_t result = 0;  // 1 for 1-0, -1 for 0-1, 0 otherwise

  // Plays the move text from the start position, calling OnMove after every move.
  void PlayGame(const char* moves, int gameResult) override;
  void OnMove() override {}
};

class Pgn2Epd : public PgnRunner {
 public:
  FILE* scoreFile = nullptr;
  int32_t written = 0;
  bool dots = false;  // progress dots are on standard output

  void BeginFile() override;
  void EndFile() override;
  void OnMove() override;
};

// "debug pgn2epd": converts one file.
void PgnToEpd(const char* name);
