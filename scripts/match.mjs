#!/usr/bin/env node
// Plays games between UCI engines with chess.js as the judge of the rules (chessops in Chess960). The first engine
// named plays every other one (two engines make a match, more make a gauntlet), with colours
// alternating and each opening played once from each side. The script keeps the clocks itself
// in wall time, adjudicates checkmate, stalemate, threefold repetition, the 50-move rule and
// insufficient material, flags illegal moves, crashes and time losses, writes the games as PGN
// and prints the score.
//
//   node match.mjs --engine quorvane=../build/release/quorvane \
//     --engine "sf1350=/usr/games/stockfish" --option sf1350:UCI_LimitStrength=true \
//     --option sf1350:UCI_Elo=1350 --tc 10+0.1 --games 20 --concurrency 8 --pgn match.pgn
//
// --ponder NAME lets that engine think on the opponent's time (its Ponder option on, "go ponder"
// after each of its moves, "ponderhit" or "stop" when the opponent has moved). --nodes N makes
// every search a "go nodes N" without a clock, for results that do not depend on the machine.
//
// Exit status: 0 when no game had a fault, 1 when some engine moved illegally, crashed or lost
// on time, 2 on a usage error or an engine that cannot be started (then no game is played).
import { writeFileSync } from 'node:fs';
import {
  START_FEN, StartError, chess960Openings, faultsByEngine, gauntletJobs, parseEngine, parseOption, parseTc,
  playAll, readOpenings, setChess960, startProblems, tally, tcText, toPgn,
} from './matchlib.mjs';
import { eloEstimate, estimateText } from './elo.mjs';

// Short openings in coordinate moves; each is played twice, once with either colour.
const OPENINGS = [
  'e2e4 e7e5 g1f3 b8c6', 'd2d4 d7d5 c2c4 e7e6', 'e2e4 c7c5 g1f3 d7d6', 'c2c4 e7e5 b1c3 g8f6',
  'e2e4 e7e6 d2d4 d7d5', 'e2e4 c7c6 d2d4 d7d5', 'd2d4 g8f6 c2c4 g7g6', 'g1f3 d7d5 g2g3 g8f6',
  'e2e4 d7d5 e4d5 d8d5', 'd2d4 d7d5 g1f3 g8f6', 'e2e4 e7e5 f1c4 g8f6', 'd2d4 f7f5 g2g3 g8f6',
  'e2e4 g7g6 d2d4 f8g7', 'c2c4 c7c5 g1f3 b8c6', 'e2e4 e7e5 g1f3 g8f6', 'b1c3 d7d5 e2e4 d5e4',
].map((line) => ({ fen: START_FEN, moves: line.split(' ') }));

const USAGE = `usage: node match.mjs --engine NAME=COMMAND [--engine NAME=COMMAND ...]
  [--option NAME:OPTION=VALUE ...] [--tc SECONDS+INCREMENT] [--nodes N] [--ponder NAME ...]
  [--games N] [--concurrency N] [--pgn FILE] [--openings FILE] [--maxmoves N] [--chess960]
The first engine plays N games against each other engine. An openings file holds one opening a
line: FEN or EPD text, or coordinate moves from the start position. --chess960 plays Chess960
(every engine gets UCI_Chess960, chessops judges) from the start positions of
tests/data/chess960.fen unless --openings names others.`;

function usage(message) {
  console.error(`match: ${message}\n${USAGE}`);
  process.exit(2);
}

function parseArgs(argv) {
  if (argv.includes('--help') || argv.includes('-h')) {
    console.log(USAGE);
    process.exit(0);
  }
  const cfg = { engines: [], tc: { base: 10000, inc: 100 }, games: 20, concurrency: 4, pgn: 'match.pgn',
    openings: OPENINGS, maxMoves: 600 };
  const options = [];
  const ponderers = [];
  let openingsGiven = false;
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i];
    if (key === '--chess960') {
      cfg.chess960 = true;
      continue;
    }
    const value = argv[i + 1];
    if (value === undefined) usage(`${key} needs a value`);
    i++;
    if (key === '--engine') {
      const e = parseEngine(value);
      if (!e) usage(`engine "${value}" is not NAME=COMMAND`);
      cfg.engines.push(e);
    } else if (key === '--option') {
      const o = parseOption(value);
      if (!o) usage(`option "${value}" is not NAME:OPTION=VALUE`);
      options.push(o);
    } else if (key === '--tc') {
      cfg.tc = parseTc(value);
      if (!cfg.tc) usage(`time control "${value}" is not SECONDS+INCREMENT`);
    } else if (key === '--nodes') {
      cfg.nodes = /^\d+$/.test(value) ? Number(value) : NaN;
      if (!(cfg.nodes > 0)) usage(`nodes "${value}" is not a positive number`);
    } else if (key === '--ponder') {
      ponderers.push(value);
    } else if (key === '--games') {
      cfg.games = Number.parseInt(value, 10);
    } else if (key === '--concurrency') {
      cfg.concurrency = Number.parseInt(value, 10);
    } else if (key === '--pgn') {
      cfg.pgn = value;
    } else if (key === '--maxmoves') {
      cfg.maxMoves = Number.parseInt(value, 10);
    } else if (key === '--openings') {
      openingsGiven = true;
      try {
        cfg.openings = readOpenings(value);
      } catch (e) {
        usage(e.message);
      }
    } else {
      usage(`unknown argument ${key}`);
    }
  }
  if (cfg.engines.length < 2) usage('name at least two engines');
  if (cfg.chess960) {
    if (!openingsGiven) cfg.openings = chess960Openings();
    setChess960(cfg.engines);
  }
  if (!(cfg.games > 0) || !(cfg.concurrency > 0) || !(cfg.maxMoves > 0)) usage('games, concurrency and maxmoves must be positive');
  for (const o of options) {
    const e = cfg.engines.find((x) => x.name === o.engine);
    if (!e) usage(`option for unknown engine ${o.engine}`);
    e.options.push(o);
  }
  for (const name of ponderers) {
    const e = cfg.engines.find((x) => x.name === name);
    if (!e) usage(`--ponder for unknown engine ${name}`);
    e.ponder = true;
  }
  return cfg;
}

async function main() {
  const cfg = parseArgs(process.argv.slice(2));
  const problems = await startProblems(cfg.engines);
  if (problems.length) {
    for (const p of problems) console.error(`match: ${p}`);
    process.exit(2);
  }
  const [hero, ...opponents] = cfg.engines;
  const jobs = gauntletJobs(hero, opponents, cfg.openings, cfg.games);
  const results = await playAll(jobs, cfg, cfg.concurrency, (g) => {
    console.log(`game ${g.round}: ${g.white.name} - ${g.black.name} ${g.verdict.result}`
      + ` (${g.verdict.reason}, ${g.moves.length} plies)`);
  });

  writeFileSync(cfg.pgn, results.map((g) => toPgn(g, cfg)).join('\n\n') + '\n');
  const faults = faultsByEngine(results);
  console.log(`\n${results.length} games, time control ${tcText(cfg)}, PGN in ${cfg.pgn}`);
  for (const opp of opponents) {
    const { w, d, l } = tally(results.filter((x) => x.opponent === opp), hero);
    const n = w + d + l;
    const points = w + d / 2;
    console.log(`${hero.name} vs ${opp.name}: +${w} =${d} -${l}, ${points}/${n} (${(100 * points / n).toFixed(1)}%),`
      + ` Elo difference (95%) ${estimateText(eloEstimate({ w, d, l }))}`);
  }
  for (const e of cfg.engines) {
    const f = faults[e.name] ?? { illegal: 0, crash: 0, time: 0 };
    console.log(`${e.name}: ${f.illegal} illegal moves, ${f.crash} crashes, ${f.time} time losses`);
  }
  for (const e of cfg.engines.filter((x) => x.ponder)) {
    let ponders = 0, hits = 0;
    for (const g of results) {
      for (const side of ['w', 'b']) {
        if ((side === 'w' ? g.white : g.black) !== e) continue;
        ponders += g.ponders[side];
        hits += g.ponderHits[side];
      }
    }
    console.log(`${e.name}: pondered on ${ponders} replies, ${hits} of them played (${(100 * hits / (ponders || 1)).toFixed(1)}%)`);
  }
  process.exit(Object.keys(faults).length ? 1 : 0);
}

main().catch((e) => {
  console.error(`match: ${e instanceof StartError ? e.message : e.stack ?? e}`);
  process.exit(2);
});
