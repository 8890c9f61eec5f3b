// Elo figures of match results on the logistic scale: the rating difference that a score
// fraction implies, its 95% interval from the standard error of the per-game score, and the
// performance rating against opponents of known rating.
//
// A score of 0% or 100% implies an unbounded difference. Its interval then has one open end and
// the other at the exact two-sided 95% binomial limit (Clopper-Pearson): with no point from n
// games the true score is below 1 - 0.025^(1/n).

export const Z95 = 1.959964;

// The expected score of a player rated `diff` points above the opponent.
export function expectedScore(diff) {
  return 1 / (1 + 10 ** (-diff / 400));
}

// The rating difference of a score fraction; -Infinity at 0 and Infinity at 1.
export function eloFromScore(p) {
  if (p <= 0) return -Infinity;
  if (p >= 1) return Infinity;
  return -400 * Math.log10(1 / p - 1);
}

// The exact 95% limit of the score fraction when all n games were lost: the upper end.
export function zeroScoreLimit(n) {
  return 1 - 0.025 ** (1 / n);
}

// Points, score fraction and the per-game variance of { w, d, l }.
export function scoreOf({ w, d, l }) {
  const n = w + d + l;
  const points = w + d / 2;
  const p = n ? points / n : 0;
  const variance = n ? (w * (1 - p) ** 2 + d * (0.5 - p) ** 2 + l * p ** 2) / n : 0;
  return { n, points, p, variance };
}

// The per-game variance used for an error: the observed one, or for a 0% or 100% score (which
// shows no spread) the variance of a score at its exact 95% limit, so that a clean sweep does
// not claim certainty.
function errorVariance(s) {
  if (s.n === 0 || (s.p > 0 && s.p < 1)) return s.variance;
  const q = zeroScoreLimit(s.n);
  return q * (1 - q);
}

// The Elo difference of { w, d, l } with its 95% interval { diff, lo, hi } (Infinity-valued
// ends where the score leaves no bound).
export function eloEstimate(result) {
  const s = scoreOf(result);
  if (s.n === 0) return { diff: NaN, lo: NaN, hi: NaN, ...s };
  if (s.p === 0) return { diff: -Infinity, lo: -Infinity, hi: eloFromScore(zeroScoreLimit(s.n)), ...s };
  if (s.p === 1) return { diff: Infinity, lo: eloFromScore(1 - zeroScoreLimit(s.n)), hi: Infinity, ...s };
  const se = Math.sqrt(s.variance / s.n);
  return { diff: eloFromScore(s.p), lo: eloFromScore(s.p - Z95 * se), hi: eloFromScore(s.p + Z95 * se), ...s };
}

// The rating R at which the expected points against the opponents equal `points`:
// sum over groups of n * expectedScore(R - rating). groups: [{ rating, n }].
export function performanceRating(groups, points) {
  const total = groups.reduce((a, g) => a + g.n, 0);
  if (total === 0) return NaN;
  if (points <= 0) return -Infinity;
  if (points >= total) return Infinity;
  const expected = (r) => groups.reduce((a, g) => a + g.n * expectedScore(r - g.rating), 0);
  let lo = Math.min(...groups.map((g) => g.rating)) - 4000;
  let hi = Math.max(...groups.map((g) => g.rating)) + 4000;
  for (let i = 0; i < 100 && hi - lo > 1e-6; i++) {
    const mid = (lo + hi) / 2;
    if (expected(mid) < points) lo = mid;
    else hi = mid;
  }
  return (lo + hi) / 2;
}

// The performance rating over groups [{ rating, w, d, l }] with its 95% interval. The error of
// the total points adds the groups' variances (each group has its own expected score), so an
// even score made of sweeps and blanks is not mistaken for an even score against equals.
export function performanceEstimate(groups) {
  const scored = groups.map((g) => ({ rating: g.rating, ...scoreOf(g) })).filter((g) => g.n > 0);
  const total = scored.reduce((a, g) => a + g.n, 0);
  const points = scored.reduce((a, g) => a + g.points, 0);
  if (total === 0) return { rating: NaN, lo: NaN, hi: NaN, n: 0, points: 0 };
  const sd = Math.sqrt(scored.reduce((a, g) => a + g.n * errorVariance(g), 0));
  const rating = performanceRating(scored, points);
  const lo = points >= total ? performanceRating(scored, total * (1 - zeroScoreLimit(total)))
    : performanceRating(scored, points - Z95 * sd);
  const hi = points <= 0 ? performanceRating(scored, total * zeroScoreLimit(total))
    : performanceRating(scored, points + Z95 * sd);
  return { rating, lo, hi, n: total, points };
}

// A rating or a difference as text: whole points, a true minus sign, "+∞" and "−∞" for open
// ends; `plus` puts a sign before positive values (for differences).
export function eloFigure(x, plus = true) {
  if (Number.isNaN(x)) return '?';
  if (!Number.isFinite(x)) return x > 0 ? '+∞' : '−∞';
  const r = Math.round(x);
  if (r === 0) return '0';
  return r < 0 ? `−${-r}` : `${plus ? '+' : ''}${r}`;
}

// An estimate { diff, lo, hi } and its 95% interval as text: "+137 [+32, +274]". A 0% or 100%
// score has no finite estimate; it gives only its bound: "below −406", "above +406". `base` is
// added to every figure (an opponent's rating turns a difference into a performance); `plus`
// as in eloFigure.
export function estimateText({ diff, lo, hi }, { base = 0, plus = true } = {}) {
  if (Number.isNaN(diff)) return 'no games';
  const f = (x) => eloFigure(base + x, plus);
  if (diff === Infinity) return `above ${f(lo)}`;
  if (diff === -Infinity) return `below ${f(hi)}`;
  return `${f(diff)} [${f(lo)}, ${f(hi)}]`;
}
