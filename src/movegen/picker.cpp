#include "movegen/movegen.h"

namespace {

inline CJugada HandOut(CSort& s) { return s.moves[s.current++]; }

inline CJugada End(CSort& s) {
  s.moves[s.current].word = 0;
  return CJugada{0};
}

// Generates the quiet moves with their keys and continues in STAGE_REST.
CJugada QuietsAndRest(CSort& s) {
  GenerateKeyedQuiets(s);
  s.moves[s.count].word = 0;
  s.stage = STAGE_REST;
  if (s.current < s.count) {
    SelectRest(s);
    return HandOut(s);
  }
  return End(s);
}

// The step of STAGE_KILLERS: the losing captures as STAGE_REST hands them out (the quiet moves'
// index is the end of the list), then the killers that the quiet moves will hold, in their
// order, as the words the generator will write; then the quiet moves, the killers handed out
// taking the places that STAGE_REST would have moved them to (each the first killer from the
// current index on, changing places with the move there), and STAGE_REST goes on. A node that
// stops at a killer generates no quiet move.
CJugada KillerStep(CSort& s) {
  if (s.current < s.count) {
    SelectRest(s);
    return HandOut(s);
  }
  if (s.killersOut < s.killersAheadCount) return CJugada::Make(s.killersAhead[s.killersOut++] | u32(KEY_KILLER) << 23);
  GenerateKeyedQuiets(s);
  s.moves[s.count].word = 0;
  s.stage = STAGE_REST;
  for (int k = 0; k < s.killersOut; ++k) {
    const int p = s.current;
    int i = p;
    while (i < s.count && (s.moves[i].word >> 23) != uintptr_t(KEY_KILLER)) ++i;
    QUORVANE_ASSERT(i < s.count && s.moves[i].Low23() == s.killersAhead[k]);
    if (i == s.count) break;
    const CJugada t = s.moves[p];
    s.moves[p] = s.moves[i];
    s.moves[i] = t;
    ++s.current;
  }
  if (s.current < s.count) {
    SelectRest(s);
    return HandOut(s);
  }
  return End(s);
}

// The quiet step: generate the quiet moves with their keys, continue in STAGE_REST. The
// captures left from the first stage keep their keys: the killers, the only thing a key reads
// besides the move, have not changed since they were written. With killers the quiet moves
// will hold, they go out first without the quiet moves (STAGE_KILLERS).
CJugada QuietStep(CSort& s) {
  const int ahead = (s.killers[0] | s.killers[1]) ? KillersAhead(s) : -1;
  if (ahead <= 0) return QuietsAndRest(s);
  s.killersAheadCount = ahead;
  s.killersOut = 0;
  s.quietFrom = s.killersEnd = s.count;
  s.stage = STAGE_KILLERS;
  return KillerStep(s);
}

}  // namespace

void KeyMoves(CSort& s, int first, int n) {
  for (int i = first; i < first + n; ++i) s.moves[i].SetKey(StagedKey(s, s.moves[i]));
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
      if (s.current < s.count && s.moves[s.current].Key() > KEY_CAPTURES) return HandOut(s);
      return QuietStep(s);
    case STAGE_GOOD_CAPTURES:
      SelectBest(s);
      if (s.current < s.count && s.moves[s.current].Key() > KEY_CAPTURES) return HandOut(s);
      return QuietStep(s);
    case STAGE_KILLERS: return KillerStep(s);
    case STAGE_REST:
      if (s.current < s.count) {
        SelectRest(s);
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
