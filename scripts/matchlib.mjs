// Games between UCI engines with chess.js (chessops for Chess960) as the judge of the rules: the engine processes, the
// game loop with its own wall clocks, adjudication, faults, PGN text and the opening files. Used
// by match.mjs (any engines against each other) and gauntlet.mjs (the strength measurement).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { Chess } from 'chess.js';
import { Chess as ChessopsPosition } from 'chessops/chess';
import { makeFen, parseFen } from 'chessops/fen';
import { makeSan } from 'chessops/san';
import { parseUci } from 'chessops/util';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
// The Chess960 start positions in their standard numbering, one Shredder-FEN a line.
export const CHESS960_POSITIONS = fileURLToPath(new URL('../tests/data/chess960.fen', import.meta.url));

// A Chess960 game judged by chessops (chess.js has no Chess960 castling), with the part of
// chess.js's interface the games use: castling is the king taking its own rook (e1h1); a
// king's two-square step that is not onto its own rook (standard notation) is refused.
export class Chess960Game {
  constructor(fen) {
    this.pos = ChessopsPosition.fromSetup(parseFen(fen).unwrap()).unwrap();
    this.seen = new Map();
    this.count();
  }

  key() {
    return makeFen(this.pos.toSetup()).split(' ').slice(0, 4).join(' ');
  }

  count() {
    const k = this.key();
    this.seen.set(k, (this.seen.get(k) ?? 0) + 1);
  }

  move({ from, to, promotion }) {
    const move = parseUci(`${from}${to}${promotion ?? ''}`);
    if (!move || !this.pos.isLegal(move)) throw new Error(`illegal move ${from}${to}`);
    const piece = this.pos.board.get(move.from), target = this.pos.board.get(move.to);
    const ontoOwnRook = target && target.role === 'rook' && target.color === piece.color;
    if (piece.role === 'king' && Math.abs(move.to - move.from) === 2 && !ontoOwnRook) throw new Error('standard castling notation');
    const san = makeSan(this.pos, move);
    this.pos.play(move);
    this.count();
    return { san };
  }

  turn() { return this.pos.turn === 'white' ? 'w' : 'b'; }
  fen() { return makeFen(this.pos.toSetup()); }
  isCheckmate() { return this.pos.isCheckmate(); }
  isStalemate() { return this.pos.isStalemate(); }
  isInsufficientMaterial() { return this.pos.isInsufficientMaterial(); }
  isThreefoldRepetition() { return this.seen.get(this.key()) >= 3; }
  isDrawByFiftyMoves() { return this.pos.halfmoves >= 100; }
}

// The rules' judge of a game from a FEN: chess.js, or chessops for Chess960.
export function newBoard(fen, chess960) {
  return chess960 ? new Chess960Game(fen) : new Chess(fen);
}

// The openings of a Chess960 run: the start positions of the file spread over its numbers
// (number 389 k mod 960 for k = 0, 1, ...), so that a short run meets different ones.
export function chess960Openings(path = CHESS960_POSITIONS) {
  const all = readOpenings(path);
  return all.map((_, k) => all[(389 * k) % all.length]);
}

// Every engine of a Chess960 run gets UCI_Chess960 true.
export function setChess960(entries) {
  for (const e of entries) e.options.unshift({ engine: e.name, name: 'UCI_Chess960', value: 'true' });
}

// A time control "SECONDS" or "SECONDS+INCREMENT" in milliseconds; null when malformed.
export function parseTc(text) {
  const m = /^(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/.exec(text);
  if (!m) return null;
  return { base: Math.round(Number(m[1]) * 1000), inc: Math.round(Number(m[2] ?? 0) * 1000) };
}

// An engine "NAME=COMMAND [ARGS]"; null when malformed. A command given as a relative path is
// taken from the current directory: each engine runs in a scratch directory of its own.
export function parseEngine(text) {
  const eq = text.indexOf('=');
  if (eq <= 0) return null;
  const words = text.slice(eq + 1).trim().split(/\s+/);
  if (!words[0]) return null;
  const cmd = words[0].includes('/') ? resolve(words[0]) : words[0];
  return { name: text.slice(0, eq), cmd, args: words.slice(1), options: [] };
}

// An engine option "NAME:OPTION=VALUE"; null when malformed.
export function parseOption(text) {
  const m = /^([^:]+):([^=]+)=(.*)$/.exec(text);
  return m ? { engine: m[1], name: m[2], value: m[3] } : null;
}

// One opening a line: a FEN or EPD line (4 to 6 fields, then EPD operations; missing counters
// become "0 1") or coordinate moves from the start position. "#" starts a comment line. An EPD
// "id" operation names the opening. Throws on a file without openings.
export function readOpenings(path) {
  const list = [];
  for (const raw of readFileSync(path, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    if (line.includes('/')) {
      const f = line.split(/\s+/).slice(0, 6);
      const fields = f.length >= 6 && /^\d+$/.test(f[4]) && /^\d+$/.test(f[5]) ? f : [...f.slice(0, 4), '0', '1'];
      const id = /\bid\s+"([^"]*)"/.exec(line);
      list.push({ fen: fields.join(' '), moves: [], name: id ? id[1] : undefined });
    } else {
      list.push({ fen: START_FEN, moves: line.split(/\s+/) });
    }
  }
  if (list.length === 0) throw new Error(`no openings in ${path}`);
  return list;
}

export class Fault extends Error {
  constructor(kind) {
    super(kind);
    this.kind = kind;
  }
}

// An engine that could not be started at all: it ends the run rather than losing games.
export class StartError extends Error {}

export const FAULT_TEXT = { crash: 'crash', time: 'time forfeit', illegal: 'illegal move' };

// A UCI engine in a child process, in a scratch directory of its own (engines may write logs).
export class Engine {
  constructor(entry) {
    this.entry = entry;
    this.dir = mkdtempSync(join(tmpdir(), 'match-'));
    this.proc = spawn(entry.cmd, entry.args, { cwd: this.dir, stdio: ['pipe', 'pipe', 'ignore'] });
    this.exited = false;
    this.exitStatus = null;
    this.startError = null;
    this.exitWaiters = [];
    this.waiter = null;
    this.pending = '';
    // An 'error' before 'spawn' means that the program could not be started at all.
    this.spawned = new Promise((resolve) => {
      this.proc.on('spawn', () => resolve(null));
      this.proc.on('error', (err) => {
        if (this.proc.pid === undefined) this.startError ??= startErrorText(err, entry.cmd);
        resolve(this.startError);
        this.onExit();
      });
    });
    this.proc.on('exit', (code, signal) => {
      this.exitStatus = signal ?? code;
      this.onExit();
    });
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
    if (this.exited) return;
    this.exited = true;
    for (const resolve of this.exitWaiters) resolve();
    this.exitWaiters = [];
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
    if (this.entry.ponder) this.send('setoption name Ponder value true');
    for (const o of this.entry.options) this.send(`setoption name ${o.name} value ${o.value}`);
    this.send('ucinewgame');
    this.send('isready');
    await this.waitFor((l) => l === 'readyok', 10000);
  }

  // Asks the engine to quit, kills it when it has not gone after two seconds, and removes its
  // scratch directory once the process is gone.
  async close() {
    this.send('quit');
    if (!this.exited) {
      await new Promise((resolve) => {
        this.exitWaiters.push(resolve);
        setTimeout(() => {
          if (!this.exited) this.proc.kill('SIGKILL');
        }, 2000).unref();
      });
    }
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// Why a program could not be started, from the error of its spawn.
function startErrorText(err, cmd) {
  if (err.code === 'ENOENT') return cmd.includes('/') ? `${cmd} does not exist` : `no command ${cmd} on the PATH`;
  if (err.code === 'EACCES') return `${cmd} is not an executable file`;
  return err.message;
}

// Starts an engine and waits for its "uciok": null when it answered, otherwise the reason
// why it cannot play ("/x/y does not exist", "it exited with status 1 before uciok", ...).
export async function startProblem(entry, timeoutMs = 10000) {
  const engine = new Engine(entry);
  try {
    const error = await engine.spawned;
    if (error) return error;
    engine.send('uci');
    await engine.waitFor((l) => l === 'uciok', timeoutMs);
    return null;
  } catch (err) {
    if (err instanceof Fault && err.kind === 'time') return `no uciok within ${timeoutMs / 1000} s`;
    return `it exited with status ${engine.exitStatus} before uciok`;
  } finally {
    await engine.close();
  }
}

// The engines of a run that cannot play, as "cannot start NAME: REASON" lines (none when all
// answered); `hint` may add a word to an engine's line. The engines are started all at once.
export async function startProblems(entries, hint = () => '') {
  const reasons = await Promise.all(entries.map((e) => startProblem(e)));
  return entries.flatMap((e, i) => (reasons[i] ? [`cannot start ${e.name}: ${reasons[i]}${hint(e)}`] : []));
}

// The move a bestmove line names, when it is legal on the board; null otherwise.
export function playUci(chess, text) {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn]?)$/.exec(text ?? '');
  if (!m) return null;
  try {
    return chess.move({ from: m[1], to: m[2], promotion: m[3] || undefined });
  } catch {
    return null;
  }
}

// The rules' verdict on the position after a move, or null while the game goes on.
export function adjudicate(chess, plies, maxMoves) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  if (plies >= 2 * maxMoves) return { result: '1/2-1/2', reason: `adjudicated after ${maxMoves} moves` };
  return null;
}

// The time control of a run as text: "10+0.1", or "nodes 50000" when every search is a "go nodes".
export function tcText(cfg) {
  return cfg.nodes ? `nodes ${cfg.nodes}` : `${cfg.tc.base / 1000}+${cfg.tc.inc / 1000}`;
}

// A search of a "go nodes" run may take this long before the engine counts as hung.
export const NODES_MOVE_TIMEOUT_MS = 120000;

// Plays one game of job { white, black, opening } under cfg { tc, maxMoves, nodes }. The clocks
// are kept here in wall time: an engine whose bestmove comes after its clock has run out (50 ms
// of grace for the pipe) loses on time. With cfg.nodes every search is "go nodes N" and no clock
// is kept. An engine whose entry has `ponder` set gets the Ponder option and, after each of its
// moves that names a reply, "go ponder" on the position after that reply; when the opponent
// plays it the engine gets "ponderhit" and its clock runs from then, otherwise "stop" (its
// answer is dropped, the time it takes counts on its clock) and the usual "go".
export async function playGame(job, cfg) {
  const { white, black, opening } = job;
  const chess = newBoard(opening.fen, cfg.chess960);
  const moves = [];
  const used = [];  // wall ms of each engine move (the opening's moves have none)
  const ponders = { w: 0, b: 0 }, ponderHits = { w: 0, b: 0 };  // searches pondered, replies foreseen
  for (const m of opening.moves) {
    const played = playUci(chess, m);
    if (!played) throw new Error(`opening move ${m} is illegal`);
    moves.push(m);
  }
  const gameStart = performance.now();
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
        // A program that does not start at all has played no game: that ends the run.
        const error = await engines[side].spawned;
        if (error) throw new StartError(`cannot start ${engines[side].entry.name}: ${error}`);
        fault = { side, kind: e instanceof Fault ? (e.kind === 'time' ? 'crash' : e.kind) : 'crash' };
        throw e;
      }
    }
    const clocks = () => `wtime ${Math.max(1, Math.round(clock.w))} btime ${Math.max(1, Math.round(clock.b))}`
      + ` winc ${cfg.tc.inc} binc ${cfg.tc.inc}`;
    const goText = () => (cfg.nodes ? `go nodes ${cfg.nodes}` : `go ${clocks()}`);
    const allowed = (side) => (cfg.nodes ? NODES_MOVE_TIMEOUT_MS : clock[side] + 50);
    const isBestmove = (l) => l.startsWith('bestmove');
    const ponderOn = { w: null, b: null };  // the reply each engine ponders on, if it does
    verdict = adjudicate(chess, moves.length, cfg.maxMoves);
    while (!verdict) {
      const side = chess.turn();
      const e = engines[side];
      const started = performance.now();
      const ponderedMove = ponderOn[side];
      ponderOn[side] = null;
      let line;
      try {
        if (ponderedMove !== null) ponders[side]++;
        if (ponderedMove !== null && ponderedMove === moves[moves.length - 1]) {
          ponderHits[side]++;
          e.send('ponderhit');
        } else {
          if (ponderedMove !== null) {
            e.send('stop');
            await e.waitFor(isBestmove, allowed(side));
          }
          e.send(position());
          e.send(goText());
        }
        line = await e.waitFor(isBestmove, allowed(side) - (performance.now() - started));
      } catch (err) {
        fault = { side, kind: err instanceof Fault ? err.kind : 'crash' };
        if (fault.kind === 'time') fault.move = `no move within ${Math.round(allowed(side))} ms`;
        break;
      }
      const spent = performance.now() - started;
      if (!cfg.nodes) {
        clock[side] -= spent;
        if (clock[side] < 0) {
          fault = { side, kind: 'time', move: `${Math.round(spent)} ms for the move, ${Math.round(clock[side] + spent)} ms left` };
          break;
        }
        clock[side] += cfg.tc.inc;
      }
      used[moves.length] = spent;
      const words = line.split(/\s+/);
      const text = words[1];
      if (!playUci(chess, text)) {
        fault = { side, kind: 'illegal', move: text };
        break;
      }
      moves.push(text);
      verdict = adjudicate(chess, moves.length, cfg.maxMoves);
      // Pondering on the reply the engine expects, when it is a legal move.
      const reply = words[2] === 'ponder' ? words[3] : undefined;
      if (!verdict && e.entry.ponder && reply && playUci(newBoard(chess.fen(), cfg.chess960), reply)) {
        e.send(`${position()} ${reply}`);  // the list holds at least the engine's own move
        e.send(cfg.nodes ? `go ponder nodes ${cfg.nodes}` : `go ponder ${clocks()}`);
        ponderOn[side] = reply;
      }
    }
  } catch (e) {
    if (!fault) throw e;  // a fault during the handshake is recorded above
  } finally {
    await Promise.all([engines.w.close(), engines.b.close()]);
  }
  if (fault) {
    verdict = { result: fault.side === 'w' ? '0-1' : '1-0',
      reason: `${FAULT_TEXT[fault.kind]} by ${fault.side === 'w' ? white.name : black.name}`
        + (fault.move ? ` (${fault.move})` : '') };
  }
  return { ...job, moves, used, verdict, fault, ponders, ponderHits, wallMs: performance.now() - gameStart };
}

// Plays every job, at most `concurrency` games at a time; results in job order. onGame is
// called with each game as it ends.
export async function playAll(jobs, cfg, concurrency, onGame = () => {}) {
  const results = new Array(jobs.length);
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const i = next++;
      results[i] = await playGame(jobs[i], cfg);
      onGame(results[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(concurrency, jobs.length) }, worker));
  return results;
}

// The games of `hero` against each opponent: every opening is played twice in a row, first
// with the hero as White, then with the colours swapped. An odd count leaves the last opening
// with one game.
export function gauntletJobs(hero, opponents, openings, gamesPerOpponent) {
  const jobs = [];
  for (const opp of opponents) {
    for (let g = 0; g < gamesPerOpponent; g++) {
      const opening = openings[Math.floor(g / 2) % openings.length];
      const heroWhite = g % 2 === 0;
      jobs.push({ round: jobs.length + 1, opening, opponent: opp,
        white: heroWhite ? hero : opp, black: heroWhite ? opp : hero });
    }
  }
  return jobs;
}

// Wins, draws and losses of `hero` in the games, and the faults of each engine by name.
export function tally(games, hero) {
  let w = 0, d = 0, l = 0;
  for (const g of games) {
    const r = g.verdict.result;
    if (r === '1/2-1/2') d++;
    else if ((r === '1-0') === (g.white === hero)) w++;
    else l++;
  }
  return { w, d, l };
}

export function faultsByEngine(games) {
  const faults = {};
  for (const g of games) {
    if (!g.fault) continue;
    const name = (g.fault.side === 'w' ? g.white : g.black).name;
    faults[name] ??= { illegal: 0, crash: 0, time: 0 };
    faults[name][g.fault.kind]++;
  }
  return faults;
}

// PGN of a finished game, from a fresh replay of its moves: the tags, then the SAN moves with
// each engine move's wall time as an [%emt] comment, the result last. Lines are wrapped at 80
// columns between tokens, never inside a comment.
export function toPgn(game, cfg, event = 'Quorvane match') {
  const chess = newBoard(game.opening.fen, cfg.chess960);
  const tags = [['Event', event], ['Site', 'local'],
    ['Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.')], ['Round', String(game.round)],
    ['White', game.white.name], ['Black', game.black.name], ['Result', game.verdict.result],
    ['TimeControl', cfg.nodes ? '-' : `${cfg.tc.base / 1000}+${cfg.tc.inc / 1000}`],
    ['Termination', game.verdict.reason]];
  if (game.opening.name) tags.push(['Opening', game.opening.name]);
  if (cfg.chess960) tags.push(['Variant', 'Chess960']);
  if (game.opening.fen !== START_FEN) tags.push(['SetUp', '1'], ['FEN', game.opening.fen]);
  const quote = (v) => v.replace(/\\/g, '\\\\').replace(/"/g, '\\"');

  const tokens = [];
  let fullMove = Number(game.opening.fen.split(' ')[5]) || 1;
  game.moves.forEach((m, i) => {
    const white = chess.turn() === 'w';
    if (white) tokens.push(`${fullMove}.`);
    else if (i === 0 || game.used[i - 1] !== undefined) tokens.push(`${fullMove}...`);
    tokens.push(playUci(chess, m).san);
    if (game.used[i] !== undefined) tokens.push(`{[%emt ${(game.used[i] / 1000).toFixed(3)}]}`);
    if (!white) fullMove++;
  });
  tokens.push(game.verdict.result);

  const lines = [];
  let line = '';
  for (const t of tokens) {
    if (line && line.length + 1 + t.length > 80) {
      lines.push(line);
      line = t;
    } else {
      line = line ? `${line} ${t}` : t;
    }
  }
  lines.push(line);
  return `${tags.map(([k, v]) => `[${k} "${quote(v)}"]`).join('\n')}\n\n${lines.join('\n')}`;
}
