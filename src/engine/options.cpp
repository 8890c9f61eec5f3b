#include "bstar/bstar.h"
#include "bstar/slots.h"
#include "engine/engine.h"
#include "eval/eval.h"

void CUci::SetOption() {
  // Steps 1 and 2.
  if (!TokenIs(NextToken(), "name")) return;
  const char* t = NextToken();
  if (!t) return;
  // Step 3: by the option name.
  enum { CREDIT, UFO, CPUS, OTHER } option = TokenIs(t, "credit_nps") ? CREDIT
                                             : TokenIs(t, "ufo_eval")  ? UFO
                                             : (TokenIs(t, "cpus") || TokenIs(t, "Threads")) ? CPUS
                                                                                              : OTHER;
  if (option == OTHER) return;
  if (!TokenIs(NextToken(), "value")) return;
  const char* v = NextToken();
  switch (option) {
    case CREDIT: creditNps = TokenToInt(v); break;
    case UFO: ufoEval = TokenIs(v, "true"); break;
    case CPUS: slotManager.SetWorkerCount(TokenToInt(v)); break;
    default: break;
  }
}
