#!/usr/bin/env node
// The strength levels' table: reads the runs of calibrate_strength.sh (folders named
// level-LEVEL-vs-OPPONENT_ELO against stockfish, level-LEVEL-vs-qLEVEL against the engine's own
// level, each with the gauntlet's record.json and the load.log of the series) and prints a
// Markdown row per run: the level, the opponent, the time control, the games, the score, the Elo
// difference and the measured rating with their 95% intervals, how far the measurement lies from
// the level, the faults of either engine, the least time either had left after a move (from the
// PGN's move times) and the machine's load during the series. With --plot
// FILE it draws the measured rating against the level with gnuplot (--title TEXT its title).
//
// A run against stockfish measures its opponent's rating plus the Elo difference. A rung of the
// ladder measures the rating of the level it played (that level's own rung, or else all its runs
// against stockfish at the same time control pooled into one performance rating) plus the Elo
// difference; the two errors add as independent ones, so each rung's interval is wider than the
// one above it.
//
//   node scripts/strength_table.mjs [--plot docs/strength.png] [--title TEXT] calibration/level-*
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { eloEstimate, estimateText, eloFigure, performanceEstimate } from './elo.mjs';

const args = process.argv.slice(2);
let plot = null;
let title = 'Strength levels: measured rating against the level (95%)';
const dirs = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--plot') plot = args[++i];
  else if (args[i] === '--title') title = args[++i];
  else dirs.push(args[i]);
}
if (dirs.length === 0 || plot === undefined || title === undefined) {
  console.error('usage: node strength_table.mjs [--plot FILE] [--title TEXT] DIR ...');
  process.exit(2);
}

// The load averages (1 minute) that a series' load.log holds, or the gauntlet's one at the start.
function loadRange(dir, record) {
  const path = `${dir}/load.log`;
  const loads = existsSync(path)
    ? [...readFileSync(path, 'utf8').matchAll(/load average: ([\d.]+)/g)].map((m) => Number(m[1]))
    : [record.load];
  return { lo: Math.min(...loads), hi: Math.max(...loads) };
}

// The least time in ms that each engine had left after a move in a series' games (before the
// increment), from the PGN's move times: { [name]: ms }.
function lowestClocks(dir, tc) {
  const path = `${dir}/games.pgn`;
  const lowest = {};
  if (!existsSync(path)) return lowest;
  for (const game of readFileSync(path, 'utf8').split(/\n(?=\[Event )/)) {
    const tag = (t) => new RegExp(`\\[${t} "([^"]*)"\\]`).exec(game)?.[1];
    const names = { w: tag('White'), b: tag('Black') };
    let side = (tag('FEN') ?? 'x w').split(' ')[1] === 'b' ? 'b' : 'w';
    const clock = { w: tc.base, b: tc.base };
    for (const m of game.matchAll(/\[%emt ([\d.]+)\]/g)) {
      clock[side] -= 1000 * Number(m[1]);
      lowest[names[side]] = Math.min(lowest[names[side]] ?? Infinity, clock[side]);
      clock[side] += tc.inc;
      side = side === 'w' ? 'b' : 'w';
    }
  }
  return lowest;
}

const runs = dirs.map((dir) => {
  const m = /^level-(\d+)-vs-(q?)(\d+)$/.exec(basename(dir));
  if (!m) throw new Error(`${dir} is not named level-LEVEL-vs-ELO or level-LEVEL-vs-qLEVEL`);
  const record = JSON.parse(readFileSync(`${dir}/record.json`, 'utf8'));
  const hero = record.hero;
  const wdl = { w: 0, d: 0, l: 0 };
  const faults = { illegal: 0, crash: 0, time: 0 };
  for (const g of record.results) {
    if (g.fault) faults[g.fault.kind] = (faults[g.fault.kind] ?? 0) + 1;
    if (g.result === '1/2-1/2') wdl.d++;
    else if ((g.result === '1-0') === (g.white === hero)) wdl.w++;
    else wdl.l++;
  }
  const tc = `${record.tc.base / 1000}+${record.tc.inc / 1000}`;
  const clocks = lowestClocks(dir, record.tc);
  const opponentName = record.opponents[0].name;
  return { dir, level: Number(m[1]), ladder: m[2] === 'q', opponent: Number(m[3]), wdl, est: eloEstimate(wdl),
    faults, tc, load: loadRange(dir, record), date: record.date,
    lowest: [clocks[hero], clocks[opponentName]] };
}).sort((a, b) => a.tc.localeCompare(b.tc) || a.level - b.level || a.ladder - b.ladder || a.opponent - b.opponent);

// The measured rating of a level at a time control, { rating, lo, hi }: its own rung of the
// ladder, so that the ladder stays one chain down from its top, else its runs against
// stockfish pooled.
function levelRating(level, tc, seen = new Set()) {
  const rung = runs.find((r) => r.ladder && r.level === level && r.tc === tc);
  if (rung && !seen.has(level)) return measured(rung, new Set([...seen, level]));
  const direct = runs.filter((r) => !r.ladder && r.level === level && r.tc === tc);
  if (!direct.length) return null;
  const p = performanceEstimate(direct.map((r) => ({ rating: r.opponent, ...r.wdl })));
  return { rating: p.rating, lo: p.lo, hi: p.hi };
}

// The rating a run measures for its level, { rating, lo, hi }, or null when a rung's anchor
// has no run or no finite rating.
function measured(run, seen = new Set([run.level])) {
  const { diff, lo, hi } = run.est;
  if (!run.ladder) return { rating: run.opponent + diff, lo: run.opponent + lo, hi: run.opponent + hi };
  const anchor = levelRating(run.opponent, run.tc, seen);
  if (!anchor || !Number.isFinite(anchor.rating)) return null;
  const rating = anchor.rating + diff;
  const spread = (a, b) => Math.hypot(a, b);
  return { rating, lo: rating - spread(anchor.rating - anchor.lo, diff - lo),
    hi: rating + spread(anchor.hi - anchor.rating, hi - diff) };
}

console.log('| UCI_Elo | opponent | time | games | + | = | − | score | Elo difference (95%) | measured (95%) | off by '
  + '| illegal / crash / time | lowest clock, level / opponent | load |');
console.log('|---:|---|---|---:|---:|---:|---:|---:|---|---|---:|---|---|---|');
const points = [];
for (const r of runs) {
  const { w, d, l } = r.wdl;
  const m = measured(r);
  const finite = m && Number.isFinite(m.rating);
  const text = !m ? 'no finite anchor'
    : estimateText({ diff: m.rating, lo: m.lo, hi: m.hi }, { plus: false });
  const off = finite ? eloFigure(m.rating - r.level) : '—';
  const opponent = r.ladder ? `its own ${r.opponent}` : `stockfish ${r.opponent}`;
  const load = r.load.lo === r.load.hi ? r.load.lo.toFixed(1) : `${r.load.lo.toFixed(1)}–${r.load.hi.toFixed(1)}`;
  console.log(`| ${r.level} | ${opponent} | ${r.tc} | ${w + d + l} | ${w} | ${d} | ${l} | ${(100 * r.est.p).toFixed(1)}% `
    + `| ${estimateText(r.est)} | ${text} | ${off} | ${r.faults.illegal} / ${r.faults.crash} / ${r.faults.time} `
    + `| ${r.lowest.map((ms) => (ms === undefined ? '?' : `${(ms / 1000).toFixed(2)} s`)).join(' / ')} | ${load} |`);
  if (finite) points.push({ ...r, m });
}

if (plot) {
  // Each kind of run its own points: against stockfish, on the ladder, and at another time
  // control than the first; runs of one level and kind are set a little apart.
  const tcs = [...new Set(points.map((p) => p.tc))];
  const kinds = [
    { title: `against stockfish, ${tcs[0]}`, test: (p) => !p.ladder && p.tc === tcs[0], colour: '#c03020', type: 7 },
    { title: `ladder of its own levels, ${tcs[0]}`, test: (p) => p.ladder && p.tc === tcs[0], colour: '#2050c0', type: 5 },
    ...tcs.slice(1).map((tc) => ({ title: `against stockfish, ${tc}`, test: (p) => p.tc === tc, colour: '#208040', type: 9 })),
  ];
  const drawn = kinds.map((k, ki) => ({ ...k, ki, points: points.filter(k.test) })).filter((k) => k.points.length);
  const blocks = drawn.map((k) => k.points.map((p, i, all) => {
    const same = all.filter((q) => q.level === p.level);
    const x = p.level + 8 * k.ki + 6 * (same.indexOf(p) - (same.length - 1) / 2);
    return `${x} ${p.m.rating} ${p.m.lo} ${p.m.hi}`;
  }).join('\n'));
  const xs = runs.map((r) => r.level);
  const lo = Math.min(...xs) - 100, hi = Math.max(...xs) + 100;
  const ylo = Math.min(lo - 200, ...points.map((p) => p.m.lo - 30).filter(Number.isFinite));
  const yhi = Math.max(hi + 200, ...points.map((p) => p.m.hi + 30).filter(Number.isFinite));
  const series = drawn.map((k) => `'-' using 1:2:3:4 with yerrorbars pointtype ${k.type} pointsize 1.5 `
    + `linecolor rgb '${k.colour}' title "${k.title}"`);
  const script = `set terminal pngcairo size 800,600 font 'sans,11'
set output '${plot}'
set termoption noenhanced
set title "${title.replace(/"/g, "'")}"
set xlabel "UCI_Elo"
set ylabel "measured rating (stockfish's UCI_Elo scale)"
set grid
set key top left opaque box
set xrange [${lo}:${hi}]
set yrange [${Math.floor(ylo / 100) * 100}:${Math.ceil(yhi / 100) * 100}]
plot x + 100 with lines dashtype 3 linecolor rgb '#a0a0a0' title "level ± 100", \\
     x - 100 with lines dashtype 3 linecolor rgb '#a0a0a0' notitle, \\
     x with lines dashtype 2 linecolor rgb '#808080' title "measured = level", \\
     ${series.join(', \\\n     ')}
${blocks.join('\ne\n')}
e
`;
  execFileSync('gnuplot', [], { input: script });
}
