// The tables through the probing library: loading the directories of GaviotaTbPath, the cache,
// and the probe of a board. Without the library (QUORVANE_GAVIOTA unset) nothing is ever loaded.
#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/io.h"
#include "tb/tb.h"

#ifdef QUORVANE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

// The directories of a path option: the parts between the ";", blanks around them cut.
std::vector<std::string> SplitPaths(const std::string& text) {
  std::vector<std::string> dirs;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    size_t a = start, b = end;
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (b > a) dirs.push_back(text.substr(a, b - a));
    start = end + 1;
  }
  return dirs;
}

}  // namespace

#ifdef QUORVANE_GAVIOTA

namespace {

// The part of the cache that holds win/draw/loss entries, in percent; the rest holds distances.
constexpr int WDL_FRACTION = 50;
// The table files of each compression scheme, the library's usual one (4) first.
constexpr struct {
  int scheme;
  const char* suffix;
} SCHEMES[] = {
    {tb_CP4, ".gtb.cp4"}, {tb_CP3, ".gtb.cp3"}, {tb_CP2, ".gtb.cp2"}, {tb_CP1, ".gtb.cp1"}, {tb_UNCOMPRESSED, ".gtb"}};

bool EndsWith(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), k = std::strlen(suffix);
  return n > k && std::strcmp(name + n - k, suffix) == 0;
}

// The compression scheme of the first table file found in the directories, or -1 for none.
int FindScheme(const std::vector<std::string>& dirs) {
  for (const auto& s : SCHEMES)
    for (const auto& d : dirs) {
      DIR* dir = opendir(d.c_str());
      if (!dir) continue;
      bool found = false;
      while (const dirent* e = readdir(dir))
        if (EndsWith(e->d_name, s.suffix)) found = true;
      closedir(dir);
      if (found) return s.scheme;
    }
  return -1;
}

// The most pieces of the tables found: 3, 4 or 5 when at least one table of that size exists.
int LargestTables(unsigned availability) {
  if (availability & (1u << 4)) return 5;
  if (availability & (1u << 2)) return 4;
  if (availability & 1u) return 3;
  return 0;
}

}  // namespace

void Tablebases::Unload() {
  pieceLimit.store(0, std::memory_order_relaxed);
  loadTag.store(0, std::memory_order_relaxed);
  if (!libraryPaths) return;
  tbcache_done();
  tb_done();
  libraryPaths = tbpaths_done(libraryPaths);
  libraryPaths = nullptr;
}

void Tablebases::Load() {
  Unload();
  const std::vector<std::string> dirs = SplitPaths(pathOption);
  if (dirs.empty()) return;
  const int scheme = FindScheme(dirs);
  if (scheme >= 0) {
    libraryPaths = tbpaths_init();
    for (const auto& d : dirs) libraryPaths = tbpaths_add(libraryPaths, d.c_str());
    tb_init(0, scheme, libraryPaths);
    tbcache_init(size_t(cacheMb) << 20, WDL_FRACTION);
  }
  const int limit = scheme >= 0 ? LargestTables(tb_availability()) : 0;
  if (limit == 0) {
    Unload();
    Print("info string no Gaviota tablebases found in %s\n", pathOption.c_str());
    return;
  }
  Print("info string Gaviota tablebases: up to %d pieces, cache %d MB\n", limit, cacheMb);
  loadTag.store(++loads, std::memory_order_relaxed);
  pieceLimit.store(limit, std::memory_order_relaxed);
}

bool TbBuiltIn() { return true; }

Tablebases::~Tablebases() { Unload(); }

void Tablebases::SetPath(const char* paths) {
  pathOption = paths;
  Load();
}

void Tablebases::SetCache(int mb) {
  cacheMb = mb < 1 ? 1 : mb > MAX_TB_CACHE_MB ? MAX_TB_CACHE_MB : mb;
  if (libraryPaths) tbcache_restart(size_t(cacheMb) << 20, WDL_FRACTION);
}

bool Tablebases::Probe(const CDiagrama& b, TbResult& result) const {
  if (!TbMayCover(b, PieceLimit())) return false;
  // The pieces of each side, king first, ended by an empty entry.
  unsigned squares[2][17];
  unsigned char kinds[2][17];
  for (int colour = 0; colour < 2; ++colour) {
    int n = 0;
    squares[colour][n] = unsigned(b.kingSquare[colour]);
    kinds[colour][n++] = tb_KING;
    for (int kind = PAWN; kind <= QUEEN; ++kind)
      for (u64 set = b.pieces[kind][colour]; set; set &= set - 1) {
        squares[colour][n] = unsigned(std::countr_zero(set));
        kinds[colour][n++] = (unsigned char)(kind);  // the library numbers the kinds as the board does
      }
    squares[colour][n] = tb_NOSQUARE;
    kinds[colour][n] = tb_NOPIECE;
  }
  const unsigned ep = b.epSquare > 0 && b.epSquare < 64 ? unsigned(b.epSquare) : unsigned(tb_NOSQUARE);
  unsigned info = 0, plies = 0;
  if (!tb_probe_hard(b.side == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, ep, tb_NOCASTLE, squares[WHITE],
                     squares[BLACK], kinds[WHITE], kinds[BLACK], &info, &plies))
    return false;
  if (info == tb_DRAW) {
    result = {0, 0};
    return true;
  }
  if (info != tb_WMATE && info != tb_BMATE) return false;
  const bool whiteWins = info == tb_WMATE;
  result.wdl = whiteWins == (b.side == WHITE) ? 1 : -1;
  result.plies = int(plies);
  return true;
}

#else

bool TbBuiltIn() { return false; }

Tablebases::~Tablebases() = default;

void Tablebases::SetPath(const char* paths) {
  pathOption = paths;
  if (!SplitPaths(pathOption).empty())
    Print("info string this build of the engine reads no Gaviota tablebases (built without the library)\n");
}

void Tablebases::SetCache(int mb) { cacheMb = mb < 1 ? 1 : mb > MAX_TB_CACHE_MB ? MAX_TB_CACHE_MB : mb; }

bool Tablebases::Probe(const CDiagrama&, TbResult&) const { return false; }

#endif
