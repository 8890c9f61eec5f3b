// The engine driven by node-uci, a UCI client library from the npm registry (installed in
// scripts/ by npm ci): a game move on a clock, and analysis with goInfinite() and stop(), which
// waits for the one bestmove that the stop brings, also when the search had ended its work long
// before. node --test with the engine binary in QUORVANE_ENGINE.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(new URL('../../scripts/package.json', import.meta.url));
const { Engine } = require('node-uci');
const { Chess } = require('chess.js');

const BINARY = process.env.QUORVANE_ENGINE;
const MATE_IN_ONE = '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1';

// The promise's value, or a failure naming what did not come within ms milliseconds.
function within(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not come within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves once the condition holds (it is polled), or fails after ms milliseconds.
async function until(condition, ms, what) {
  const deadline = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`${what} did not come within ${ms} ms`);
    await sleep(20);
  }
}

// The engine, initialised, with a count of the bestmove lines that it writes.
async function start() {
  const engine = new Engine(BINARY);
  await within(engine.init(), 10000, 'uciok');
  engine.bestmoves = [];
  let pending = '';
  engine.proc.stdout.on('data', (chunk) => {
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const l of lines) if (l.startsWith('bestmove')) engine.bestmoves.push(l.trim());
  });
  await within(engine.isready(), 10000, 'readyok');
  return engine;
}

// Starts an infinite search; the data events it brings are collected.
function analyse(engine) {
  const events = [];
  engine.goInfinite().on('data', (d) => events.push(d));
  return events;
}

function assertLegal(fen, moves, best) {
  const chess = new Chess(fen);
  for (const m of moves) chess.move(m);
  assert.ok(chess.moves({ verbose: true }).some((m) => m.lan === best), `illegal bestmove ${best}`);
}

test('A game move on a clock', async () => {
  const engine = await start();
  try {
    await engine.ucinewgame();
    await engine.position('startpos', ['e2e4', 'e7e5']);
    const result = await within(engine.go({ wtime: 20000, btime: 20000, winc: 100, binc: 100 }), 30000, 'bestmove');
    assert.ok(result.info.some((i) => i.score && i.pv), 'the search shows its thinking');
    assertLegal(new Chess().fen(), ['e2e4', 'e7e5'], result.bestmove);
    assert.deepEqual(engine.bestmoves, [`bestmove ${result.bestmove}`]);
  } finally {
    await within(engine.quit(), 10000, 'exit');
  }
});

test('Analysis of two positions in a row: each search answers its stop alone', async () => {
  const engine = await start();
  try {
    for (const moves of [[], ['e2e4']]) {
      await engine.position('startpos', moves);
      const events = analyse(engine);
      await until(() => events.some((e) => e.pv), 30000, 'an info line with a pv');
      await sleep(500);
      assert.ok(!events.some((e) => typeof e === 'string' || e.bestmove), 'no bestmove before stop');
      const { bestmove } = await within(engine.stop(), 10000, 'bestmove after stop');
      assertLegal(new Chess().fen(), moves, bestmove);
    }
    await engine.isready();
    assert.equal(engine.bestmoves.length, 2, engine.bestmoves.join(', '));
  } finally {
    await within(engine.quit(), 10000, 'exit');
  }
});

test('Analysis of a mate in one: the bestmove comes with the stop, after the search has ended', async () => {
  const engine = await start();
  try {
    await engine.position(MATE_IN_ONE);
    const events = analyse(engine);
    // The mate at the root ends the search's work; the engine then waits for stop. A starved
    // machine only makes the line come later.
    await until(() => events.some((e) => e.score?.unit === 'mate' && e.score.value === 1), 120000, 'the mate');
    await within(engine.isready(), 30000, 'readyok while waiting for stop');
    assert.deepEqual(engine.bestmoves, [], 'no bestmove before stop');
    const { bestmove } = await within(engine.stop(), 10000, 'bestmove after stop');
    assert.equal(bestmove, 'a1a8');
    await engine.isready();
    assert.deepEqual(engine.bestmoves, ['bestmove a1a8']);
  } finally {
    await within(engine.quit(), 10000, 'exit');
  }
});

test('Analysis with MultiPV 3: node-uci reads a line for each of three root moves, the first the bestmove', async () => {
  const engine = await start();
  try {
    await engine.setoption('MultiPV', '3');
    await engine.position('startpos', ['e2e4']);
    const events = analyse(engine);
    await until(() => events.some((e) => e.multipv === 3 && e.pv), 60000, 'an info line with multipv 3');
    const { bestmove, info } = await within(engine.stop(), 10000, 'bestmove after stop');
    // The last report: the last three lines, multipv 1, 2 and 3, each its own root move.
    const lines = info.filter((i) => i.multipv && i.pv);
    const last = lines.slice(-3);
    assert.deepEqual(last.map((i) => i.multipv), [1, 2, 3]);
    const moves = last.map((i) => i.pv.split(' ')[0]);
    assert.equal(new Set(moves).size, 3, moves.join(' '));
    assert.equal(moves[0], bestmove);
    for (const m of moves) assertLegal(new Chess().fen(), ['e2e4'], m);
  } finally {
    await within(engine.quit(), 10000, 'exit');
  }
});
