#include "movegen/movegen.h"

namespace {

inline CJugada HandOut(CSort& s) { return s.moves[s.current++]; }

inline CJugada End(CSort& s) {
  s.moves[s.current].word = 0;
  return CJugada{0};
}

// The quiet step: generate the quiet moves with their keys, continue in STAGE_REST. The
// captures left from the first stage keep their keys: the killers, the only thing a key reads
// besides the move, have not changed since they were written.
CJugada QuietStep(CSort& s) {
  GenerateKeyedQuiets(s);
  s.moves[s.count].word = 0;
  s.stage = STAGE_REST;
  if (s.current < s.count) {
    SelectBest(s);
    return HandOut(s);
  }
  return End(s);
}

}  // namespace

void KeyMoves(CSort& s, int first, int n) {
  for (int i = first; i < first + n; ++i) s.moves[i].SetKey(StagedKey(s, s.moves[i]));
}

// Moves the best remaining entry (highest key, lowest index among equals) to `current`.
// Keys are handed out in non-increasing order, so an entry whose key equals the key handed out
// last is already the best: the scan takes it at once or stops at the first such entry.
void SelectBest(CSort& s) {
  const int p = s.current;
  if (p >= s.count) return;
  int bestKey = s.moves[p].Key();
  const int lastKey = p > 0 ? s.moves[p - 1].Key() : -1;
  if (bestKey == lastKey) return;
  int best = p;
  for (int i = p + 1; i < s.count; ++i) {
    const int key = s.moves[i].Key();
    if (key > bestKey) {
      bestKey = key;
      best = i;
      if (key == lastKey) break;
    }
  }
  if (best != p) {
    const CJugada t = s.moves[p];
    s.moves[p] = s.moves[best];
    s.moves[best] = t;
  }
}

CJugada NextMove(CSort& s) {
  switch (s.stage) {
    case STAGE_START: s.stage = STAGE_CAPTURES; [[fallthrough]];
    case STAGE_CAPTURES:
      s.moves[s.current].word = 0;
      s.count = GenerateKeyedCaptures(s);
      s.moves[s.count].word = 0;
      SelectBest(s);
      s.stage = STAGE_GOOD_CAPTURES;
      if (s.current < s.count && s.moves[s.current].Key() > 256) return HandOut(s);
      return QuietStep(s);
    case STAGE_GOOD_CAPTURES:
      SelectBest(s);
      if (s.current < s.count && s.moves[s.current].Key() > 256) return HandOut(s);
      return QuietStep(s);
    case STAGE_REST:
      if (s.current < s.count) {
        SelectBest(s);
        return HandOut(s);
      }
      return End(s);
    default: return End(s);
  }
}

void StoreKiller(CSort& s, CJugada move) {
  const u32 m = move.Low23();
  if (m == s.killers[0] || m == s.killers[1]) return;
  s.killerSlot = s.killerSlot + 1 == 2 ? 0 : s.killerSlot + 1;
  s.killers[s.killerSlot] = m;
}
