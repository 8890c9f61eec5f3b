// Quorvane: a UCI chess engine with a best-first B* search over node-limited alpha-beta probes.
#include "bstar/bstar.h"
#include "engine/engine.h"

int main() {
  InitNodePool();
  CUci* uci = new CUci();
  uci->Loop();
  delete uci;
  ShutdownWorkers();
  return 0;
}
