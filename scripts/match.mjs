#!/usr/bin/env node
// Plays games between UCI engines with chess.js as the judge of the rules. The first engine
// named plays every other one (two engines make a match, more make a gauntlet), with colours
// alternating and each opening played once from each side. The script keeps the clocks itself
// in wall time, adjudicates checkmate, stalemate, threefold repetition, the 50-move rule and
// insufficient material, flags illegal moves, crashes and time losses, writes the games as PGN
// and prints the score.
//
//   node match.mjs --engine quorvane=../build/release/quorvane \
//     --engine "sf1320=/usr/games/stockfish" --option sf1320:UCI_LimitStrength=true \
//     --option sf1320:UCI_Elo=1320 --tc 10+0.1 --games 20 --concurrency 8 --pgn match.pgn
//
// Exit status: 0 when no game had a fault, 1 when some engine moved illegally, crashed or lost
// on time, 2 on a usage error.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { Chess } from 'chess.js';

const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// Short openings in coordinate moves; each is played twice, once with either colour.
const OPENINGS = [
  'e2e4 e7e5 g1f3 b8c6', 'd2d4 d7d5 c2c4 e7e6', 'e2e4 c7c5 g1f3 d7d6', 'c2c4 e7e5 b1c3 g8f6',
  'e2e4 e7e6 d2d4 d7d5', 'e2e4 c7c6 d2d4 d7d5', 'd2d4 g8f6 c2c4 g7g6', 'g1f3 d7d5 g2g3 g8f6',
  'e2e4 d7d5 e4d5 d8d5', 'd2d4 d7d5 g1f3 g8f6', 'e2e4 e7e5 f1c4 g8f6', 'd2d4 f7f5 g2g3 g8f6',
  'e2e4 g7g6 d2d4 f8g7', 'c2c4 c7c5 g1f3 b8c6', 'e2e4 e7e5 g1f3 g8f6', 'b1c3 d7d5 e2e4 d5e4',
].map((line) => ({ fen: START_FEN, moves: line.split(' ') }));

function usage(message) {
  if (message) console.error(`match: ${message}`);
  console.error(`usage: node match.mjs --engine NAME=COMMAND [--engine NAME=COMMAND ...]
  [--option NAME:OPTION=VALUE ...] [--tc SECONDS+INCREMENT] [--games N] [--concurrency N]
  [--pgn FILE] [--openings FILE] [--maxmoves N]
The first engine plays N games against each other engine. An openings file holds one opening a
line: FEN text, or coordinate moves from the start position.`);
  process.exit(2);
}

function parseArgs(argv) {
  const cfg = { engines: [], tc: { base: 10000, inc: 100 }, games: 20, concurrency: 4, pgn: 'match.pgn',
    openings: OPENINGS, maxMoves: 600 };
  const options = [];
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i];
    const value = argv[i + 1];
    if (value === undefined) usage(`${key} needs a value`);
    i++;
    if (key === '--engine') {
      const eq = value.indexOf('=');
      if (eq <= 0) usage(`engine "${value}" is not NAME=COMMAND`);
      const words = value.slice(eq + 1).trim().split(/\s+/);
      cfg.engines.push({ name: value.slice(0, eq), cmd: words[0], args: words.slice(1), options: [] });
    } else if (key === '--option') {
      const m = /^([^:]+):([^=]+)=(.*)$/.exec(value);
      if (!m) usage(`option "${value}" is not NAME:OPTION=VALUE`);
      options.push({ engine: m[1], name: m[2], value: m[3] });
    } else if (key === '--tc') {
      const m = /^(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/.exec(value);
      if (!m) usage(`time control "${value}" is not SECONDS+INCREMENT`);
      cfg.tc = { base: Math.round(Number(m[1]) * 1000), inc: Math.round(Number(m[2] ?? 0) * 1000) };
    } else if (key === '--games') {
      cfg.games = Number.parseInt(value, 10);
    } else if (key === '--concurrency') {
      cfg.concurrency = Number.parseInt(value, 10);
    } else if (key === '--pgn') {
      cfg.pgn = value;
    } else if (key === '--maxmoves') {
      cfg.maxMoves = Number.parseInt(value, 10);
    } else if (key === '--openings') {
      cfg.openings = readOpenings(value);
    } else {
      usage(`unknown argument ${key}`);
    }
  }
  if (cfg.engines.length < 2) usage('name at least two engines');
  if (!(cfg.games > 0) || !(cfg.concurrency > 0) || !(cfg.maxMoves > 0)) usage('games, concurrency and maxmoves must be positive');
  for (const o of options) {
    const e = cfg.engines.find((x) => x.name === o.engine);
    if (!e) usage(`option for unknown engine ${o.engine}`);
    e.options.push(o);
  }
  return cfg;
}

// One opening a line: a FEN (4 to 6 fields; missing counters are added) or coordinate moves.
function readOpenings(path) {
  const list = [];
  for (const raw of readFileSync(path, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    if (line.includes('/')) {
      const f = line.split(/\s+/).slice(0, 6);
      const fields = f.length >= 6 && /^\d+$/.test(f[4]) ? f : [...f.slice(0, 4), '0', '1'];
      list.push({ fen: fields.join(' '), moves: [] });
    } else {
      list.push({ fen: START_FEN, moves: line.split(/\s+/) });
    }
  }
  if (list.length === 0) usage(`no openings in ${path}`);
  return list;
}

// A UCI engine in a child process, in a scratch directory of its own (engines may write logs).
class Engine {
  constructor(spec) {
    this.spec = spec;
    this.dir = mkdtempSync(join(tmpdir(), 'match-'));
    this.proc = spawn(spec.cmd, spec.args, { cwd: this.dir, stdio: ['pipe', 'pipe', 'ignore'] });
    this.exited = false;
    this.waiter = null;
    this.pending = '';
    this.proc.on('error', () => this.onExit());
    this.proc.on('exit', () => this.onExit());
    this.proc.stdin.on('error', () => {});
    this.proc.stdout.setEncoding('utf8');
    this.proc.stdout.on('data', (chunk) => {
      this.pending += chunk;
      let nl;
      while ((nl = this.pending.indexOf('\n')) >= 0) {
        const line = this.pending.slice(0, nl).replace(/\r$/, '');
        this.pending = this.pending.slice(nl + 1);
        this.onLine(line);
      }
    });
  }

  onLine(line) {
    const w = this.waiter;
    if (w && w.predicate(line)) {
      this.waiter = null;
      clearTimeout(w.timer);
      w.resolve(line);
    }
  }

  onExit() {
    this.exited = true;
    const w = this.waiter;
    if (w) {
      this.waiter = null;
      clearTimeout(w.timer);
      w.reject(new Fault('crash'));
    }
  }

  send(line) {
    if (!this.exited) this.proc.stdin.write(`${line}\n`);
  }

  // The first line that satisfies the predicate; a Fault('time') after timeoutMs.
  waitFor(predicate, timeoutMs) {
    if (this.exited) return Promise.reject(new Fault('crash'));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiter = null;
        reject(new Fault('time'));
      }, Math.max(1, timeoutMs));
      this.waiter = { predicate, resolve, reject, timer };
    });
  }

  async init() {
    this.send('uci');
    await this.waitFor((l) => l === 'uciok', 10000);
    for (const o of this.spec.options) this.send(`setoption name ${o.name} value ${o.value}`);
    this.send('ucinewgame');
    this.send('isready');
    await this.waitFor((l) => l === 'readyok', 10000);
  }

  close() {
    this.send('quit');
    const proc = this.proc;
    setTimeout(() => { if (!this.exited) proc.kill('SIGKILL'); }, 2000).unref();
    setTimeout(() => rmSync(this.dir, { recursive: true, force: true }), 2500).unref();
  }
}

class Fault extends Error {
  constructor(kind) {
    super(kind);
    this.kind = kind;
  }
}

const FAULT_TEXT = { crash: 'crash', time: 'time forfeit', illegal: 'illegal move' };

// The move a bestmove line names, when it is legal on the board; null otherwise.
function playUci(chess, text) {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text ?? '');
  if (!m) return null;
  try {
    return chess.move({ from: m[1], to: m[2], promotion: m[3] || undefined });
  } catch {
    return null;
  }
}

// The rules' verdict on the position after a move, or null while the game goes on.
function adjudicate(chess, plies, maxMoves) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  if (plies >= 2 * maxMoves) return { result: '1/2-1/2', reason: `adjudicated after ${maxMoves} moves` };
  return null;
}

async function playGame(job, cfg) {
  const { white, black, opening } = job;
  const chess = new Chess(opening.fen);
  const moves = [];
  const used = [];  // wall ms of each engine move (the opening's moves have none)
  for (const m of opening.moves) {
    const played = playUci(chess, m);
    if (!played) throw new Error(`opening move ${m} is illegal`);
    moves.push(m);
  }
  const engines = { w: new Engine(white), b: new Engine(black) };
  const clock = { w: cfg.tc.base, b: cfg.tc.base };
  const position = () => (opening.fen === START_FEN ? 'position startpos' : `position fen ${opening.fen}`)
    + (moves.length ? ` moves ${moves.join(' ')}` : '');
  let verdict = null;
  let fault = null;
  try {
    for (const side of ['w', 'b']) {
      try {
        await engines[side].init();
      } catch (e) {
        fault = { side, kind: e instanceof Fault ? (e.kind === 'time' ? 'crash' : e.kind) : 'crash' };
        throw e;
      }
    }
    verdict = adjudicate(chess, moves.length, cfg.maxMoves);
    while (!verdict) {
      const side = chess.turn();
      const e = engines[side];
      e.send(position());
      e.send(`go wtime ${Math.max(1, Math.round(clock.w))} btime ${Math.max(1, Math.round(clock.b))}`
        + ` winc ${cfg.tc.inc} binc ${cfg.tc.inc}`);
      const started = performance.now();
      let line;
      try {
        line = await e.waitFor((l) => l.startsWith('bestmove'), clock[side] + 50);
      } catch (err) {
        fault = { side, kind: err instanceof Fault ? err.kind : 'crash' };
        if (fault.kind === 'time') fault.move = `no move within ${Math.round(clock[side])} ms`;
        break;
      }
      const spent = performance.now() - started;
      clock[side] -= spent;
      if (clock[side] < 0) {
        fault = { side, kind: 'time', move: `${Math.round(spent)} ms for the move, ${Math.round(clock[side] + spent)} ms left` };
        break;
      }
      used[moves.length] = spent;
      clock[side] += cfg.tc.inc;
      const text = line.split(/\s+/)[1];
      if (!playUci(chess, text)) {
        fault = { side, kind: 'illegal', move: text };
        break;
      }
      moves.push(text);
      verdict = adjudicate(chess, moves.length, cfg.maxMoves);
    }
  } catch {
    // a fault during the handshake is recorded above
  } finally {
    engines.w.close();
    engines.b.close();
  }
  if (fault) {
    verdict = { result: fault.side === 'w' ? '0-1' : '1-0',
      reason: `${FAULT_TEXT[fault.kind]} by ${fault.side === 'w' ? white.name : black.name}`
        + (fault.move ? ` (${fault.move})` : '') };
  }
  return { ...job, moves, used, verdict, fault };
}

// PGN of a finished game, from a fresh replay of its moves (SAN text and the tags).
function toPgn(game, cfg) {
  const chess = new Chess(game.opening.fen);
  game.moves.forEach((m, i) => {
    playUci(chess, m);
    if (game.used[i] !== undefined) chess.setComment(`[%emt ${(game.used[i] / 1000).toFixed(3)}]`);
  });
  chess.setHeader('Event', 'Quorvane match');
  chess.setHeader('Site', 'local');
  chess.setHeader('Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.'));
  chess.setHeader('Round', String(game.round));
  chess.setHeader('White', game.white.name);
  chess.setHeader('Black', game.black.name);
  chess.setHeader('Result', game.verdict.result);
  chess.setHeader('TimeControl', `${cfg.tc.base / 1000}+${cfg.tc.inc / 1000}`);
  chess.setHeader('Termination', game.verdict.reason);
  if (game.opening.fen !== START_FEN) {
    chess.setHeader('SetUp', '1');
    chess.setHeader('FEN', game.opening.fen);
  }
  const text = chess.pgn({ maxWidth: 80 });
  // chess.js leaves the result off a game that did not end on the board.
  return text.trimEnd().endsWith(game.verdict.result) ? text : `${text} ${game.verdict.result}`;
}

// Elo difference of a score fraction (clamped away from 0 and 1).
function elo(points, games) {
  const p = Math.min(Math.max(points / games, 0.001), 0.999);
  return -400 * Math.log10(1 / p - 1);
}

async function main() {
  const cfg = parseArgs(process.argv.slice(2));
  const [hero, ...opponents] = cfg.engines;
  const jobs = [];
  for (const opp of opponents) {
    for (let g = 0; g < cfg.games; g++) {
      const opening = cfg.openings[Math.floor(g / 2) % cfg.openings.length];
      const heroWhite = g % 2 === 0;
      jobs.push({ round: jobs.length + 1, opening, opponent: opp,
        white: heroWhite ? hero : opp, black: heroWhite ? opp : hero });
    }
  }
  const results = new Array(jobs.length);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const i = next++;
      const g = await playGame(jobs[i], cfg);
      results[i] = g;
      console.log(`game ${g.round}: ${g.white.name} - ${g.black.name} ${g.verdict.result}`
        + ` (${g.verdict.reason}, ${g.moves.length} plies)`);
    }
  };
  await Promise.all(Array.from({ length: Math.min(cfg.concurrency, jobs.length) }, worker));

  writeFileSync(cfg.pgn, results.map((g) => toPgn(g, cfg)).join('\n\n') + '\n');
  const faults = {};
  for (const g of results) {
    if (!g.fault) continue;
    const name = (g.fault.side === 'w' ? g.white : g.black).name;
    faults[name] ??= { illegal: 0, crash: 0, time: 0 };
    faults[name][g.fault.kind]++;
  }
  console.log(`\n${results.length} games, time control ${cfg.tc.base / 1000}+${cfg.tc.inc / 1000}, PGN in ${cfg.pgn}`);
  for (const opp of opponents) {
    let w = 0, d = 0, l = 0;
    for (const g of results.filter((x) => x.opponent === opp)) {
      const r = g.verdict.result;
      const heroWhite = g.white === hero;
      if (r === '1/2-1/2') d++;
      else if ((r === '1-0') === heroWhite) w++;
      else l++;
    }
    const n = w + d + l;
    const points = w + d / 2;
    console.log(`${hero.name} vs ${opp.name}: +${w} =${d} -${l}, ${points}/${n} (${(100 * points / n).toFixed(1)}%),`
      + ` Elo difference ${elo(points, n).toFixed(0)}`);
  }
  for (const e of cfg.engines) {
    const f = faults[e.name] ?? { illegal: 0, crash: 0, time: 0 };
    console.log(`${e.name}: ${f.illegal} illegal moves, ${f.crash} crashes, ${f.time} time losses`);
  }
  process.exit(Object.keys(faults).length ? 1 : 0);
}

main().catch((e) => {
  console.error(`match: ${e.stack ?? e}`);
  process.exit(2);
});
