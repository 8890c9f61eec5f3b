// Checks of the match and gauntlet scripts: the arithmetic, the game scheduling, the command
// lines and the report and plot. node --test (in scripts/, after npm ci; the plot needs gnuplot).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import {
  eloEstimate, eloFromScore, estimateText, expectedScore, performanceEstimate, performanceRating,
  zeroScoreLimit,
} from './elo.mjs';
import { plotInputs } from './gauntlet.mjs';
import {
  CHESS960_POSITIONS, Chess960Game, START_FEN, chess960Openings, gauntletJobs, parseEngine, playUci, readOpenings,
  toPgn,
} from './matchlib.mjs';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const run = (script, args) => spawnSync(process.execPath, [join(HERE, script), ...args], { encoding: 'utf8' });

function withTempDir(body) {
  const dir = mkdtempSync(join(tmpdir(), 'scripts-test-'));
  try {
    return body(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const near = (actual, expected, tolerance = 0.05) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${actual} is not ${expected}`);

test('Elo difference of a score and its interval', () => {
  for (const [p, elo] of [[0.5, 0], [0.75, 190.85], [0.25, -190.85], [0.9, 381.7], [0.64, 99.95]]) {
    near(eloFromScore(p), elo);
    near(expectedScore(elo), p, 1e-4);
  }
  // 10 wins and 10 losses: per-game deviation 0.5, so p = 0.5 ± 1.96 * 0.5 / sqrt(20).
  const even = eloEstimate({ w: 10, d: 0, l: 10 });
  near(even.diff, 0);
  near(even.lo, eloFromScore(0.5 - 1.959964 * 0.5 / Math.sqrt(20)));
  near(even.hi, -even.lo);
  // The same score made of draws has no spread at all; half draws narrow the interval.
  const drawn = eloEstimate({ w: 5, d: 10, l: 5 });
  near(drawn.diff, 0);
  assert.ok(drawn.hi < even.hi && drawn.hi > 0);
  // A lopsided score keeps its interval on the curve: asymmetric around the estimate.
  const good = eloEstimate({ w: 15, d: 2, l: 3 });
  assert.ok(good.lo < good.diff && good.diff < good.hi);
  assert.ok(good.hi - good.diff > good.diff - good.lo);
});

test('A sweep or a blank has one open end at the exact binomial limit', () => {
  near(zeroScoreLimit(20), 0.16843, 1e-4);
  const blank = eloEstimate({ w: 0, d: 0, l: 20 });
  assert.equal(blank.diff, -Infinity);
  assert.equal(blank.lo, -Infinity);
  near(blank.hi, eloFromScore(zeroScoreLimit(20)));
  const sweep = eloEstimate({ w: 20, d: 0, l: 0 });
  assert.equal(sweep.diff, Infinity);
  assert.equal(sweep.hi, Infinity);
  near(sweep.lo, -blank.hi);
});

test('Performance rating over several opponents', () => {
  // One opponent: its rating plus the Elo difference.
  near(performanceRating([{ rating: 1500, n: 20 }], 15), 1500 + eloFromScore(0.75), 0.01);
  // 50% against 1400 and 1600 in equal numbers is 1500 by symmetry, not the mean of the two
  // single-opponent figures when those differ.
  near(performanceRating([{ rating: 1400, n: 10 }, { rating: 1600, n: 10 }], 10), 1500, 0.01);
  const groups = [{ rating: 1350, n: 20 }, { rating: 1700, n: 20 }];
  const r = performanceRating(groups, 23);
  near(groups.reduce((a, g) => a + g.n * expectedScore(r - g.rating), 0), 23, 1e-6);
  assert.equal(performanceRating(groups, 0), -Infinity);
  assert.equal(performanceRating(groups, 40), Infinity);

  const est = performanceEstimate([{ rating: 1350, w: 18, d: 0, l: 2 }, { rating: 1500, w: 12, d: 2, l: 6 },
    { rating: 1700, w: 0, d: 0, l: 20 }]);
  assert.equal(est.n, 60);
  assert.equal(est.points, 31);
  assert.ok(est.lo < est.rating && est.rating < est.hi);
  // Sweeps and blanks show no spread within an opponent; they still leave a real interval.
  const sweeps = performanceEstimate([{ rating: 1350, w: 20, d: 0, l: 0 }, { rating: 1700, w: 0, d: 0, l: 20 }]);
  assert.ok(Number.isFinite(sweeps.rating) && sweeps.hi - sweeps.lo > 100);
});

test('Each opening is played once with either colour, against every opponent', () => {
  const hero = { name: 'q' };
  const opps = [{ name: 'a' }, { name: 'b' }];
  const openings = ['o1', 'o2', 'o3'].map((name) => ({ fen: START_FEN, moves: [], name }));
  const jobs = gauntletJobs(hero, opps, openings, 6);
  assert.equal(jobs.length, 12);
  assert.deepEqual(jobs.map((j) => j.round), Array.from({ length: 12 }, (_, i) => i + 1));
  for (const opp of opps) {
    const mine = jobs.filter((j) => j.opponent === opp);
    for (const o of openings) {
      const pair = mine.filter((j) => j.opening === o);
      assert.deepEqual(pair.map((j) => j.white.name), ['q', opp.name]);
      assert.deepEqual(pair.map((j) => j.black.name), [opp.name, 'q']);
    }
  }
});

test('Engine commands: relative paths from here, names on the PATH as they are', () => {
  assert.deepEqual(parseEngine('q=../build/q -x 1'), { name: 'q', cmd: join(process.cwd(), '../build/q'),
    args: ['-x', '1'], options: [] });
  assert.equal(parseEngine('sf=stockfish').cmd, 'stockfish');
  assert.equal(parseEngine('sf=/usr/games/stockfish').cmd, '/usr/games/stockfish');
  for (const bad of ['=x', 'q=', 'q']) assert.equal(parseEngine(bad), null);
});

test('Opening files: EPD with operations, FEN with counters, moves and comments', () => {
  const dir = mkdtempSync(join(tmpdir(), 'openings-'));
  try {
    const path = join(dir, 'o.epd');
    writeFileSync(path, [
      '# comment',
      'rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 id "Sicilian"; ce 30;',
      'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2',
      '',
      'd2d4 d7d5',
    ].join('\n'));
    const list = readOpenings(path);
    assert.deepEqual(list.map((o) => o.fen), [
      'rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 1',
      'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2',
      START_FEN]);
    assert.equal(list[0].name, 'Sicilian');
    assert.deepEqual(list[2].moves, ['d2d4', 'd7d5']);
    writeFileSync(path, '# nothing\n\n');
    assert.throws(() => readOpenings(path), /no openings/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('The shipped books are legal and balanced', () => {
  // The gauntlet's book, and the calibration's wider one (over a hundred different games).
  for (const [file, least] of [['openings.epd', 10], ['openings_wide.epd', 50]]) {
    const path = new URL(`./${file}`, import.meta.url).pathname;
    const list = readOpenings(path);
    assert.ok(list.length >= least, file);
    assert.equal(new Set(list.map((o) => o.fen)).size, list.length);
    for (const o of list) {
      const chess = new Chess(o.fen);
      assert.ok(chess.moves().length > 0 && !chess.isGameOver(), o.name);
    }
    const values = readFileSync(path, 'utf8').split('\n').filter((l) => l.includes('/') && !l.startsWith('#'))
      .map((l) => Number(/\bce (-?\d+);/.exec(l)?.[1]));
    assert.equal(values.length, list.length);
    for (const ce of values) assert.ok(Math.abs(ce) <= 60, `value ${ce}`);
  }
});

test('Chess960 games: castling as king takes rook, O-O in the PGN, repetition, the start positions', () => {
  const cases = [
    // [FEN, moves, the last move's SAN or null when it is refused]
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', ['e1h1'], 'O-O'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1', ['e1a1', 'e8h8'], 'O-O'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', ['e1g1'], null],  // standard notation
    ['1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb - 0 1', ['g1h1', 'f8g8'], 'O-O'],  // king stays, then swaps
    ['1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb - 0 1', ['g1a1'], 'O-O-O'],
    ['4k3/8/8/8/1b6/8/8/RK5R w HA - 0 1', ['b1h1'], null],  // through the attacked e1
    ['4k3/8/8/8/8/8/8/RK5R w - - 0 1', ['b1h1'], null],  // no right
  ];
  for (const [fen, moves, san] of cases) {
    const game = new Chess960Game(fen);
    const played = moves.map((m) => playUci(game, m));
    assert.equal(played.at(-1)?.san ?? null, san, `${fen} ${moves}`);
  }
  const game = new Chess960Game('bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1');
  for (const m of ['h1g3', 'h8g6', 'g3h1', 'g6h8', 'h1g3', 'h8g6', 'g3h1']) assert.ok(playUci(game, m), m);
  assert.ok(!game.isThreefoldRepetition());
  playUci(game, 'g6h8');
  assert.ok(game.isThreefoldRepetition() && !game.isCheckmate());
  const text = toPgn({ opening: { fen: 'r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1', moves: [] }, moves: ['e1a1', 'e8h8'],
    used: [], round: 1, white: { name: 'w' }, black: { name: 'b' }, verdict: { result: '*', reason: 'x' } },
  { tc: { base: 1000, inc: 0 }, chess960: true });
  assert.match(text, /\[Variant "Chess960"\]/);
  assert.match(text, /1\. O-O-O O-O \*$/);
  const starts = readOpenings(CHESS960_POSITIONS);
  assert.equal(new Set(starts.map((o) => o.fen)).size, 960);
  for (const o of starts) assert.ok(!new Chess960Game(o.fen).isCheckmate(), o.fen);
  assert.equal(new Set(chess960Openings().slice(0, 20).map((o) => o.fen.split('/')[0])).size, 20);
});

test('PGN: move times stay whole comments, move numbers follow them, lines keep to 80 columns', () => {
  const fen = 'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2';
  const moves = ['b8c6', 'f1b5', 'g8f6', 'e1g1', 'f6e4', 'f1e1', 'e4d6', 'f3e5', 'f8e7', 'b5f1', 'c6e5',
    'e1e5', 'e8g8', 'd2d4', 'e7f6', 'e5e1', 'f8e8', 'c2c3', 'e8e1', 'd1e1', 'd6e8', 'c1f4', 'd7d5'];
  const used = moves.map((_, i) => 1234.5678 + i);
  const game = { opening: { fen, moves: [], name: 'Berlin' }, moves, used, round: 7,
    white: { name: 'w' }, black: { name: 'b' }, verdict: { result: '1/2-1/2', reason: 'adjudicated' } };
  const text = toPgn(game, { tc: { base: 10000, inc: 100 } }, 'test');
  const [head, body] = text.split('\n\n');
  assert.match(head, /^\[Event "test"\]\n/);
  assert.match(head, /\[Opening "Berlin"\]/);
  assert.match(head, new RegExp(`\\[FEN "${fen.replace(/[/]/g, '\\/')}"\\]`));
  assert.ok(body.startsWith('2... Nc6 {[%emt 1.235]} 3. Bb5 {[%emt 1.236]} 3... Nf6'), body);
  assert.ok(body.endsWith(' 1/2-1/2'));
  for (const line of body.split('\n')) {
    assert.ok(line.length <= 80, line);
    assert.equal((line.match(/\{/g) ?? []).length, (line.match(/\}/g) ?? []).length, line);
  }
  assert.doesNotMatch(body, /\}\d/);
  const back = new Chess();
  back.loadPgn(text);
  assert.deepEqual(back.history({ verbose: true }).map((m) => m.lan), moves);
  assert.equal(back.getComments().length, moves.length);
});

test('Estimates as text: an interval, or the one bound of a 0% or 100% score', () => {
  assert.equal(estimateText(eloEstimate({ w: 27, d: 1, l: 12 })), '+137 [+32, +274]');
  assert.equal(estimateText(eloEstimate({ w: 12, d: 1, l: 27 })), '−137 [−274, −32]');
  assert.equal(estimateText(eloEstimate({ w: 0, d: 0, l: 40 })), 'below −406');
  assert.equal(estimateText(eloEstimate({ w: 40, d: 0, l: 0 })), 'above +406');
  assert.equal(estimateText(eloEstimate({ w: 1, d: 0, l: 1 })), '0 [−∞, +∞]');
  assert.equal(estimateText(eloEstimate({ w: 2, d: 0, l: 0 }), { base: 1350, plus: false }), 'above 1059');
  assert.equal(estimateText(eloEstimate({ w: 0, d: 0, l: 0 })), 'no games');
});

test('--help prints the usage and nothing else', () => {
  for (const script of ['match.mjs', 'gauntlet.mjs']) {
    for (const args of [['--help'], ['--games', '4', '-h']]) {
      const r = run(script, args);
      assert.equal(r.status, 0, `${script} ${args}: ${r.stderr}`);
      assert.match(r.stdout, new RegExp(`^usage: node ${script}`));
      assert.equal(r.stderr, '');
    }
  }
});

test('An engine that cannot start is named and no game is played or written', () => {
  withTempDir((dir) => {
    const file = join(dir, 'plain.txt');
    writeFileSync(file, 'not a program\n');
    const pgn = join(dir, 'm.pgn');
    const cases = [
      [`x=${join(dir, 'missing')}`, `cannot start x: ${join(dir, 'missing')} does not exist`],
      [`x=${file}`, `cannot start x: ${file} is not an executable file`],
      ['x=/bin/true', 'cannot start x: it exited with status 0 before uciok'],
      ['x=no-such-engine-here', 'cannot start x: no command no-such-engine-here on the PATH'],
    ];
    for (const [engine, message] of cases) {
      const r = run('match.mjs', ['--engine', 'y=/bin/false', '--engine', engine, '--games', '2', '--pgn', pgn]);
      assert.equal(r.status, 2, r.stderr);
      assert.match(r.stderr, /^match: cannot start y: it exited with status 1 before uciok$/m);
      assert.ok(r.stderr.includes(`match: ${message}\n`), r.stderr);
      assert.doesNotMatch(r.stdout + r.stderr, /crash|game 1/);
    }
    const out = (name) => join(dir, name);
    const r = run('gauntlet.mjs', ['--quorvane', out('missing'), '--opponent', `x=${file}`, '--games', '2',
      '--pgn', out('g.pgn'), '--json', out('g.json'), '--report', out('g.md'), '--plot', out('g.png')]);
    assert.equal(r.status, 2, r.stderr);
    assert.deepEqual(r.stderr.trim().split('\n'), [`gauntlet: cannot start quorvane: ${out('missing')} does not exist`,
      `gauntlet: cannot start x: ${file} is not an executable file`]);
    assert.deepEqual(readdirSync(dir).sort(), ['plain.txt']);
  });
});

test('Two-game gauntlets: the report, the console and the plot show bounds, never NaN', () => {
  const game = (round, white, result) => ({ round, white, black: white === 'quorvane' ? 'sf' : 'quorvane',
    opponent: 'sf', result, reason: 'checkmate', fault: null, plies: 40, seconds: 5 });
  const record = (r1, r2) => ({ commit: 'abc', minutes: 0.2, load: 1, date: '2026-01-01', tc: { base: 2000, inc: 50 },
    games: 2, concurrency: 2, hero: 'quorvane', openings: 'scripts/openings.epd', pgn: 'g.pgn',
    opponents: [{ name: 'sf', rating: 1350 }], results: [game(1, 'quorvane', r1), game(2, 'sf', r2)] });
  withTempDir((dir) => {
    // An even score, a sweep, a blank and one with a draw.
    for (const [r1, r2, row] of [['1-0', '1-0', '0 [−∞, +∞] | 1350 [−∞, +∞]'], ['1-0', '0-1', 'above −291 | above 1059'],
      ['0-1', '1-0', 'below +291 | below 1641'], ['1/2-1/2', '0-1', ' [']]) {
      const rec = record(r1, r2);
      const inputs = plotInputs(rec);
      for (const [name, value] of Object.entries(inputs.vars)) {
        assert.ok(typeof value === 'string' ? !/nan|\?/i.test(value) : Number.isFinite(value), `${name}=${value}`);
      }
      for (const line of inputs.perf.split('\n')) {
        assert.ok(line.split(' ').slice(0, 5).every((x) => Number.isFinite(Number(x))), line);
      }
      const json = join(dir, 'g.json');
      writeFileSync(json, JSON.stringify(rec));
      const r = run('gauntlet.mjs', ['--replot', json, '--report', join(dir, 'g.md'), '--plot', join(dir, 'g.png')]);
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.stderr, '', 'gnuplot is silent');
      const report = readFileSync(join(dir, 'g.md'), 'utf8');
      assert.ok(report.includes(row), report);
      assert.doesNotMatch(report + r.stdout, /nan|\?/i);
      assert.ok(existsSync(join(dir, 'g.png')));
    }
  });
});

test('A pondering engine gets go ponder on its expected reply, then ponderhit or stop; --nodes plays go nodes', () => {
  withTempDir((dir) => {
    const fake = (name, pick = 'first') => `${name}=${process.execPath} ${join(HERE, 'fake_engine.mjs')} ${join(dir, name)} ${pick}`;
    const r = run('match.mjs', ['--engine', fake('p'), '--engine', fake('hit'), '--engine', fake('miss', 'last'),
      '--ponder', 'p', '--games', '2', '--maxmoves', '6', '--concurrency', '1', '--pgn', join(dir, 'm.pgn')]);
    assert.equal(r.status, 0, r.stdout + r.stderr);
    // Four engine moves a side after the four-ply opening. "hit" plays the reply that p expects
    // (the first legal one), "miss" never does; p's ponder after the last move of a game that
    // it plays as White is cut off by the end of the game.
    assert.match(r.stdout, /^p: pondered on 12 replies, 6 of them played \(50\.0%\)$/m);
    const log = readFileSync(join(dir, 'p'), 'utf8').split('\n');
    assert.equal(log.filter((l) => l === 'setoption name Ponder value true').length, 4);
    const ponders = log.flatMap((l, i) => (l.startsWith('go ponder wtime ') ? [i] : []));
    assert.equal(ponders.length, 14);
    for (const i of ponders) {
      assert.match(log[i - 1], /^position startpos moves( [a-h][1-8][a-h][1-8])+$/);
      const next = log[i + 1];
      if (next === 'stop') assert.match(log[i + 3], /^go wtime /, log.slice(i, i + 4).join('\n'));
      else if (next !== 'quit') assert.equal(next, 'ponderhit');
    }
    assert.equal(log.filter((l) => l === 'ponderhit').length, 6);
    assert.equal(readFileSync(join(dir, 'hit'), 'utf8').includes('ponder'), false);

    const n = run('match.mjs', ['--engine', fake('a'), '--engine', fake('b'), '--nodes', '5000', '--games', '2',
      '--maxmoves', '3', '--pgn', join(dir, 'n.pgn')]);
    assert.equal(n.status, 0, n.stdout + n.stderr);
    assert.match(n.stdout, /time control nodes 5000/);
    const gos = readFileSync(join(dir, 'a'), 'utf8').split('\n').filter((l) => l.startsWith('go'));
    assert.deepEqual([...new Set(gos)], ['go nodes 5000']);
    assert.match(readFileSync(join(dir, 'n.pgn'), 'utf8'), /\[TimeControl "-"\]/);
    assert.equal(run('match.mjs', ['--engine', fake('a'), '--engine', fake('b'), '--nodes', '0']).status, 2);
  });
});
