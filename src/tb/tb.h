// Endgame tablebases: the Gaviota tables that the GaviotaTbPath option names, read through the
// system's probing library (libgaviotatb) where the build found it; the table result of a board
// as a search score; the root's table move. A build without the library has the options and
// never covers a position.
#pragma once

#include <atomic>
#include <bit>
#include <string>

#include "board/board.h"

constexpr int DEFAULT_TB_CACHE_MB = 32;
constexpr int MAX_TB_CACHE_MB = 1024;

// The build reads tables (it was linked with the probing library).
bool TbBuiltIn();

// The table result of a position, the side to move's view: win 1, draw 0, loss -1, and the
// plies to mate (0 for a draw, and for a side that is mated already).
struct TbResult {
  int wdl = 0;
  int plies = 0;
};

// The tables of the GaviotaTbPath and GaviotaTbCache options as last set, and the probe of a
// board in them. The engine's session owns the one that its searches and tools probe; the
// probing library holds one set of tables for the whole process, so a program keeps one such
// object at a time. The options are set by the command thread between searches only; the
// probes of every search thread read the piece limit and the load tag.
class Tablebases {
 public:
  Tablebases() = default;
  ~Tablebases();  // unloads the tables
  Tablebases(const Tablebases&) = delete;
  Tablebases& operator=(const Tablebases&) = delete;

  // GaviotaTbPath: one or more directories separated by ";". An empty path unloads the tables
  // and leaves the library uninitialised; a path without tables says so in one info string.
  void SetPath(const char* paths);
  // GaviotaTbCache: the library's cache in MB (1 to 1024), for the tables loaded now and later.
  void SetCache(int mb);

  // The most pieces (kings included) that the loaded tables cover; 0 while none are loaded.
  int PieceLimit() const { return pieceLimit.load(std::memory_order_relaxed); }
  // Tells one loading of the tables from another: 0 while none are loaded, a new number at each
  // load (kept results that depend on the tables are told apart by it).
  unsigned LoadTag() const { return loadTag.load(std::memory_order_relaxed); }

  // False when no loaded table holds the position (or none is loaded).
  bool Probe(const CDiagrama& b, TbResult& result) const;

 private:
  void Load();
  void Unload();

  std::string pathOption;
  int cacheMb = DEFAULT_TB_CACHE_MB;
  std::atomic<int> pieceLimit{0};
  std::atomic<unsigned> loadTag{0};
  unsigned loads = 0;                   // the loads so far, which number the tags
  const char** libraryPaths = nullptr;  // the library's path list while it is initialised
};

// A castling right as the FEN text writes it (king and rook unmoved, the rook on its square,
// Chess960 rooks included).
inline bool CastlingRight(const CDiagrama& b) { return CastlingRights960(b) != CASTLE_NONE; }

// A position that tables of up to `pieceLimit` pieces (0: none loaded) may know: few enough
// pieces and no castling right (the tables have none). Cheap while no tables are loaded.
inline bool TbMayCover(const CDiagrama& b, int pieceLimit) {
  return pieceLimit != 0 && std::popcount(b.occupied[WHITE] | b.occupied[BLACK]) <= pieceLimit && !CastlingRight(b);
}
// The same for the tables loaded in `tables` (null: none).
inline bool TbMayCover(const Tablebases* tables, const CDiagrama& b) {
  return tables && TbMayCover(b, tables->PieceLimit());
}

// The result as a score of the side to move at `ply` plies from the search's root: a win is the
// score of the mate it leads to (MATE - ply - plies), a loss its negative, a draw 0.
int TbScore(const TbResult& result, int ply);

// The table's move at the root: the fastest mate when winning, the longest resistance when
// losing, a drawing move when drawn; among equals the one the evaluation prefers, then the first
// in move order. `allowed`, when not null, tells which moves may be chosen (searchmoves).
struct TbRootChoice {
  CJugada move;
  TbResult after;  // the result after the move, the mover's view, in plies from the root
};
bool TbRootMove(const Tablebases& tables, const CDiagrama& b, bool (*allowed)(CJugada, const void*),
                const void* context, TbRootChoice& choice);
// The UCI mate distance in moves of a result (positive when winning, negative when losing).
inline int TbMateMoves(const TbResult& r) {
  return r.wdl == 0 ? 0 : r.wdl > 0 ? (r.plies + 1) / 2 : -((r.plies + 1) / 2);
}
