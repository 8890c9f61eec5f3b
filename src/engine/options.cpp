#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "eval/eval.h"

void CUci::SetOption() {
  // "name" and the option's name; anything else ignores the command.
  if (!TokenIs(NextToken(), "name")) return;
  const char* t = NextToken();
  if (!t) return;
  // The options the engine has; their value follows "value".
  enum {
    CREDIT,
    UFO,
    CPUS,
    BOUNDS,
    OTHER
  } option = TokenIs(t, "credit_nps")                        ? CREDIT
             : TokenIs(t, "ufo_eval")                        ? UFO
             : (TokenIs(t, "cpus") || TokenIs(t, "Threads")) ? CPUS
             : TokenIs(t, "ShowBounds")                      ? BOUNDS
                                                             : OTHER;
  if (option == OTHER) return;
  if (!TokenIs(NextToken(), "value")) return;
  const char* v = NextToken();
  switch (option) {
    case CREDIT: creditNps = TokenToInt(v); break;
    case UFO: ufoEval = TokenIs(v, "true"); break;
    case CPUS: slotManager.SetWorkerCount(TokenToInt(v)); break;
    case BOUNDS: showBounds = TokenIs(v, "true"); break;
    default: break;
  }
}
