#include <cstring>

#include "base/io.h"
#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "eval/eval.h"

namespace {

// The options the engine has, by the names that setoption gives them (case-insensitive).
enum Option { CREDIT, UFO, CPUS, BOUNDS, OTHER };
constexpr struct {
  const char* name;
  Option option;
} OPTION_NAMES[] = {
    {"credit_nps", CREDIT}, {"ufo_eval", UFO},      {"cpus", CPUS},
    {"Threads", CPUS},      {"ShowBounds", BOUNDS}, {"Probe Credit", CREDIT},
};

// The name of the setoption being read: its words joined by single spaces (main thread only).
char optionName[LINE_BUFFER];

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
  // The known options take one value word after "value"; a line without it changes nothing.
  if (!valueGiven) return;
  const char* v = NextToken();
  switch (option) {
    case CREDIT: creditNps = TokenToInt(v); break;
    case UFO: ufoEval = TokenIs(v, "true"); break;
    case CPUS: slotManager.SetWorkerCount(TokenToInt(v)); break;
    case BOUNDS: showBounds = TokenIs(v, "true"); break;
    default: break;
  }
}
