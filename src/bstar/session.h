// The engine's session: the game, its history, the options and the settings that searches
// take with them. The command loop owns one; the tools get it from there.
#pragma once

#include "base/history.h"
#include "bstar/run.h"
#include "bstar/slots.h"
#include "search/search.h"
#include "tb/tb.h"

// The counts of the lower-bound test of "debug eval" and "debug test1": positions counted, those
// whose bound held, and the sum of their margins.
struct BoundCounts {
  intptr_t total = 0;
  intptr_t ok = 0;
  intptr_t gap = 0;
};

class EngineSession {
 public:
  // The game: its board (the tools also probe on this context) and the positions its moves
  // reached, which the repetition test of every search reads.
  CPartida game;
  GameHistory history;
  // Options.
  int creditNps = 2800000;       // "credit_nps" and "Probe Credit": the base credit
  bool scaleCredit = true;       // "Scale Credit With Threads": see ThreadCredit
  int announcedCredit = 0;       // the scaled credit last named in an info string; 0 for none
  bool showBounds = false;       // "ShowBounds"
  int multiPv = 1;               // "MultiPV": info lines for this many root moves
  bool ponderOption = false;     // "Ponder"
  int moveOverheadMs = 0;        // "Move Overhead"
  bool ufoEval = true;           // "ufo_eval": one of two table sets that hold the same values
  int hashMb = DEFAULT_HASH_MB;  // "Hash": the node pool's size in MB as last set

  // "UCI_LimitStrength" and "UCI_Elo": the games' searches play at uciElo while the check is on.
  bool limitStrength = false;
  int uciElo = STRENGTH_FULL_ELO;
  // The probe depth: the info lines' depth and, once a "go depth" or a depth suite has fixed
  // it, the node limit of every probe of later searches.
  static constexpr int START_PROBE_DEPTH = 4;
  int probeDepth = START_PROBE_DEPTH;
  bool fixedProbeDepth = false;
  // The time budget of "debug bstar": that of the last "go" or suite run, 500000 ms before any.
  static constexpr int START_TOOL_BUDGET_MS = 500000;
  int toolBudgetMs = START_TOOL_BUDGET_MS;
  // What the commands tell the running search ("stop", "quit" during a tool, "ponderhit"): the
  // searches of "go" and of the tools obey these.
  SearchSignals signals;
  // The request of the last "go" and what its search gave back (read that only once
  // WaitForSearch has returned).
  SearchRequest lastGo;
  SearchResult lastSearch;
  // The lower-bound test's counts, summed over every run of the session.
  BoundCounts boundCounts;
  // The endgame tables of the GaviotaTbPath and GaviotaTbCache options, which the probes of the
  // game and of the worker slots consult (it outlives the slots, made after it).
  Tablebases tables;
  // The node pool with the tree of the last search: every search of "go" and of the tools grows
  // its tree here (one search at a time). Its block is reserved by tree.Init().
  SearchTree tree;
  // The worker slots and their threads, on which every search of the session probes.
  CSlotManager slots;
  // A test's own clock (or the bench's), which every run then measures in place of CpuMs or
  // WallMs; null (the default) for the real ones. A run on such a clock sets no probe deadline.
  int64_t (*runClock)() = nullptr;

  // The game's probes take their sorters from row 0 of the slots' pool, as the searches do, and
  // every probe consults the session's tables.
  EngineSession();

  // Fixes the probe depth for this and later searches.
  void SetFixedDepth(int depth);
  // Back to the probe budget the engine starts with, no fixed depth kept ("ucinewgame").
  void ClearFixedDepth();
  // Puts the position, the game history and the settings as they stand into a request.
  void FillRequest(SearchRequest& request, const char* fen) const;
};
