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
    SelectRest(s);
    return HandOut(s);
  }
  return End(s);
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
