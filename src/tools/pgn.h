// PGN reading: PgnParse reads the games of a file in the forms PGN export and import write
// (tag pairs with or without the blank line after them, comments in braces and after ";",
// "%" escape lines, NAGs and move suffixes, recursive variations, which are skipped, move
// numbers with one or three dots, results) and hands each main-line move to PlayMove;
// PgnRunner plays them on the game board; Pgn2Epd writes the position after every move from
// move 11 on as an EPD line into "score.txt".
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "tools/output.h"

struct CPartida;

constexpr int PGN_MAX_MOVES = 400;
constexpr int PGN_MOVE_TEXT = 7;
constexpr int PGN_FEN = 100;  // a FEN tag's value; a longer one is cut

class PgnParse {
 public:
  int32_t startMs = 0;
  int32_t endMs = 0;
  int32_t games = 0;  // games begun so far: the number of the current one
  char eventTag[250] = {};
  char roundTag[20] = {};
  char whiteTag[250] = {};
  char blackTag[250] = {};
  char fenTag[PGN_FEN] = {};  // the start position of a game set up from one, else empty
  int32_t resultTag = 0;      // 1 for "1-0", -1 for "0-1", 0 otherwise
  FILE* file = nullptr;
  int32_t stop = 0;  // set to end the reading early

  virtual ~PgnParse() = default;
  virtual void BeginFile() {}
  virtual void EndFile() {}
  // The first move of a game follows: its tags are read.
  virtual bool BeginGame() { return true; }
  // One move of the game's main line as written, without move number and suffixes. False
  // when it cannot be played: the rest of the game is skipped.
  virtual bool PlayMove(const char* san) {
    (void)san;
    return true;
  }
  virtual void OnMove() = 0;
  // Prints an info line about the file, on a line of its own.
  virtual void Say(const char* text);

  // Reads the whole file. A file that cannot be opened, or that is one of the reader's output
  // files, is reported and not read.
  void ReadFile(const char* name, std::span<const char* const> outputs = {});

 private:
  enum class State { Between, Tags, Moves, Skipping };
  State state = State::Between;
  bool ended = false;  // a result ended the last game: what follows it up to move 1 is no game

  void NewGame();
  void ReadTag();
  void ReadWord(int first);
  void Move(const char* word, const char* san);
};

class PgnRunner : public PgnParse {
 public:
  CPartida& game;  // the board the games are played on
  char moveTexts[PGN_MAX_MOVES][2][PGN_MOVE_TEXT] = {};
  int32_t side = 0;    // side to move before the last move played
  int32_t moveNo = 0;  // completed move pairs
  int32_t result = 0;  // 1 for 1-0, -1 for 0-1, 0 otherwise

  explicit PgnRunner(CPartida& g) : game(g) {}
  // A fresh game from the start position or the game's FEN tag; false (said so) for a FEN
  // tag whose position no game reaches.
  bool BeginGame() override;
  // Plays the move and calls OnMove after it.
  bool PlayMove(const char* san) override;
  void OnMove() override {}
};

class Pgn2Epd : public PgnRunner {
 public:
  using PgnRunner::PgnRunner;
  ToolOutput scoreFile;
  int32_t written = 0;
  bool dots = false;  // progress dots are on standard output

  void BeginFile() override;
  void EndFile() override;
  void OnMove() override;
  void Say(const char* text) override;
};

// "debug pgn2epd": converts one file, playing its games on the game's board.
void PgnToEpd(CPartida& game, const char* name);
