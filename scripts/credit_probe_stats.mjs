#!/usr/bin/env node
// Depth against width at several probe credits: for each credit and each opening of the
// gauntlet's file, one search on the clock of a 10+0.1 game's first move, then the tree dump
// ("debug dumptree json"), from which it counts the expansions (expanded nodes) and the mean
// probe nodes a probed child got. Prints a Markdown table and, with --json FILE, writes the
// figures for credit_table.mjs.
//
//   node credit_probe_stats.mjs ENGINE [--credits 2800000,28000000] [--go "wtime 10000 ..."]
//     [--positions N] [--json FILE]
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readOpenings } from './matchlib.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

// Runs one search in a fresh engine process inside `dir`; resolves to the tree.json it wrote.
function search(engine, dir, credit, fen, go) {
  return new Promise((done, fail) => {
    const p = spawn(engine, [], { cwd: dir, stdio: ['pipe', 'pipe', 'inherit'] });
    let buffer = '';
    p.on('error', fail);
    p.stdout.on('data', (chunk) => {
      buffer += chunk;
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, nl).trim();
        buffer = buffer.slice(nl + 1);
        // The end of input lets the dump finish before the engine leaves ("quit" would not).
        if (line.startsWith('bestmove')) p.stdin.end('debug dumptree json\n');
      }
    });
    p.on('close', () => {
      try {
        done(JSON.parse(readFileSync(join(dir, 'tree.json'), 'utf8')));
      } catch (e) {
        fail(e);
      }
    });
    p.stdin.write(`setoption name credit_nps value ${credit}\nposition fen ${fen}\ngo ${go}\n`);
  });
}

// Expansions and the probe nodes of every probed node below the root.
function treeFigures(tree) {
  let expansions = 0, probed = 0, probeNodes = 0;
  const stack = [tree.root];
  while (stack.length) {
    const n = stack.pop();
    if (n.expanded) expansions++;
    if (n !== tree.root && n.probeNodes > 0) {
      probed++;
      probeNodes += n.probeNodes;
    }
    for (const c of n.children ?? []) stack.push(c);
  }
  return { expansions, probed, probeNodes };
}

async function main() {
  const args = process.argv.slice(2);
  const opt = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? args.splice(i, 2)[1] : fallback;
  };
  const credits = opt('--credits', '2800000,4000000,11000000,28000000,56000000,112000000').split(',').map(Number);
  const go = opt('--go', 'wtime 10000 btime 10000 winc 100 binc 100');
  const count = Number(opt('--positions', '12'));
  const jsonOut = opt('--json', null);
  if (args.length !== 1) {
    console.error('usage: node credit_probe_stats.mjs ENGINE [--credits A,B,...] [--go TEXT] [--positions N] [--json FILE]');
    process.exit(2);
  }
  const engine = resolve(args[0]);
  const openings = readOpenings(join(HERE, 'openings.epd')).slice(0, count);
  const dir = mkdtempSync(join(tmpdir(), 'credit-stats-'));
  const rows = [];
  try {
    for (const credit of credits) {
      const sum = { expansions: 0, probed: 0, probeNodes: 0 };
      for (const o of openings) {
        const f = treeFigures(await search(engine, dir, credit, o.fen, go));
        sum.expansions += f.expansions;
        sum.probed += f.probed;
        sum.probeNodes += f.probeNodes;
      }
      const n = openings.length;
      rows.push({ credit, positions: n, expansionsPerMove: sum.expansions / n,
        probeNodesPerChild: sum.probed ? sum.probeNodes / sum.probed : 0, probeNodesPerMove: sum.probeNodes / n });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  console.log(`go ${go}, ${openings.length} positions, Threads 1\n`);
  console.log('| credit_nps | expansions per move | probe nodes per probed child | probe nodes per move |\n|---:|---:|---:|---:|');
  for (const r of rows)
    console.log(`| ${r.credit} | ${r.expansionsPerMove.toFixed(0)} | ${r.probeNodesPerChild.toFixed(0)} | ${r.probeNodesPerMove.toFixed(0)} |`);
  if (jsonOut) writeFileSync(jsonOut, JSON.stringify({ go, positions: openings.length, rows }, null, 1) + '\n');
}

main().catch((e) => {
  console.error(`credit_probe_stats: ${e.stack ?? e}`);
  process.exit(1);
});
