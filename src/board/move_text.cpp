/*
 * Builds a move's coordinate text in a buffer that each thread has for itself.
 */
#include "board/types.h"

const char* MoveToText(CJugada move) {
  static thread_local char text[6];
  static const char promoLetters[] = " pnbrqk ";
  char* o = text;
  *o++ = char('a' + move.From() % 8);
  *o++ = char('1' + move.From() / 8);
  *o++ = char('a' + move.To() % 8);
  *o++ = char('1' + move.To() / 8);
  // Promo 5 picks 'q', giving e7e8q.
  if (move.Promo()) *o++ = promoLetters[move.Promo()];
  *o = 0;
  return text;
}
