#include <cstring>

#include "base/io.h"
#include "board/diagram.h"
#include "bstar/run.h"
#include "bstar/session.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

constexpr int MAX_DEPTH_ARGUMENT = 24;  // numbers above this are time budgets in ms

inline bool Blank(char c) { return c == ' ' || c == '\t'; }
inline bool LineEnd(char c) { return !c || c == '\n' || c == '\r'; }

// Does the field [p, end) look like the side, castling or en-passant field of a position? A
// field that does not is an opcode: the line lacks position fields.
bool PositionField(int index, const char* p, const char* end) {
  const size_t n = size_t(end - p);
  if (index == 1) return n == 1 && (*p == 'w' || *p == 'b');
  if (n == 1 && *p == '-') return true;
  if (index == 2) return std::strspn(p, "KQkqABCDEFGHabcdefgh") >= n;
  return n == 2 && p[0] >= 'a' && p[0] <= 'h' && p[1] >= '1' && p[1] <= '8';
}

// The end of the position part of an EPD line: the placement, side, castling and en-passant
// fields, and up to two move counters that some files add before the operations.
const char* PositionEnd(const char* line) {
  const char* p = line;
  for (int index = 0; index < 6; ++index) {
    const char* field = p;
    while (Blank(*field)) ++field;
    const char* end = field;
    while (!LineEnd(*end) && !Blank(*end)) ++end;
    if (end == field) break;
    const bool fits = index == 0 || (index < 4 ? PositionField(index, field, end)
                                               : std::strspn(field, "0123456789") >= size_t(end - field));
    if (!fits) break;
    p = end;
  }
  while (Blank(*p)) ++p;
  return p;
}

// Calls operand(opcode, null) for every operation after the position part and then
// operand(opcode, text) for each of its operands: an operation is an opcode and its operands
// up to a ";" (or the end of the line); an operand is a word or a quoted string, which is
// handed over whole, without its quotes.
template <class Operand>
void ForEachOperand(const char* p, Operand&& operand) {
  char opcode[EPD_LINE], text[EPD_LINE];
  for (;;) {
    while (Blank(*p) || *p == ';') ++p;
    if (LineEnd(*p)) return;
    size_t n = 0;
    while (!LineEnd(*p) && !Blank(*p) && *p != ';') opcode[n++] = *p++;
    opcode[n] = 0;
    operand(opcode, static_cast<const char*>(nullptr));
    for (;;) {
      while (Blank(*p)) ++p;
      if (*p == ';') {
        ++p;
        break;
      }
      if (LineEnd(*p)) return;
      n = 0;
      if (*p == '"') {
        for (++p; !LineEnd(*p) && *p != '"'; ++p) text[n++] = *p;
        if (*p == '"') ++p;
      } else {
        while (!LineEnd(*p) && !Blank(*p) && *p != ';') text[n++] = *p++;
      }
      text[n] = 0;
      operand(opcode, text);
    }
  }
}

// Adds the move a "bm"/"am" operand names (its "-" characters left out, so O-O reads as OO):
// the coordinate text of the fitting legal move, "a1a1" (the empty move) when none fits.
void AddExpectedMove(CDiagrama& board, const char* operand, EpdMoves& moves) {
  if (moves.count >= EPD_MAX_MOVES) return;
  char san[EPD_LINE];
  size_t n = 0;
  for (; *operand; ++operand)
    if (*operand != '-') san[n++] = *operand;
  san[n] = 0;
  const int found = FindSanMove(board, san);
  const CJugada m = found ? board.moves[found - 1] : CJugada{0};
  char* out = moves.text[moves.count++];
  std::strncpy(out, MoveToText(m), EPD_MOVE_TEXT - 1);
  out[EPD_MOVE_TEXT - 1] = 0;
}

// Local time in the fixed form Www Mmm dd hh:mm:ss yyyy and a line feed.
const char* TimeText(time_t t, char* buffer) {
  const char* s = ctime_r(&t, buffer);
  return s ? s : "\n";
}

}  // namespace

CEpd::CEpd(EngineSession& s) : session(s), game(s.game) {}

bool EpdMoves::Holds(const char* move) const {
  for (int i = 0; i < count; ++i)
    if (!std::strcmp(text[i], move)) return true;
  return false;
}

bool CEpd::ReadEpdLine() {
  // Only a line with expected moves is read.
  const char* operations = PositionEnd(line);
  bool best = false, avoid = false;
  ForEachOperand(operations, [&](const char* opcode, const char*) {
    best = best || !std::strcmp(opcode, "bm");
    avoid = avoid || !std::strcmp(opcode, "am");
  });
  if (!best && !avoid) return false;
  bestMode = best ? 1 : 0;
  // The position part, and the line without its line ending.
  const size_t n = size_t(operations - line);
  std::memcpy(fen, line, n);
  fen[n] = 0;
  size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
  // The position on the game board, with its move list.
  ResetGame(game);
  ReadFen(game.board, fen, 0);
  LogPrint("%s", line);
  BuildMoveList(game.board);
  // Every expected move.
  bestMoves.count = avoidMoves.count = 0;
  ForEachOperand(operations, [&](const char* opcode, const char* operand) {
    if (!operand) return;
    if (!std::strcmp(opcode, "bm")) AddExpectedMove(game.board, operand, bestMoves);
    else if (!std::strcmp(opcode, "am")) AddExpectedMove(game.board, operand, avoidMoves);
  });
  return true;
}

bool CEpd::IllegalPosition() const {
  const char* fault = PositionFault(game.board);
  if (fault) Print("info string illegal position: %s\n", fault);
  return fault != nullptr;
}

bool CEpd::MatchesExpected(const char* played) const {
  return (bestMode == 0 || bestMoves.Holds(played)) && !avoidMoves.Holds(played);
}

void CEpd::Run() {
  // Reset the counters.
  startTime = endTime = 0;
  expansionsTotal = 0;
  branchSum = 0;
  solved = failed = 0;
  logEnabled = 0;
  if (!fileName) return;
  suiteScore = 0;
  // A suite that cannot be read, or whose results cannot be written, has said so: no summary.
  if (!Open()) return;
  // The positions; a failed write ends the run.
  ReadEpdLines(input, line, [&] {
    if (!ReadEpdLine()) return true;
    Print("PARCIAL %d - %d\n", solved, failed);
    if (!line[0]) return false;
    Print("%s\n", line);
    ToolOutput& out = TestPosition() ? solvedFile : failedFile;
    if (&out == &solvedFile) {
      suiteScore += 500 - lastFoundAt;
      ++solved;
    } else {
      ++failed;
    }
    out.Printf("%s\n", line);
    line[0] = 0;
    return out.Flush() && !diagramLog.Failed();
  });
  // Close the files and print the result.
  if (!Close()) return;
  Print("Test Finalizado %d - %d %f score %d t=%d\n", solved, failed, Ratio(solved, solved + failed), suiteScore,
        int(endTime - startTime));
}

bool CEpd::Open() {
  const char* outputs[] = {"./testepd.txt", "./si.txt", "./no.txt", DIAGRAM_LOG};
  input = OpenToolInput(fileName, std::span(outputs, diagramsLogged ? 4 : 3));
  if (!input) return false;
  startTime = time(nullptr);
  // Every output is tried, so that each one that fails is named.
  bool opened = logFile.Open("./testepd.txt", "w+");
  opened = solvedFile.Open("./si.txt", "w+") && opened;
  opened = failedFile.Open("./no.txt", "w+") && opened;
  if (opened) {
    char text[64];
    logFile.Printf("Test %s\n", fileName);
    logFile.Printf("Fecha %s\n", TimeText(startTime, text));
    opened = logFile.Flush();
  }
  if (opened) return true;
  for (ToolOutput* f : {&logFile, &solvedFile, &failedFile}) f->Close();
  std::fclose(input);
  input = nullptr;
  return false;
}

bool CEpd::Close() {
  if (!input) return true;
  // The summary.
  char text[64];
  endTime = time(nullptr);
  const int total = solved + failed;
  logFile.Printf("Resumen Test %s\n", fileName);
  logFile.Printf("Fecha %s\n", TimeText(endTime, text));
  logFile.Printf("Tiempo %ld\n", long(endTime - startTime));
  logFile.Printf("Branch Factor %f\n", Ratio(branchSum, total));
  logFile.Flush();
  if (total != 0) logFile.Printf("\nTotal %d aciertos %d fallos => %2d%% \n", solved, failed, solved * 100 / total);
  // The expansion rate over the run's seconds.
  if (endTime == startTime) endTime = startTime + 1;
  const intptr_t rate = expansionsTotal / intptr_t(endTime - startTime);
  logFile.Printf("\nNodes %d nps %ld\n", int(expansionsTotal), long(rate));
  // Keep the results and close every file; the rate line only when every output was written.
  solvedResult = solved;
  nodesResult = expansionsTotal;
  bool written = diagramLog.Close();
  written = solvedFile.Close() && written;
  written = failedFile.Close() && written;
  written = logFile.Close() && written;
  std::fclose(input);
  input = nullptr;
  if (written) Print("\nNodes %d nps %d \n", int(expansionsTotal), int(rate));
  return written;
}

bool CEpd::TestPosition() {
  if (IllegalPosition()) return false;
  // A full search of the position: a probe depth from the arguments is kept for later searches.
  BStarSearch search(session);
  if (searchDepth >= 1 && searchDepth <= MAX_DEPTH_ARGUMENT) session.SetFixedDepth(searchDepth);
  char text[FEN_BUFFER];
  WriteFen(game.board, text);
  SearchRequest request;
  session.FillRequest(request, text);
  request.budgetMs = timeMs;
  SearchResult result = SearchRun(search, request);
  // When the best move was found, and the expansions.
  lastFoundAt = result.bestFoundAt;
  expansionsTotal += result.expansions;
  // The move found, without a check mark, against the expected ones.
  if (char* plus = std::strchr(result.bestMove, '+')) *plus = 0;
  if (!result.bestMove[0]) return false;
  return MatchesExpected(result.bestMove);
}

int RunEpdSuite(EngineSession& session, int n, const char* file) {
  CEpd epd(session);
  epd.fileName = file;
  if (n <= MAX_DEPTH_ARGUMENT) epd.searchDepth = n;
  else epd.timeMs = n;
  epd.Run();
  return epd.timeMs;
}
