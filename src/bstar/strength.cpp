#include <cstdint>

#include "bstar/run.h"

namespace {

// What a rating plays with: the share of the probe credit, the expansion cap, and how far below
// the best root move's value a move may be and still be played. The rows are fitted to measured
// ratings at 10 s + 0.1 s: from 1350 up against stockfish's UCI_Elo, below it by a ladder of these
// levels against each other; between two rows every number goes linearly with the rating; the
// last row is the full strength.
struct StrengthLevel {
  int elo;
  int creditPercent;
  int expansionCap;
  int marginCp;
};
constexpr StrengthLevel LEVELS[] = {
    // clang-format off
    {STRENGTH_MIN_ELO,  19,             34, 125},
    {1150,              32,             66,  77},
    {1350,              45,            113,  56},
    {1500,              69,            235,  26},
    {1563,              80,            300,  15},
    {STRENGTH_FULL_ELO, 100, MAX_EXPANSIONS,   0},
    // clang-format on
};
constexpr int LEVEL_COUNT = int(sizeof LEVELS / sizeof LEVELS[0]);

int Between(int low, int high, int elo, int from, int to) {
  return low + int(int64_t(high - low) * (elo - from) / (to - from));
}

// The numbers of a rating, held to the offered range.
StrengthLevel LevelOf(int elo) {
  if (elo <= LEVELS[0].elo) return LEVELS[0];
  for (int i = 1; i < LEVEL_COUNT; ++i) {
    const StrengthLevel& a = LEVELS[i - 1];
    const StrengthLevel& b = LEVELS[i];
    if (elo > b.elo) continue;
    return {elo, Between(a.creditPercent, b.creditPercent, elo, a.elo, b.elo),
            Between(a.expansionCap, b.expansionCap, elo, a.elo, b.elo),
            Between(a.marginCp, b.marginCp, elo, a.elo, b.elo)};
  }
  return LEVELS[LEVEL_COUNT - 1];
}

bool FullStrength(int elo) { return elo <= 0 || elo >= STRENGTH_FULL_ELO; }

// The seed of a position's draw: its text and the rating, so that a search repeated on the same
// position at the same rating draws the same move.
uint64_t DrawSeed(const char* fen, int elo) {
  uint64_t h = 1469598103934665603ull;
  for (const char* c = fen; *c; ++c) h = (h ^ uint8_t(*c)) * 1099511628211ull;
  h ^= uint64_t(uint32_t(elo)) * 0x9E3779B97F4A7C15ull;
  // The mixing steps of a splitmix generator: every bit of the hash reaches the draw.
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

}  // namespace

void LimitStrength(SearchRequest& request) {
  if (FullStrength(request.strengthElo)) return;
  const StrengthLevel level = LevelOf(request.strengthElo);
  request.creditNps = int32_t(int64_t(request.creditNps) * level.creditPercent / 100);
  request.scaleCredit = false;
  if (request.expansionCap > level.expansionCap) request.expansionCap = level.expansionCap;
}

const BStarNode* StrengthChoice(const SearchRequest& request, const BStarNode* root, const BStarNode* best) {
  if (FullStrength(request.strengthElo)) return best;
  const int margin = LevelOf(request.strengthElo).marginCp;
  const bool white = root->Side == WHITE;
  const int bestValue = white ? best->Real : -best->Real;
  // A mate found or suffered is played as found: no other move comes close to it.
  if (margin <= 0 || bestValue >= MATE_BOUND || bestValue <= -MATE_BOUND) return best;
  // Each move within the margin weighs the square of what is left of the margin after its loss:
  // the best move the most, a move at the margin's end next to nothing.
  const auto weight = [&](const BStarNode* ch) -> uint64_t {
    const int value = white ? ch->Real : -ch->Real;
    if (value <= -MATE_BOUND || value >= MATE_BOUND) return 0;
    const int loss = bestValue - value;
    if (loss < 0 || loss > margin) return 0;
    const uint64_t left = uint64_t(margin + 1 - loss);
    return left * left;
  };
  uint64_t total = 0;
  for (const BStarNode* ch = root->FirstChild; ch; ch = ch->Next) total += weight(ch);
  if (total == 0) return best;
  uint64_t draw = DrawSeed(root->Fen, request.strengthElo) % total;
  for (const BStarNode* ch = root->FirstChild; ch; ch = ch->Next) {
    const uint64_t w = weight(ch);
    if (draw < w) return ch;
    draw -= w;
  }
  return best;
}
