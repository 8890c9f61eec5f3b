#include <cstring>

#include "base/io.h"
#include "board/diagram.h"
#include "bstar/bstar.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tools/tools.h"

namespace {

constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 ";
constexpr const char* BSTAR_TEST = "r3kb1r/1pp3p1/p3bp1p/5q2/3QN3/1P6/PBP3P1/3RR1K1 w kq - bm Qd7+;";
constexpr const char* BOUND_TEST_FILE = "vtest11.epd";

inline bool Present(const char* t) { return t && *t; }

// Perft keeps one move sorter per ply on the stack: no deeper than a search's sorter row.
constexpr int MAX_PERFT_DEPTH = SORTERS_PER_ROW;

void PrintTestEpdSyntax() {
  Print("info string Sintax: debug testepd depth(0-50) file.pgn\n");
  Print("info string Sintax: debug testepd time(miliseg) file.pgn\n");
}

void PrintPerftSyntax() { Print("info string Sintax: debug perft depth\n"); }

void PrintFileSyntax(const char* word, const char* file) { Print("info string Sintax: debug %s %s\n", word, file); }

// Every word of the tool set, for a word that names none of them.
void PrintDebugSyntax() {
  Print("info string Sintax: debug on|off|test|kiwipete|display|score|reset|suite|bstar|test1\n");
  PrintTestEpdSyntax();
  PrintPerftSyntax();
  PrintFileSyntax("split", "file.epd");
  PrintFileSyntax("simetria", "file.epd");
  PrintFileSyntax("eval", "file.epd");
  PrintFileSyntax("pgn2epd", "file.pgn");
  Print("info string Sintax: debug dumptree [json]\n");
}

// Copies a file argument out of the tokenizer's buffer, which the next token overwrites.
const char* CopyArgument(const char* token, char* copy) {
  std::strncpy(copy, token ? token : "", TOKEN_BUFFER - 1);
  copy[TOKEN_BUFFER - 1] = 0;
  return copy;
}

// The sizes report of "debug test".
void PrintSizes() {
  Print("CSort %d\n", int(sizeof(CSort)));
  Print("CJugada %d\n", int(sizeof(CJugada)));
  Print("CDiagrama %d\n", int(sizeof(CDiagrama)));
  Print("CPartida %d\n", int(sizeof(CPartida)));
  Print("PLY %d\n", int(sizeof(PLY)));
}

}  // namespace

void CUci::Debug() {
  const char* w = NextToken();
  if (!Present(w)) {
    PrintDebugSyntax();
    return;
  }
  if (TokenIs(w, "on")) {
    Print("info string debug mode on\n");
    return;
  }
  if (TokenIs(w, "off")) {
    Print("info string debug mode off\n");
    return;
  }
  // From here on a "quit" ends the process at once, whatever the tool is doing; a tool that
  // writes files first finishes the line it is writing.
  const bool writesFiles = TokenIs(w, "testepd") || TokenIs(w, "suite") || TokenIs(w, "simetria") ||
                           TokenIs(w, "split") || TokenIs(w, "pgn2epd") || TokenIs(w, "dumptree");
  ToolRun running(writesFiles);
  // Every other tool works on the game or the tree: no search may run.
  FinishSearch();
  stopRequested = false;  // a stop left from an earlier search must not cut a tool's search short
  char file[TOKEN_BUFFER];
  if (TokenIs(w, "test")) {
    Print("info string debug test on\n");
    PrintSizes();
    Print("info string debug test off\n");
  } else if (TokenIs(w, "kiwipete")) {
    SetGameFromFen(session.game, KIWIPETE);
    Print("info string kiwipete position loaded\n");
  } else if (TokenIs(w, "testepd")) {
    const char* n = NextToken();
    if (!Present(n)) {
      PrintTestEpdSyntax();
      return;
    }
    const int number = TokenToInt(n);
    const char* f = NextToken();
    if (Present(f)) session.toolBudgetMs = RunEpdSuite(session, number, CopyArgument(f, file));
    else PrintTestEpdSyntax();
  } else if (TokenIs(w, "perft")) {
    const char* n = NextToken();
    if (!Present(n)) {
      PrintPerftSyntax();
      return;
    }
    int depth = TokenToInt(n);
    if (depth > MAX_PERFT_DEPTH) {
      Print("info string perft depth %d clamped to %d\n", depth, MAX_PERFT_DEPTH);
      depth = MAX_PERFT_DEPTH;
    }
    Perft(session.game.board, depth);
  } else if (TokenIs(w, "display")) {
    char text[FEN_BUFFER];
    ShowBoard(session.game.board);
    WriteFen(session.game.board, text);
    Print("%s\n", text);
  } else if (TokenIs(w, "score")) {
    char text[FEN_BUFFER];
    PrepareEval(session.game.board);
    RecomputeScore(session.game.board);
    WriteFen(session.game.board, text);
    Print("%s;%d\n", text, StaticScore(session.game.board));
  } else if (TokenIs(w, "split")) {
    const char* f = NextToken();
    if (Present(f)) SplitEpd(session.game, CopyArgument(f, file));
    else PrintFileSyntax("split", "file.epd");
  } else if (TokenIs(w, "reset")) {
    // nothing
  } else if (TokenIs(w, "suite")) {
    session.toolBudgetMs = RunSuiteBatch(session);
  } else if (TokenIs(w, "simetria")) {
    const char* f = NextToken();
    if (Present(f)) session.toolBudgetMs = RunSymmetryTest(session, CopyArgument(f, file));
    else PrintFileSyntax("simetria", "file.epd");
  } else if (TokenIs(w, "pgn2epd")) {
    const char* f = NextToken();
    if (Present(f)) PgnToEpd(session.game, CopyArgument(f, file));
    else PrintFileSyntax("pgn2epd", "file.pgn");
  } else if (TokenIs(w, "bstar")) {
    BStarSearch search;
    SearchRequest request;
    session.FillRequest(request, BSTAR_TEST);
    request.budgetMs = session.toolBudgetMs;
    session.toolBudgetMs = SearchRun(search, request).budgetMs;
  } else if (TokenIs(w, "test1")) {
    session.toolBudgetMs = RunBoundStats(session, BOUND_TEST_FILE);
  } else if (TokenIs(w, "eval")) {
    const char* f = NextToken();
    if (Present(f)) session.toolBudgetMs = RunBoundStats(session, CopyArgument(f, file));
    else PrintFileSyntax("eval", "file.epd");
  } else if (TokenIs(w, "dumptree")) {
    const bool json = TakeWord("json");
    TreeDump dump;
    OpenDump(dump);
    DumpTree(dump);
    CloseDump(dump);
    if (json) DumpTreeJson();
  } else {
    PrintDebugSyntax();
  }
}
