/*
 * Points the game and the worker slots at shared sorters and tables, and copies session settings
 * into search requests.
 */
#include "bstar/session.h"

#include <cstring>

EngineSession::EngineSession() {
  game.sorterPool = &slots.sorters;
  game.tables = &tables;
  slots.SetTables(&tables);
}

void EngineSession::SetFixedDepth(int depth) {
  fixedProbeDepth = true;
  probeDepth = depth;
}

void EngineSession::ClearFixedDepth() {
  fixedProbeDepth = false;
  probeDepth = START_PROBE_DEPTH;
}

// Leaves the request's strengthElo and expansionCap as they were.
void EngineSession::FillRequest(SearchRequest& request, const char* fen) const {
  std::strncpy(request.fen, fen, NODE_FEN - 1);
  // strncpy writes no terminator when the text fills its limit.
  request.fen[NODE_FEN - 1] = 0;
  // Copies only the entries in use; later ones keep their old text.
  std::memcpy(request.history.text, history.text, size_t(history.count) * HISTORY_TEXT);
  request.history.count = history.count;
  request.creditNps = creditNps;
  request.scaleCredit = scaleCredit;
  request.probeDepth = probeDepth;
  request.fixedProbeDepth = fixedProbeDepth;
  request.showBounds = showBounds;
  request.multiPv = multiPv;
}
