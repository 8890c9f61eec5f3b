#!/usr/bin/env node
// Plays basic endings from random positions: the engine named first on the side that the tables
// give the result to, the second engine (Stockfish, say) on the other. The positions come from
// a seeded generator and are classified by the first engine's "debug tb" with Gaviota tables:
// KQK and KRK positions the strong side wins, KPK positions either won for the pawn's side (the
// engine plays the pawn) or drawn (the engine defends with the lone king). The games run under
// the rules of match.mjs (chess.js adjudicates the fifty-move rule, clocks in wall time).
//
//   node endings.mjs --engine quorvane=../build/release/quorvane --engine sf=/usr/games/stockfish \
//     --option quorvane:GaviotaTbPath=/usr/share/gaviotatb/gtb4 --ending KRK --count 20 \
//     --tc 10+0.1 --concurrency 4 --pgn krk.pgn [--classify-tables /usr/share/gaviotatb/gtb4]
//
// Without a GaviotaTbPath option for the engine (the baseline) the positions are still
// classified with --classify-tables. Exit status 1 when a game had a fault, 2 on a usage error.
import { writeFileSync } from 'node:fs';
import { Chess } from 'chess.js';
import { Engine, faultsByEngine, parseEngine, parseOption, parseTc, playAll, tcText, toPgn } from './matchlib.mjs';

const USAGE = `usage: node endings.mjs --engine NAME=COMMAND --engine NAME=COMMAND [--option NAME:OPTION=VALUE ...]
  --ending KQK|KRK|KPK [--count N] [--seed N] [--tc SECONDS+INCREMENT] [--concurrency N] [--pgn FILE]
  [--classify-tables DIR]`;

if (process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log(USAGE);
  process.exit(0);
}

function usage(message) {
  console.error(`endings: ${message}\n${USAGE}`);
  process.exit(2);
}

function parseArgs(argv) {
  const cfg = { engines: [], ending: null, count: 20, seed: 1, tc: { base: 10000, inc: 100 }, concurrency: 4,
    pgn: 'endings.pgn', tables: '/usr/share/gaviotatb/gtb4', maxMoves: 600 };
  const options = [];
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) usage(`${key} needs a value`);
    if (key === '--engine') cfg.engines.push(parseEngine(value) ?? usage(`engine "${value}" is not NAME=COMMAND`));
    else if (key === '--option') options.push(parseOption(value) ?? usage(`option "${value}" is not NAME:OPTION=VALUE`));
    else if (key === '--ending') cfg.ending = value.toUpperCase();
    else if (key === '--count') cfg.count = Number.parseInt(value, 10);
    else if (key === '--seed') cfg.seed = Number.parseInt(value, 10);
    else if (key === '--tc') cfg.tc = parseTc(value) ?? usage(`time control "${value}" is not SECONDS+INCREMENT`);
    else if (key === '--concurrency') cfg.concurrency = Number.parseInt(value, 10);
    else if (key === '--pgn') cfg.pgn = value;
    else if (key === '--classify-tables') cfg.tables = value;
    else usage(`unknown argument ${key}`);
  }
  if (cfg.engines.length !== 2) usage('name two engines');
  if (!['KQK', 'KRK', 'KPK'].includes(cfg.ending)) usage('--ending is KQK, KRK or KPK');
  if (!(cfg.count > 0) || !(cfg.concurrency > 0)) usage('count and concurrency must be positive');
  for (const o of options) {
    const e = cfg.engines.find((x) => x.name === o.engine) ?? usage(`option for unknown engine ${o.engine}`);
    e.options.push(o);
  }
  return cfg;
}

// A small seeded generator (mulberry32), so that a series can be played again.
function generator(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const SQUARES = Array.from({ length: 64 }, (_, i) => 'abcdefgh'[i % 8] + (1 + Math.floor(i / 8)));

// A random legal position of the ending: the strong side's king and piece, the other king; the
// side to move at random for KPK, the strong side for KQK and KRK. Null when the draw is not legal.
function randomPosition(ending, random) {
  const strong = random() < 0.5 ? 'w' : 'b';
  const weak = strong === 'w' ? 'b' : 'w';
  const piece = { KQK: 'q', KRK: 'r', KPK: 'p' }[ending];
  const chess = new Chess();
  chess.clear();
  const taken = new Set();
  const place = (type, color) => {
    const rankOk = (s) => type !== 'p' || (s[1] !== '1' && s[1] !== '8');
    for (;;) {
      const s = SQUARES[Math.floor(random() * 64)];
      if (!taken.has(s) && rankOk(s)) {
        taken.add(s);
        chess.put({ type, color }, s);
        return;
      }
    }
  };
  place('k', strong);
  place(piece, strong);
  place('k', weak);
  const toMove = ending === 'KPK' && random() < 0.5 ? weak : strong;
  const fen = chess.fen().split(' ');
  fen[1] = toMove;
  fen[3] = '-';
  const text = fen.join(' ');
  try {
    const c = new Chess(text);
    // The side not to move may not be in check; no game without a move either.
    const flipped = text.replace(` ${toMove} `, ` ${toMove === 'w' ? 'b' : 'w'} `);
    if (new Chess(flipped).inCheck() || c.moves().length === 0) return null;
    return { fen: text, strong, toMove };
  } catch {
    return null;
  }
}

async function main() {
  const cfg = parseArgs(process.argv.slice(2));
  const [hero, opponent] = cfg.engines;
  // The classifier: the engine's own table probe.
  const judge = new Engine({ name: 'judge', cmd: hero.cmd, args: hero.args,
    options: [{ name: 'GaviotaTbPath', value: cfg.tables }] });
  await judge.init();
  const random = generator(cfg.seed);
  const jobs = [];
  const kinds = [];
  while (jobs.length < cfg.count) {
    const p = randomPosition(cfg.ending, random);
    if (!p) continue;
    judge.send(`position fen ${p.fen}`);
    judge.send('debug tb');
    const line = await judge.waitFor((l) => l.startsWith('info string tb:'), 10000);
    const m = /tb: (win|draw|loss)/.exec(line);
    if (!m) throw new Error(`no table result for ${p.fen}: ${line}`);
    const strongWins = (m[1] === 'win') === (p.toMove === p.strong) && m[1] !== 'draw';
    let heroSide;
    if (cfg.ending === 'KPK') heroSide = strongWins ? p.strong : (p.strong === 'w' ? 'b' : 'w');
    else if (strongWins) heroSide = p.strong;
    else continue;  // a queen or rook lost at once: not the ending asked for
    kinds.push(strongWins ? 'win' : 'draw');
    jobs.push({ round: jobs.length + 1, opening: { fen: p.fen, moves: [] }, opponent,
      white: heroSide === 'w' ? hero : opponent, black: heroSide === 'b' ? hero : opponent });
  }
  await judge.close();

  const results = await playAll(jobs, cfg, cfg.concurrency, (g, i) => {
    console.log(`game ${g.round} (${kinds[i]}): ${g.white.name} - ${g.black.name} ${g.verdict.result}`
      + ` (${g.verdict.reason}, ${g.moves.length} plies) ${g.opening.fen}`);
  });
  writeFileSync(cfg.pgn, results.map((g) => toPgn(g, cfg, `Quorvane ${cfg.ending} endings`)).join('\n\n') + '\n');
  const score = (kind) => {
    const games = results.filter((_, i) => kinds[i] === kind);
    let w = 0, d = 0, l = 0, fifty = 0;
    for (const g of games) {
      const r = g.verdict.result;
      if (r === '1/2-1/2') {
        d++;
        if (/fifty/.test(g.verdict.reason)) fifty++;
      } else if ((r === '1-0') === (g.white === hero)) w++;
      else l++;
    }
    return { n: games.length, w, d, l, fifty };
  };
  console.log(`\n${results.length} ${cfg.ending} games, time control ${tcText(cfg)}, seed ${cfg.seed}, PGN in ${cfg.pgn}`);
  const wins = score('win');
  console.log(`table wins (${hero.name} to win): ${wins.n}: won ${wins.w}, drawn ${wins.d}`
    + ` (${wins.fifty} by the fifty-move rule), lost ${wins.l}`);
  const draws = score('draw');
  if (draws.n) console.log(`table draws (${hero.name} defending): ${draws.n}: held ${draws.d + draws.w}, lost ${draws.l}`);
  const faults = faultsByEngine(results);
  for (const e of cfg.engines) {
    const f = faults[e.name] ?? { illegal: 0, crash: 0, time: 0 };
    console.log(`${e.name}: ${f.illegal} illegal moves, ${f.crash} crashes, ${f.time} time losses`);
  }
  process.exit(Object.keys(faults).length ? 1 : 0);
}

main().catch((e) => {
  console.error(`endings: ${e.stack ?? e}`);
  process.exit(2);
});
