#include <cstring>

#include "base/io.h"
#include "board/diagram.h"
#include "bstar/bstar.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

constexpr int MAX_DEPTH_ARGUMENT = 24;  // numbers above this are time budgets in ms

// The expected move of one piece of the move part: coordinate text of the fitting legal move,
// "a1a1" (the empty move) when none fits, cut at its first check mark.
void ExpectedMove(CDiagrama& board, const char* piece, char* out, int32_t& moveIndex) {
  moveIndex = FindSanMove(board, piece);
  const CJugada m = moveIndex ? board.moves[moveIndex - 1] : CJugada{0};
  std::strncpy(out, MoveToText(m), EPD_MOVES - 1);
  out[EPD_MOVES - 1] = 0;
  if (char* plus = std::strchr(out, '+')) *plus = 0;
}

// The next piece of the move part: the characters up to a space or semicolon, after any of
// them. Returns null when the text is used up.
const char* NextPiece(char*& p) {
  while (*p == ' ' || *p == ';') ++p;
  if (!*p) return nullptr;
  const char* start = p;
  while (*p && *p != ' ' && *p != ';') ++p;
  if (*p) *p++ = 0;
  return start;
}

// Local time in the fixed form Www Mmm dd hh:mm:ss yyyy and a line feed.
const char* TimeText(time_t t, char* buffer) {
  const char* s = ctime_r(&t, buffer);
  return s ? s : "\n";
}

}  // namespace

bool CEpd::ReadEpdLine() {
  // Split at the first "bm" (best move) or, without one, the first "am" (avoid move).
  const char* p = std::strstr(line, "bm");
  const int mode = p ? 1 : 0;
  if (!p) p = std::strstr(line, "am");
  if (!p) return false;  // nothing to split at
  fen[0] = moveList[0] = 0;
  cursor = line;
  bestMode = mode;
  // The position part.
  const size_t n = size_t(p - line);
  std::memcpy(fen, line, n);
  fen[n] = 0;
  // Past the operation name, its separator and any spaces.
  moveIndex = 0;
  for (int i = 0; i < 3 && *p; ++i) ++p;
  while (*p == ' ') ++p;
  // The move part, without "-" (O-O reads as OO); cut at 47 characters.
  for (; *p && *p != ';' && *p != '\r' && *p != '\n' && moveIndex < EPD_MOVES - 1; ++p)
    if (*p != '-') moveList[moveIndex++] = *p;
  moveList[moveIndex] = 0;
  // The line loses its last character, normally the line feed.
  if (const size_t len = std::strlen(line)) line[len - 1] = 0;
  // The position on the game board, with its move list.
  ResetGame(game);
  ReadFen(game.board, fen, 0);
  LogPrint("%s", line);
  BuildMoveList(game.board);
  // Up to three expected moves.
  char pieces[EPD_MOVES];
  std::memcpy(pieces, moveList, sizeof pieces);
  char* q = pieces;
  const char* first = NextPiece(q);
  ExpectedMove(game.board, first ? first : "", move1, moveIndex);
  move2[0] = move3[0] = 0;
  if (const char* second = NextPiece(q)) {
    ExpectedMove(game.board, second, move2, moveIndex);
    if (const char* third = NextPiece(q)) ExpectedMove(game.board, third, move3, moveIndex);
  }
  return true;
}

bool CEpd::IllegalPosition() const {
  const char* fault = PositionFault(game.board);
  if (fault) Print("info string illegal position: %s\n", fault);
  return fault != nullptr;
}

bool CEpd::MatchesExpected(const char* played) const {
  const bool listed = !std::strcmp(played, move1) || !std::strcmp(played, move2) || !std::strcmp(played, move3);
  return bestMode == 1 ? listed : !listed;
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
  // A suite that cannot be read has said so: no files, no summary.
  if (!Open()) return;
  // The positions, up to the first empty line.
  ReadEpdLines(input, line, [&] {
    if (!ReadEpdLine()) return true;
    Print("PARCIAL %d - %d\n", solved, failed);
    if (!line[0]) return false;
    std::fputs(line, stdout);
    Print("\n");
    if (TestPosition()) {
      if (solvedFile) {
        std::fprintf(solvedFile, "%s\n", line);
        std::fflush(solvedFile);
      }
      suiteScore += 500 - lastFoundAt;
      ++solved;
    } else {
      ++failed;
      if (failedFile) {
        std::fprintf(failedFile, "%s\n", line);
        std::fflush(failedFile);
      }
    }
    line[0] = 0;
    return true;
  });
  // Close the files and print the result.
  Close();
  Print("Test Finalizado %d - %d %f score %d t=%d\n", solved, failed, Ratio(solved, solved + failed), suiteScore,
        int(endTime - startTime));
}

bool CEpd::Open() {
  const char* outputs[] = {"./testepd.txt", "./si.txt", "./no.txt", DIAGRAM_LOG};
  input = OpenToolInput(fileName, std::span(outputs, diagramsLogged ? 4 : 3));
  if (!input) return false;
  logFile = std::fopen("./testepd.txt", "w+");
  solvedFile = std::fopen("./si.txt", "w+");
  failedFile = std::fopen("./no.txt", "w+");
  if (logFile) {
    char text[64];
    startTime = time(nullptr);
    std::fprintf(logFile, "Test %s\n", fileName);
    std::fprintf(logFile, "Fecha %s\n", TimeText(startTime, text));
    std::fflush(logFile);
  }
  return true;
}

void CEpd::Close() {
  if (!input) return;
  // The summary.
  char text[64];
  endTime = time(nullptr);
  const int total = solved + failed;
  if (logFile) {
    std::fprintf(logFile, "Resumen Test %s\n", fileName);
    std::fprintf(logFile, "Fecha %s\n", TimeText(endTime, text));
    std::fprintf(logFile, "Tiempo %ld\n", long(endTime - startTime));
    std::fprintf(logFile, "Branch Factor %f\n", Ratio(branchSum, total));
    std::fflush(logFile);
    if (total != 0)
      std::fprintf(logFile, "\nTotal %d aciertos %d fallos => %2d%% \n", solved, failed, solved * 100 / total);
  }
  // The expansion rate over the run's seconds.
  if (endTime == startTime) endTime = startTime + 1;
  const intptr_t rate = expansionsTotal / intptr_t(endTime - startTime);
  if (logFile) std::fprintf(logFile, "\nNodes %d nps %ld\n", int(expansionsTotal), long(rate));
  Print("\nNodes %d nps %d \n", int(expansionsTotal), int(rate));
  // Keep the results and close every file.
  solvedResult = solved;
  nodesResult = expansionsTotal;
  for (FILE** f : {&solvedFile, &failedFile, &logFile, &input})
    if (*f) {
      std::fclose(*f);
      *f = nullptr;
    }
}

bool CEpd::TestPosition() {
  if (IllegalPosition()) return false;
  // A full search of the position: a probe depth from the arguments is kept for later searches.
  BStarSearch search;
  if (searchDepth >= 1 && searchDepth <= MAX_DEPTH_ARGUMENT) SetFixedDepth(searchDepth);
  char text[FEN_BUFFER];
  WriteFen(game.board, text);
  SearchRequest request;
  TakeSettings(request, text);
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

int RunEpdSuite(int n, const char* file) {
  CEpd epd;
  epd.fileName = file;
  if (n <= MAX_DEPTH_ARGUMENT) epd.searchDepth = n;
  else epd.timeMs = n;
  epd.Run();
  return epd.timeMs;
}
