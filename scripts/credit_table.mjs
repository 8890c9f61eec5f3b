#!/usr/bin/env node
// The probe-credit sweep's report: reads the match logs that credit_sweep.sh wrote (one file a
// match, rounds of one setting added up) and, optionally, the depth-against-width figures of
// credit_probe_stats.mjs; prints the Markdown table, writes the figures as JSON and draws the
// plot with gnuplot (credit.gp).
//
//   node credit_table.mjs DIR [--stats STATS.json] [--json OUT.json] [--png OUT.png]
//   node credit_table.mjs --replot OUT.json --png OUT.png
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eloEstimate, estimateText } from './elo.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const START = 2800000;

// The matches of a sweep directory, one entry per setting (credit, time control, threads, and the
// opponent's threads where a -vtN tag gives them).
export function readSweep(dir) {
  const points = new Map();
  for (const file of readdirSync(dir).filter((f) => /^credit-\d+-.+\.log$/.test(f)).sort()) {
    const [, credit, tc, threads, opp] = /^credit-(\d+)-([\d.]+\+[\d.]+)(?:-t(\d+))?(?:-vt(\d+))?(?:-r\d+)?\.log$/.exec(file) ?? [];
    if (!credit) continue;
    const text = readFileSync(join(dir, file), 'utf8');
    const score = /vs start: \+(\d+) =(\d+) -(\d+)/.exec(text);
    if (!score) continue; // a match that did not finish
    const key = `${credit} ${tc} ${threads ?? 1} ${opp ?? threads ?? 1}`;
    const p = points.get(key) ?? { credit: Number(credit), tc, threads: Number(threads ?? 1),
      opponent: Number(opp ?? threads ?? 1), w: 0, d: 0, l: 0,
      faults: 0, loads: [], matches: 0 };
    p.w += Number(score[1]);
    p.d += Number(score[2]);
    p.l += Number(score[3]);
    for (const m of text.matchAll(/: (\d+) illegal moves, (\d+) crashes, (\d+) time losses/g)) p.faults += Number(m[1]) + Number(m[2]) + Number(m[3]);
    for (const m of text.matchAll(/^# .* load: ([\d.]+)/gm)) p.loads.push(Number(m[1]));
    p.matches++;
    points.set(key, p);
  }
  return [...points.values()].map((p) => {
    const e = eloEstimate(p);
    return { ...p, games: p.w + p.d + p.l, score: e.p, elo: e.diff, lo: e.lo, hi: e.hi,
      loadMin: Math.min(...p.loads), loadMax: Math.max(...p.loads) };
  }).sort((a, b) => a.tc.localeCompare(b.tc) || a.opponent - b.opponent || a.threads - b.threads || a.credit - b.credit);
}

const millions = (n) => `${(n / 1e6).toFixed(n % 1e6 ? 1 : 0)} M`;
// The thread counts of a point: "4", or "4 vs 1" against another count.
const threadsText = (p) => (p.opponent === undefined || p.opponent === p.threads ? `${p.threads}` : `${p.threads} vs ${p.opponent}`);

// The time control of the depth figures' searches ("wtime 10000 ... winc 100" is 10+0.1).
const statsTc = (stats) => stats?.go.replace(/^wtime (\d+) btime \d+ winc (\d+).*$/, (_, t, inc) => `${t / 1000}+${inc / 1000}`);

export function tableText(points, stats) {
  const byCredit = new Map((stats?.rows ?? []).map((r) => [r.credit, r]));
  const tc = statsTc(stats);
  const out = ['| credit_nps | time control | Threads | games | +  =  − | score | Elo against 2.8 M (95%) | load average | expansions a move | probe nodes a probed child |',
    '|---:|---|---:|---:|---|---:|---|---|---:|---:|'];
  const base = byCredit.get(START);
  if (base) out.push(`| ${millions(START)} (start) | | | | | | 0 | | ${base.expansionsPerMove.toFixed(0)} | ${base.probeNodesPerChild.toFixed(0)} |`);
  for (const p of points) {
    const s = p.threads === 1 && p.tc === tc ? byCredit.get(p.credit) : null;
    out.push(`| ${millions(p.credit)} | ${p.tc} | ${threadsText(p)} | ${p.games} | +${p.w} =${p.d} −${p.l} | ${(100 * p.score).toFixed(1)}% |`
      + ` ${estimateText({ diff: p.elo, lo: p.lo, hi: p.hi })} | ${p.loadMin.toFixed(0)}–${p.loadMax.toFixed(0)} |`
      + ` ${s ? s.expansionsPerMove.toFixed(0) : ''} | ${s ? s.probeNodesPerChild.toFixed(0) : ''} |`);
  }
  return out.join('\n');
}

// The plot: Elo against the credit (log scale) for each time control and thread count, and the
// expansions a move and probe nodes a child against the credit.
export function plot(record, png) {
  const tmp = mkdtempSync(join(tmpdir(), 'credit-plot-'));
  try {
    const series = [...new Set(record.points.map((p) => `${p.tc} ${threadsText(p)}`))];
    const elo = join(tmp, 'elo.dat');
    const lines = [];
    series.forEach((key, i) => {
      const points = record.points.filter((q) => `${q.tc} ${threadsText(q)}` === key);
      // The starting credit is the 0 of a self-play series; against another count it was not played.
      const self = points.every((q) => q.opponent === undefined || q.opponent === q.threads);
      const rows = [...(self ? [{ credit: START, elo: 0, lo: 0, hi: 0 }] : []), ...points];
      lines.push(`# ${key}`);
      for (const p of rows.sort((a, b) => a.credit - b.credit))
        lines.push(`${p.credit} ${p.elo.toFixed(1)} ${p.lo.toFixed(1)} ${p.hi.toFixed(1)}`);
      if (i < series.length - 1) lines.push('', '');
    });
    writeFileSync(elo, `${lines.join('\n')}\n`);
    const width = join(tmp, 'width.dat');
    writeFileSync(width, `${(record.stats?.rows ?? []).map((r) => `${r.credit} ${r.expansionsPerMove} ${r.probeNodesPerChild}`).join('\n')}\n`);
    const titles = series.map((k) => {
      const [tc, ...threads] = k.split(' ');
      return `${tc}, Threads ${threads.join(' ')}`;
    });
    const vars = [`out='${png}'`, `elo='${elo}'`, `width='${width}'`, `nseries=${series.length}`,
      `titles='${titles.join('|')}'`, `haswidth=${record.stats ? 1 : 0}`, `stats_text='${record.stats ? `first move of a ${statsTc(record.stats)} game, mean of ${record.stats.positions} openings` : ''}'`];
    execFileSync('gnuplot', ['-e', vars.join('; '), join(HERE, 'credit.gp')], { stdio: ['ignore', 'inherit', 'inherit'] });
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

function main() {
  const args = process.argv.slice(2);
  const opt = (name) => {
    const i = args.indexOf(name);
    return i >= 0 ? args.splice(i, 2)[1] : null;
  };
  const replot = opt('--replot'), statsPath = opt('--stats'), jsonOut = opt('--json'), png = opt('--png');
  let record;
  if (replot) {
    record = JSON.parse(readFileSync(replot, 'utf8'));
  } else {
    if (args.length !== 1) {
      console.error('usage: node credit_table.mjs DIR [--stats STATS.json] [--json OUT.json] [--png OUT.png]');
      process.exit(2);
    }
    record = { points: readSweep(args[0]).map(({ loads, ...p }) => p), stats: statsPath ? JSON.parse(readFileSync(statsPath, 'utf8')) : null };
  }
  console.log(tableText(record.points, record.stats));
  if (jsonOut) writeFileSync(jsonOut, `${JSON.stringify(record, null, 1)}\n`);
  if (png) plot(record, png);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
