#!/usr/bin/env node
// The strength levels' table: reads the runs of calibrate_strength.sh (folders named
// level-LEVEL-vs-OPPONENT_ELO, each with the gauntlet's record.json), prints a Markdown row per
// run (the level, the opponent's rating, the games, the score, the Elo difference and the
// measured rating with their 95% intervals, and how far the measurement lies from the level),
// and with --plot FILE draws the measured rating against the level with gnuplot (--title TEXT
// its title).
//
//   node scripts/strength_table.mjs [--plot docs/strength.png] [--title TEXT] calibration/level-*
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { eloEstimate, estimateText, eloFigure } from './elo.mjs';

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

const rows = dirs.map((dir) => {
  const m = /^level-(\d+)-vs-(\d+)$/.exec(basename(dir));
  if (!m) throw new Error(`${dir} is not named level-LEVEL-vs-ELO`);
  const record = JSON.parse(readFileSync(`${dir}/record.json`, 'utf8'));
  const hero = record.hero;
  const wdl = { w: 0, d: 0, l: 0 };
  let faults = 0;
  for (const g of record.results) {
    if (g.fault && g.fault.engine === hero) faults++;
    if (g.result === '1/2-1/2') wdl.d++;
    else if ((g.result === '1-0') === (g.white === hero)) wdl.w++;
    else wdl.l++;
  }
  const est = eloEstimate(wdl);
  return { level: Number(m[1]), opponent: Number(m[2]), wdl, est, faults, load: record.load, date: record.date };
}).sort((a, b) => a.level - b.level || a.opponent - b.opponent);

console.log('| UCI_Elo | opponent | games | + | = | − | score | Elo difference (95%) | measured (95%) | off by | faults |');
console.log('|---:|---:|---:|---:|---:|---:|---:|---|---|---:|---:|');
for (const r of rows) {
  const { w, d, l } = r.wdl;
  const measured = r.opponent + r.est.diff;
  const off = Number.isFinite(measured) ? eloFigure(measured - r.level) : '—';
  console.log(`| ${r.level} | ${r.opponent} | ${w + d + l} | ${w} | ${d} | ${l} | ${(100 * r.est.p).toFixed(1)}% `
    + `| ${estimateText(r.est)} | ${estimateText(r.est, { base: r.opponent, plus: false })} | ${off} | ${r.faults} |`);
}

if (plot) {
  const finite = rows.filter((r) => Number.isFinite(r.est.diff));
  const data = finite.map((r) => `${r.level} ${r.opponent + r.est.diff} ${r.opponent + r.est.lo} `
    + `${r.opponent + r.est.hi}`).join('\n');
  const xs = rows.map((r) => r.level);
  const lo = Math.min(...xs) - 100, hi = Math.max(...xs) + 100;
  const script = `set terminal pngcairo size 800,600 font 'sans,11'
set output '${plot}'
set termoption noenhanced
set title "${title.replace(/"/g, "'")}"
set xlabel "UCI_Elo"
set ylabel "measured rating (stockfish's UCI_Elo scale)"
set grid
set key top left opaque box
set xrange [${lo}:${hi}]
set yrange [${lo - 200}:${hi + 200}]
plot x + 100 with lines dashtype 3 linecolor rgb '#a0a0a0' title "level ± 100", \\
     x - 100 with lines dashtype 3 linecolor rgb '#a0a0a0' notitle, \\
     x with lines dashtype 2 linecolor rgb '#808080' title "measured = level", \\
     '-' using 1:2:3:4 with yerrorbars pointtype 7 pointsize 1.5 linecolor rgb '#c03020' title "measured"
${data}
e
`;
  execFileSync('gnuplot', [], { input: script });
}
