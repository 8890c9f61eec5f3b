#include <cstring>

#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "eval/eval.h"

namespace {

// The options the engine has, by the names that setoption gives them (case-insensitive).
enum Option { CREDIT, UFO, CPUS, BOUNDS, HASH, CLEAR_HASH, MULTI_PV, PONDER, OVERHEAD, OTHER };
constexpr struct {
  const char* name;
  Option option;
} OPTION_NAMES[] = {
    {"credit_nps", CREDIT}, {"ufo_eval", UFO},           {"cpus", CPUS},
    {"Threads", CPUS},      {"ShowBounds", BOUNDS},      {"Probe Credit", CREDIT},
    {"Hash", HASH},         {"Clear Hash", CLEAR_HASH},  {"MultiPV", MULTI_PV},
    {"Ponder", PONDER},     {"Move Overhead", OVERHEAD},
};

constexpr int MAX_MULTI_PV = 256;
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;

// A new pool size, between searches (setoption waits for the search): below the default counts
// as the default, above the largest as the largest. A new size drops the tree; a size whose
// memory cannot be had keeps the pool and its tree.
void SetHash(EngineSession& session, int mb) {
  mb = mb < DEFAULT_HASH_MB ? DEFAULT_HASH_MB : mb > MAX_HASH_MB ? MAX_HASH_MB : mb;
  if (HashNodes(mb) == session.tree.size) return;
  if (session.tree.Resize(HashNodes(mb))) session.hashMb = mb;
  else Print("info string Hash %d MB not available, keeping %d MB\n", mb, session.hashMb);
}

}  // namespace

void CUci::SetOption() {
  // "name", then the option's name: every word up to "value" or the end of the line.
  if (!TokenIs(NextToken(), "name")) return;
  bool valueGiven = false;
  int length = 0;
  optionName[0] = 0;
  for (const char* t = NextToken(); t && *t; t = NextToken()) {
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
  if (length == 0) return;
  Option option = OTHER;
  for (const auto& o : OPTION_NAMES)
    if (TokenIs(optionName, o.name)) option = o.option;
  // An option the engine does not have is named back; its value, whatever its words, is the
  // rest of the line and is not read as commands.
  if (option == OTHER) {
    Print("info string unknown option %s\n", optionName);
    if (valueGiven)
      for (const char* t = NextToken(); t && *t; t = NextToken()) {
      }
    return;
  }
  // The button: the next search starts a new tree.
  if (option == CLEAR_HASH) {
    session.tree.Init();
    return;
  }
  // The other options take one value word after "value"; a line without it changes nothing.
  if (!valueGiven) return;
  const char* v = NextToken();
  switch (option) {
    case CREDIT: session.creditNps = TokenToInt(v); break;
    case UFO: session.ufoEval = TokenIs(v, "true"); break;
    case CPUS: session.slots.SetWorkerCount(TokenToInt(v)); break;
    case BOUNDS: session.showBounds = TokenIs(v, "true"); break;
    case HASH: SetHash(session, TokenToInt(v)); break;
    case MULTI_PV: {
      const int k = TokenToInt(v);
      session.multiPv = k < 1 ? 1 : k > MAX_MULTI_PV ? MAX_MULTI_PV : k;
      break;
    }
    case PONDER: session.ponderOption = TokenIs(v, "true"); break;
    case OVERHEAD: {
      const int ms = TokenToInt(v);
      session.moveOverheadMs = ms < 0 ? 0 : ms > MAX_MOVE_OVERHEAD_MS ? MAX_MOVE_OVERHEAD_MS : ms;
      break;
    }
    default: break;
  }
}
