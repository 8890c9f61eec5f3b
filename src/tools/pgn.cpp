#include <cstring>

#include "base/io.h"
#include "movegen/san.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

constexpr int MAX_EPD_LINES = 10000000;
constexpr int WORD_TEXT = 64;  // a word of the move text; a longer one is cut, and fits no move
constexpr int TAG_TEXT = 256;  // a tag's name or value; longer ones are cut

inline bool Space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
inline bool Digit(int c) { return c >= '0' && c <= '9'; }
// Characters that end a word of the move text and begin a token of their own.
inline bool Delimiter(int c) { return Space(c) || (c != 0 && std::strchr("{}()[];$*\"", c)); }

// The rest of the line, its line feed included.
void SkipLine(FILE* f) {
  for (int c; (c = std::getc(f)) != EOF && c != '\n';) {
  }
}

// A comment in braces, its opening brace read: up to the first closing brace.
void SkipComment(FILE* f) {
  for (int c; (c = std::getc(f)) != EOF && c != '}';) {
  }
}

// A recursive variation, its opening parenthesis read: up to the matching parenthesis, with
// the comments, escape lines and variations inside it. A tag at the start of a line ends an
// unclosed variation there: the next game's tags are read as tags. Returns whether the reader
// is at the start of a line.
bool SkipVariation(FILE* f) {
  int depth = 1;
  bool lineStart = false;
  for (int c; (c = std::getc(f)) != EOF;) {
    const bool first = lineStart;
    lineStart = c == '\n';
    if (first && c == '[') {
      std::ungetc(c, f);
      return true;
    }
    if (first && c == '%') {
      SkipLine(f);
      lineStart = true;
    } else if (c == '{') {
      SkipComment(f);
    } else if (c == ';') {
      SkipLine(f);
      lineStart = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return false;
    }
  }
  return lineStart;
}

// Copies into `out` (size bytes) the characters of the file until `end` or a line feed, which
// stays unread; a backslash in a string takes the next character as it is.
void ReadUntil(FILE* f, char* out, int size, bool string) {
  int n = 0;
  for (int c; (c = std::getc(f)) != EOF;) {
    if (c == '\n' || (!string && (c == ']' || c == '"' || Space(c)))) {
      std::ungetc(c, f);
      break;
    }
    if (string && c == '"') break;
    if (string && c == '\\') {
      c = std::getc(f);
      if (c == EOF || c == '\n') {
        if (c == '\n') std::ungetc(c, f);
        break;
      }
    }
    if (n < size - 1) out[n++] = char(c);
  }
  out[n] = 0;
}

// A tag value into its field; what does not fit is cut.
void CopyTag(char* field, size_t size, const char* value) {
  const size_t n = strnlen(value, size - 1);
  std::memcpy(field, value, n);
  field[n] = 0;
}

inline bool IsResult(const char* w) {
  return !std::strcmp(w, "1-0") || !std::strcmp(w, "0-1") || !std::strcmp(w, "1/2-1/2");
}

}  // namespace

void PgnParse::NewGame() {
  ++games;
  ended = false;
  eventTag[0] = roundTag[0] = whiteTag[0] = blackTag[0] = fenTag[0] = 0;
  resultTag = 0;
}

void PgnParse::ReadTag() {
  // A tag pair on one line: [Name "value"]; what follows it on the line is read as usual.
  if (state != State::Tags) {
    NewGame();
    state = State::Tags;
  }
  char name[TAG_TEXT], value[TAG_TEXT];
  int c;
  while ((c = std::getc(file)) == ' ' || c == '\t') {
  }
  if (c != EOF) std::ungetc(c, file);
  ReadUntil(file, name, TAG_TEXT, false);
  while ((c = std::getc(file)) == ' ' || c == '\t') {
  }
  value[0] = 0;
  if (c == '"') ReadUntil(file, value, TAG_TEXT, true);
  else if (c != EOF) std::ungetc(c, file);
  while ((c = std::getc(file)) != EOF && c != ']' && c != '\n') {
  }
  if (c == '\n') std::ungetc(c, file);
  if (!std::strcmp(name, "Event")) CopyTag(eventTag, sizeof eventTag, value);
  if (!std::strcmp(name, "Round")) CopyTag(roundTag, sizeof roundTag, value);
  if (!std::strcmp(name, "White")) CopyTag(whiteTag, sizeof whiteTag, value);
  if (!std::strcmp(name, "Black")) CopyTag(blackTag, sizeof blackTag, value);
  if (!std::strcmp(name, "FEN")) CopyTag(fenTag, sizeof fenTag, value);
  if (!std::strcmp(name, "Result")) resultTag = !std::strcmp(value, "1-0") ? 1 : !std::strcmp(value, "0-1") ? -1 : 0;
}

void PgnParse::Move(const char* word, const char* san) {
  // A move begins the game's moves (and the game itself when it has no tags); once one move
  // could not be played, the game's further moves are skipped.
  if (state == State::Skipping || (state == State::Between && ended)) return;
  if (state == State::Between) NewGame();
  if (state != State::Moves) {
    state = State::Moves;
    if (!BeginGame()) {
      state = State::Skipping;
      return;
    }
  }
  EndIfQuitRequested();  // a "quit" during the tool ends it here, between two moves
  if (PlayMove(san)) return;
  state = State::Skipping;
  if (stop) return;
  char text[WORD_TEXT + 64];
  std::snprintf(text, sizeof text, "game %d: cannot play %s", games, word);
  Say(text);
}

void PgnParse::Say(const char* text) { Print("info string %s\n", text); }

void PgnParse::ReadWord(int first) {
  char word[WORD_TEXT];
  int n = 0;
  word[n++] = char(first);
  for (int c; (c = std::getc(file)) != EOF;) {
    if (Delimiter(c)) {
      std::ungetc(c, file);
      break;
    }
    if (n < WORD_TEXT - 1) word[n++] = char(c);
  }
  word[n] = 0;
  // A result ends the game.
  if (IsResult(word)) {
    state = State::Between;
    ended = true;
    return;
  }
  // A move number, with one dot or three, may have its move written right after it.
  const char* p = word;
  if (Digit(*p)) {
    const char* q = p;
    while (Digit(*q)) ++q;
    if (!*q || *q == '.') p = q;
    if (*q == '.' && q - word == 1 && *word == '1') ended = false;  // a game without tags may begin
  }
  while (*p == '.') ++p;
  // The move without its check, mate and judgement marks; marks alone are skipped.
  char san[WORD_TEXT];
  std::snprintf(san, sizeof san, "%s", p);
  size_t length = std::strlen(san);
  while (length > 0 && std::strchr("!?+#", san[length - 1])) san[--length] = 0;
  if (length > 0) Move(p, san);
}

void PgnParse::ReadFile(const char* name, std::span<const char* const> outputs) {
  // Reset the counters and open the file; one that cannot be read is reported and not read.
  startMs = int32_t(CpuMs());
  games = 0;
  state = State::Between;
  ended = false;
  file = OpenToolInput(name, outputs);
  if (!file) return;
  stop = 0;
  BeginFile();
  // Token by token; tags start a game, a result ends it.
  bool lineStart = true;
  for (int c; !stop && (c = std::getc(file)) != EOF;) {
    const bool first = lineStart;
    lineStart = c == '\n';
    if (first && c == '%') {  // an escape line
      SkipLine(file);
      lineStart = true;
    } else if (Space(c) || c == ')') {
    } else if (c == '{') {
      SkipComment(file);
    } else if (c == ';') {
      SkipLine(file);
      lineStart = true;
    } else if (c == '(') {
      lineStart = SkipVariation(file);
    } else if (c == '[') {
      ReadTag();
    } else if (c == '$') {  // a numeric annotation glyph
      while ((c = std::getc(file)) != EOF && Digit(c)) {
      }
      if (c != EOF) std::ungetc(c, file);
    } else if (c == '*') {
      state = State::Between;
      ended = true;
    } else if (c == '"' || c == ']' || c == '}') {
      // stray characters of the tag or comment syntax
    } else {
      ReadWord(c);
    }
  }
  std::fclose(file);
  file = nullptr;
  endMs = int32_t(CpuMs());
  EndFile();
}

bool PgnRunner::BeginGame() {
  // A fresh game from the start position, or from the position of its FEN tag.
  result = resultTag;
  ResetGame(game);
  std::memset(moveTexts, 0, sizeof moveTexts);
  moveNo = 0;
  if (!fenTag[0]) return true;
  ReadFen(game.board, fenTag, 0);
  if (const char* fault = PositionFault(game.board)) {
    char text[128];
    std::snprintf(text, sizeof text, "game %d: illegal position: %s", games, fault);
    Say(text);
    return false;
  }
  BuildMoveList(game.board);
  return true;
}

bool PgnRunner::PlayMove(const char* san) {
  side = game.board.side;
  if (moveNo < PGN_MAX_MOVES) {
    const size_t n = strnlen(san, PGN_MOVE_TEXT - 1);  // a longer move text is cut
    std::memcpy(moveTexts[moveNo][side], san, n);
    moveTexts[moveNo][side][n] = 0;
  }
  if (!PlaySanMove(game.board, san)) return false;
  OnMove();
  if (stop) return false;
  if (game.board.side == WHITE) ++moveNo;
  return true;
}

namespace {

constexpr const char* SCORE_FILE = "score.txt";

}  // namespace

void Pgn2Epd::BeginFile() {
  written = 0;
  dots = false;
  if (!scoreFile.OpenWhole(SCORE_FILE, false)) stop = 1;
}

void Pgn2Epd::EndFile() {
  if (dots) Print("\n");  // the next protocol line starts on a line of its own
  if (!scoreFile.file) return;
  scoreFile.Printf("quit\n");
  scoreFile.Close();
}

void Pgn2Epd::Say(const char* text) {
  if (dots) Print("\n");  // after the progress dots
  dots = false;
  PgnRunner::Say(text);
}

void Pgn2Epd::OnMove() {
  if (written > MAX_EPD_LINES) {
    stop = 1;
    return;
  }
  if (moveNo <= 10) return;
  // A dot for each position; every thousandth one ends the line of dots instead.
  ++written;
  if (written % 1000 != 0) {
    std::fputc('.', stdout);
    dots = true;
  } else if (dots) {
    Print("\n");
    dots = false;
  }
  char text[FEN_BUFFER];
  WriteFen(game.board, text);
  scoreFile.Printf("%s bm a1a1;\n", text);
  if (!scoreFile.Check()) stop = 1;
}

void PgnToEpd(CPartida& game, const char* name) {
  Pgn2Epd converter(game);
  const char* outputs[] = {SCORE_FILE};
  converter.ReadFile(name, outputs);
}
