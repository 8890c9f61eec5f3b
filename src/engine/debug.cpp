#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/io.h"
#include "board/diagram.h"
#include "bstar/run.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tb/tb.h"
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

// The handlers of the debug words. Those that take a file name print their syntax without one.
const char* FileArgument(CUci& uci, char* file, const char* word, const char* syntax) {
  const char* f = uci.NextToken();
  if (Present(f)) return CopyArgument(f, file);
  PrintFileSyntax(word, syntax);
  return nullptr;
}

void DebugOn(CUci&) { Print("info string debug mode on\n"); }
void DebugOff(CUci&) { Print("info string debug mode off\n"); }
void DebugReset(CUci&) {}

void DebugSizes(CUci&) {
  Print("info string debug test on\n");
  PrintSizes();
  Print("info string debug test off\n");
}

void DebugKiwipete(CUci& uci) {
  SetGameFromFen(uci.session.game, KIWIPETE);
  Print("info string kiwipete position loaded\n");
}

void DebugTestEpd(CUci& uci) {
  const char* n = uci.NextToken();
  if (!Present(n)) {
    PrintTestEpdSyntax();
    return;
  }
  const int number = TokenToInt(n);
  const char* f = uci.NextToken();
  char file[TOKEN_BUFFER];
  if (Present(f)) uci.session.toolBudgetMs = RunEpdSuite(uci.session, number, CopyArgument(f, file));
  else PrintTestEpdSyntax();
}

void DebugPerft(CUci& uci) {
  const char* n = uci.NextToken();
  if (!Present(n)) {
    PrintPerftSyntax();
    return;
  }
  int depth = TokenToInt(n);
  if (depth > MAX_PERFT_DEPTH) {
    Print("info string perft depth %d clamped to %d\n", depth, MAX_PERFT_DEPTH);
    depth = MAX_PERFT_DEPTH;
  }
  Perft(uci.session.game.board, depth);
}

void DebugDisplay(CUci& uci) {
  CDiagrama& board = uci.session.game.board;
  char text[FEN_BUFFER];
  ShowBoard(board);
  WriteFen(board, text);
  Print("%s\n", text);
}

void DebugScore(CUci& uci) {
  CDiagrama& board = uci.session.game.board;
  char text[FEN_BUFFER];
  PrepareEval(board);
  RecomputeScore(board);
  WriteFen(board, text);
  Print("%s;%d\n", text, StaticScore(board));
}

void DebugSplit(CUci& uci) {
  char file[TOKEN_BUFFER];
  if (const char* f = FileArgument(uci, file, "split", "file.epd")) SplitEpd(uci.session.game, f);
}

void DebugSuite(CUci& uci) { uci.session.toolBudgetMs = RunSuiteBatch(uci.session); }

void DebugSymmetry(CUci& uci) {
  char file[TOKEN_BUFFER];
  if (const char* f = FileArgument(uci, file, "simetria", "file.epd"))
    uci.session.toolBudgetMs = RunSymmetryTest(uci.session, f);
}

void DebugPgnToEpd(CUci& uci) {
  char file[TOKEN_BUFFER];
  if (const char* f = FileArgument(uci, file, "pgn2epd", "file.pgn")) PgnToEpd(uci.session.game, f);
}

// A search of the fixed test position with the budget of the last search.
void DebugBStar(CUci& uci) {
  EngineSession& session = uci.session;
  BStarSearch search(session);
  SearchRequest request;
  session.FillRequest(request, BSTAR_TEST);
  request.budgetMs = session.toolBudgetMs;
  session.toolBudgetMs = SearchRun(search, request).budgetMs;
}

void DebugBoundTest(CUci& uci) { uci.session.toolBudgetMs = RunBoundStats(uci.session, BOUND_TEST_FILE); }

void DebugBoundStats(CUci& uci) {
  char file[TOKEN_BUFFER];
  if (const char* f = FileArgument(uci, file, "eval", "file.epd"))
    uci.session.toolBudgetMs = RunBoundStats(uci.session, f);
}

// The table result of the game position, for checking by hand: win, draw or loss for the side
// to move with the distance to mate, and the table's move.
void DebugTables(CUci& uci) {
  const Tablebases& tables = uci.session.tables;
  if (tables.PieceLimit() == 0) {
    Print("info string tb: no tablebases loaded\n");
    return;
  }
  const CDiagrama& b = uci.session.game.board;
  TbResult t;
  if (!tables.Probe(b, t)) {
    Print("info string tb: not in the tables\n");
    return;
  }
  TbRootChoice choice;
  const char* move = TbRootMove(tables, b, nullptr, nullptr, choice) ? MoveToText(choice.move) : "(none)";
  if (t.wdl == 0) Print("info string tb: draw, move %s\n", move);
  else
    Print("info string tb: %s, mate in %d plies (mate %d), move %s\n", t.wdl > 0 ? "win" : "loss", t.plies,
          TbMateMoves(t), move);
}

void DebugDumpTree(CUci& uci) {
  const bool json = uci.TakeWord("json");
  TreeDump dump;
  const BStarNode* root = uci.session.tree.root;
  OpenDump(dump, root);
  DumpTree(dump, root);
  CloseDump(dump);
  if (json) DumpTreeJson(root);
}

// The words of "debug". The switches only answer; every other word runs as a tool: after the
// search, with a "quit" ending it at once (a tool that writes files first finishes its line).
enum class DebugKind { Switch, Tool, WritingTool };
constexpr struct {
  const char* word;
  void (*run)(CUci& uci);
  DebugKind kind;
} DEBUG_WORDS[] = {
    {"on", DebugOn, DebugKind::Switch},
    {"off", DebugOff, DebugKind::Switch},
    {"test", DebugSizes, DebugKind::Tool},
    {"kiwipete", DebugKiwipete, DebugKind::Tool},
    {"testepd", DebugTestEpd, DebugKind::WritingTool},
    {"perft", DebugPerft, DebugKind::Tool},
    {"display", DebugDisplay, DebugKind::Tool},
    {"score", DebugScore, DebugKind::Tool},
    {"split", DebugSplit, DebugKind::WritingTool},
    {"reset", DebugReset, DebugKind::Tool},
    {"suite", DebugSuite, DebugKind::WritingTool},
    {"simetria", DebugSymmetry, DebugKind::WritingTool},
    {"pgn2epd", DebugPgnToEpd, DebugKind::WritingTool},
    {"bstar", DebugBStar, DebugKind::Tool},
    {"test1", DebugBoundTest, DebugKind::Tool},
    {"eval", DebugBoundStats, DebugKind::Tool},
    {"dumptree", DebugDumpTree, DebugKind::WritingTool},
    {"tb", DebugTables, DebugKind::Tool},
};

}  // namespace

void CUci::Debug() {
  const char* w = NextToken();
  if (!Present(w)) {
    PrintDebugSyntax();
    return;
  }
  const auto* entry =
      std::find_if(std::begin(DEBUG_WORDS), std::end(DEBUG_WORDS), [&](const auto& d) { return TokenIs(w, d.word); });
  const bool known = entry != std::end(DEBUG_WORDS);
  if (known && entry->kind == DebugKind::Switch) {
    entry->run(*this);
    return;
  }
  // From here on a "quit" ends the process at once, whatever the tool is doing; a tool that
  // writes files first finishes the line it is writing. An unknown word prints the syntax as
  // a tool.
  ToolRun running(*input, known && entry->kind == DebugKind::WritingTool, session.signals.stop);
  // Every tool works on the game or the tree: no search may run.
  searchThread.Finish();
  session.signals.stop.Clear();  // a stop left from an earlier search must not cut a tool's search short
  if (known) entry->run(*this);
  else PrintDebugSyntax();
}
