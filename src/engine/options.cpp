#include <cstring>

#include "base/io.h"
#include "bstar/run.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "tb/tb.h"

namespace {

// The options the engine has, by the names that setoption gives them (case-insensitive).
enum Option {
  CREDIT,
  UFO,
  CPUS,
  BOUNDS,
  PROBE_CREDIT,
  HASH,
  CLEAR_HASH,
  MULTI_PV,
  PONDER,
  OVERHEAD,
  TB_PATH,
  TB_CACHE,
  CHESS960,
  SCALE_CREDIT,
  LIMIT_STRENGTH,
  ELO,
  OTHER
};
constexpr struct {
  const char* name;
  Option option;
} OPTION_NAMES[] = {
    {"credit_nps", CREDIT},
    {"ufo_eval", UFO},
    {"cpus", CPUS},
    {"Threads", CPUS},
    {"ShowBounds", BOUNDS},
    {"Probe Credit", PROBE_CREDIT},
    {"Hash", HASH},
    {"Clear Hash", CLEAR_HASH},
    {"MultiPV", MULTI_PV},
    {"Ponder", PONDER},
    {"Move Overhead", OVERHEAD},
    {"GaviotaTbPath", TB_PATH},
    {"GaviotaTbCache", TB_CACHE},
    {"UCI_Chess960", CHESS960},
    {"Scale Credit With Threads", SCALE_CREDIT},
    {"UCI_LimitStrength", LIMIT_STRENGTH},
    {"UCI_Elo", ELO},
};

constexpr int MAX_MULTI_PV = 256;
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
constexpr int MAX_PROBE_CREDIT = 1000000000;

// A new pool size, between searches (setoption waits for the search): below the default counts
// as the default, above the largest as the largest. A new size drops the tree; a size whose
// memory cannot be had keeps the pool and its tree.
void SetHash(EngineSession& session, int mb) {
  mb = mb < DEFAULT_HASH_MB ? DEFAULT_HASH_MB : mb > MAX_HASH_MB ? MAX_HASH_MB : mb;
  if (HashNodes(mb) == session.tree.size) return;
  if (session.tree.Resize(HashNodes(mb))) session.hashMb = mb;
  else Print("info string Hash %d MB not available, keeping %d MB\n", mb, session.hashMb);
}

// The path text of a GaviotaTbPath line: blanks around it cut, "<empty>" read as nothing.
const char* TrimmedPath(const char* text) {
  static char path[LINE_BUFFER];  // main thread only
  while (*text == ' ' || *text == '\t') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  if (n >= sizeof path) n = sizeof path - 1;
  std::memcpy(path, text, n);
  path[n] = 0;
  if (std::strcmp(path, "<empty>") == 0) path[0] = 0;
  return path;
}

// Chess960 rules on or off, between searches. The game board is read again under the new rules
// from its text under the old ones (the rights of a standard position are the same under both),
// and the tree, whose positions are texts of the old rules, starts anew.
void SetChess960(EngineSession& session, bool on) {
  if (on == Chess960()) return;
  char fen[FEN_BUFFER];
  WriteFen(session.game.board, fen);
  SetChess960Rules(on);
  SetGameFromFen(session.game, fen);
  session.tree.Init();
}

// The token is a whole decimal integer: an optional sign and digits, nothing else.
bool IsNumber(const char* t) {
  if (*t == '+' || *t == '-') ++t;
  if (!*t) return false;
  for (; *t; ++t)
    if (*t < '0' || *t > '9') return false;
  return true;
}

// A spin value of one of the engine's own options: a whole number, held to its range. Without
// one nothing changes and the line says why.
bool SpinValue(const char* name, const char* v, int low, int high, int& value) {
  if (!v) {
    Print("info string %s: needs a value\n", name);
    return false;
  }
  if (!IsNumber(v)) {
    Print("info string %s: value %s is not a number\n", name, v);
    return false;
  }
  const int n = TokenToInt(v);
  value = n < low ? low : n > high ? high : n;
  return true;
}

// A check value of one of the engine's own options: true or false, or nothing changes.
bool CheckValue(const char* name, const char* v, bool& value) {
  if (!v) {
    Print("info string %s: needs a value\n", name);
    return false;
  }
  if (!TokenIs(v, "true") && !TokenIs(v, "false")) {
    Print("info string %s: value %s is not true or false\n", name, v);
    return false;
  }
  value = TokenIs(v, "true");
  return true;
}

// The historical options read their value as they always did (the number the token begins
// with, or 0; "true" or anything else); only a value that does not read so is named.
int HistoricalNumber(const char* name, const char* v) {
  if (!v) Print("info string %s: needs a value\n", name);
  else if (!IsNumber(v)) Print("info string %s: value %s is not a number\n", name, v);
  return TokenToInt(v);
}

// The option's name after "name": every word up to "value" or the end of the line, joined by
// single spaces into the command loop's optionName; its length (0 for none), and whether
// "value" came.
int ReadOptionName(CUci& uci, bool& valueGiven) {
  char* optionName = uci.optionName;
  valueGiven = false;
  int length = 0;
  optionName[0] = 0;
  for (const char* t = uci.NextToken(); t && *t; t = uci.NextToken()) {
    if (TokenIs(t, "value")) {
      valueGiven = true;
      break;
    }
    const int n = int(std::strlen(t));
    if (length + (length > 0) + n >= LINE_BUFFER) break;  // longer than any line: cut
    if (length > 0) optionName[length++] = ' ';
    std::memcpy(optionName + length, t, n + 1);
    length += n;
  }
  return length;
}

// Sets a valued option from its value word (null for none).
void SetOptionValue(EngineSession& session, Option option, const char* name, const char* v) {
  int n = 0;
  switch (option) {
    case CREDIT: session.creditNps = HistoricalNumber(name, v); break;
    case UFO:
      if (!v) Print("info string %s: needs a value\n", name);
      else if (!TokenIs(v, "true") && !TokenIs(v, "false"))
        Print("info string %s: value %s is not true or false\n", name, v);
      session.ufoEval = TokenIs(v, "true");
      break;
    case CPUS: session.slots.SetWorkerCount(HistoricalNumber(name, v)); break;
    case BOUNDS: CheckValue(name, v, session.showBounds); break;
    case PROBE_CREDIT:
      if (SpinValue(name, v, 0, MAX_PROBE_CREDIT, n)) session.creditNps = n;
      break;
    case HASH:
      if (SpinValue(name, v, DEFAULT_HASH_MB, MAX_HASH_MB, n)) SetHash(session, n);
      break;
    case MULTI_PV:
      if (SpinValue(name, v, 1, MAX_MULTI_PV, n)) session.multiPv = n;
      break;
    case PONDER: CheckValue(name, v, session.ponderOption); break;
    case CHESS960: {
      bool on = Chess960();
      if (CheckValue(name, v, on)) SetChess960(session, on);
      break;
    }
    case OVERHEAD:
      if (SpinValue(name, v, 0, MAX_MOVE_OVERHEAD_MS, n)) session.moveOverheadMs = n;
      break;
    case TB_CACHE:
      if (SpinValue(name, v, 1, MAX_TB_CACHE_MB, n)) session.tables.SetCache(n);
      break;
    case SCALE_CREDIT: CheckValue(name, v, session.scaleCredit); break;
    case LIMIT_STRENGTH: CheckValue(name, v, session.limitStrength); break;
    case ELO:
      if (SpinValue(name, v, STRENGTH_MIN_ELO, STRENGTH_FULL_ELO, n)) session.uciElo = n;
      break;
    default: break;
  }
}

// The option's name and value from the line, and the option set.
void ReadOption(CUci& uci) {
  EngineSession& session = uci.session;
  const char* optionName = uci.optionName;
  if (!TokenIs(uci.NextToken(), "name")) return;
  bool valueGiven = false;
  if (ReadOptionName(uci, valueGiven) == 0) return;
  Option option = OTHER;
  const char* name = optionName;
  for (const auto& o : OPTION_NAMES)
    if (TokenIs(optionName, o.name)) {
      option = o.option;
      name = o.name;
    }
  if (option == OTHER) {
    Print("info string unknown option %s\n", optionName);
    return;
  }
  // The button: the next search starts a new tree.
  if (option == CLEAR_HASH) {
    session.tree.Init();
    return;
  }
  // The tablebase path is the rest of the line, blanks inside kept; none, or "<empty>", is
  // the empty path.
  if (option == TB_PATH) {
    const char* rest = valueGiven ? uci.tokenCursor : "";
    uci.tokenCursor = rest + std::strlen(rest);
    // Tables loaded or unloaded change the values of the kept tree: the next search starts anew.
    const unsigned before = session.tables.LoadTag();
    session.tables.SetPath(TrimmedPath(rest));
    if (session.tables.LoadTag() != before) session.tree.Init();
    return;
  }
  // The other options take one value word after "value"; a line without it changes nothing.
  if (!valueGiven) {
    Print("info string %s: needs a value\n", name);
    return;
  }
  SetOptionValue(session, option, name, uci.NextToken());
}

}  // namespace

void CUci::SetOption() {
  ReadOption(*this);
  // A setoption line is one command: the words after the value it takes are not commands.
  while (NextToken()) {
  }
}
