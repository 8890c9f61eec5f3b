#!/usr/bin/env node
// Writes the gauntlet's opening book: the first five moves of each well-known line below played
// out with chess.js, as EPD (the position, "id" with the name, "c0" with the moves). With
// --check ENGINE each position is searched to --depth plies and gets the engine's "ce" and
// "acd"; positions whose value lies more than --max centipawns from zero are left out, so
// that the book stays balanced. --wide adds the lines of MORE_LINES: the strength calibration's
// book, with enough openings for series of a hundred games.
//
//   node make_openings.mjs --check /usr/games/stockfish --depth 18 --max 60 > openings.epd
//   node make_openings.mjs --wide --check /usr/games/stockfish --depth 18 --max 60 > openings_wide.epd
import { spawn } from 'node:child_process';
import { Chess } from 'chess.js';

// The most varied lines come first: a gauntlet of 20 games per opponent plays the first ten.
const LINES = [
  ['Ruy Lopez, Closed', 'e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7'],
  ['Sicilian, Najdorf', 'e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6'],
  ['Queen\'s Gambit Declined', 'd4 d5 c4 e6 Nc3 Nf6 Bg5 Be7 e3 O-O'],
  ['French, Tarrasch', 'e4 e6 d4 d5 Nd2 Nf6 e5 Nfd7 Bd3 c5'],
  ['King\'s Indian', 'd4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O'],
  ['Caro-Kann, Classical', 'e4 c6 d4 d5 Nc3 dxe4 Nxe4 Bf5 Ng3 Bg6'],
  ['English, Four Knights', 'c4 e5 Nc3 Nf6 Nf3 Nc6 g3 d5 cxd5 Nxd5'],
  ['Nimzo-Indian, Rubinstein', 'd4 Nf6 c4 e6 Nc3 Bb4 e3 O-O Bd3 d5'],
  ['Italian, Giuoco Pianissimo', 'e4 e5 Nf3 Nc6 Bc4 Bc5 c3 Nf6 d3 d6'],
  ['Slav', 'd4 d5 c4 c6 Nf3 Nf6 Nc3 dxc4 a4 Bf5'],
  ['Sicilian, Taimanov', 'e4 c5 Nf3 e6 d4 cxd4 Nxd4 Nc6 Nc3 Qc7'],
  ['Reti', 'Nf3 d5 g3 Nf6 Bg2 c6 O-O Bg4 d3 Nbd7'],
  ['Grunfeld, Exchange', 'd4 Nf6 c4 g6 Nc3 d5 cxd5 Nxd5 e4 Nxc3'],
  ['Scandinavian', 'e4 d5 exd5 Qxd5 Nc3 Qa5 d4 Nf6 Nf3 c6'],
  ['Catalan', 'd4 Nf6 c4 e6 g3 d5 Bg2 Be7 Nf3 O-O'],
  ['Petroff', 'e4 e5 Nf3 Nf6 Nxe5 d6 Nf3 Nxe4 d4 d5'],
  ['Pirc, Classical', 'e4 d6 d4 Nf6 Nc3 g6 Nf3 Bg7 Be2 O-O'],
  ['Queen\'s Indian', 'd4 Nf6 c4 e6 Nf3 b6 g3 Ba6 b3 Bb4+'],
  ['Scotch', 'e4 e5 Nf3 Nc6 d4 exd4 Nxd4 Nf6 Nxc6 bxc6'],
  ['Dutch, Leningrad', 'd4 f5 g3 Nf6 Bg2 g6 Nf3 Bg7 O-O O-O'],
  ['French, Winawer', 'e4 e6 d4 d5 Nc3 Bb4 e5 c5 a3 Bxc3+'],
  ['English, Symmetrical', 'c4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7 Nf3 Nf6'],
  ['Sicilian, Alapin', 'e4 c5 c3 Nf6 e5 Nd5 d4 cxd4 Nf3 Nc6'],
  ['London System', 'd4 d5 Bf4 Nf6 e3 e6 Nf3 c5 c3 Nc6'],
  ['Semi-Slav', 'd4 d5 c4 c6 Nf3 Nf6 Nc3 e6 e3 Nbd7'],
  ['Sicilian, Dragon', 'e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 g6'],
  ['Vienna', 'e4 e5 Nc3 Nf6 f4 d5 fxe5 Nxe4 Nf3 Be7'],
  ['Bogo-Indian', 'd4 Nf6 c4 e6 Nf3 Bb4+ Bd2 Qe7 g3 Nc6'],
];

// More lines for the calibration's wider book (--wide): the lines above and these give over a
// hundred different games, so that a series of a hundred games repeats none of them.
const MORE_LINES = [
  ['Ruy Lopez, Berlin', 'e4 e5 Nf3 Nc6 Bb5 Nf6 O-O Nxe4 d4 Nd6'],
  ['Ruy Lopez, Exchange', 'e4 e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O f6'],
  ['Sicilian, Sveshnikov', 'e4 c5 Nf3 Nc6 d4 cxd4 Nxd4 Nf6 Nc3 e5'],
  ['Sicilian, Scheveningen', 'e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 e6'],
  ['Sicilian, Kan', 'e4 c5 Nf3 e6 d4 cxd4 Nxd4 a6 Bd3 Nf6'],
  ['Sicilian, Rossolimo', 'e4 c5 Nf3 Nc6 Bb5 g6 O-O Bg7 Re1 Nf6'],
  ['Sicilian, Closed', 'e4 c5 Nc3 Nc6 g3 g6 Bg2 Bg7 d3 d6'],
  ['French, Advance', 'e4 e6 d4 d5 e5 c5 c3 Nc6 Nf3 Qb6'],
  ['French, Classical', 'e4 e6 d4 d5 Nc3 Nf6 Bg5 Be7 e5 Nfd7'],
  ['Caro-Kann, Advance', 'e4 c6 d4 d5 e5 Bf5 Nf3 e6 Be2 c5'],
  ['Caro-Kann, Panov', 'e4 c6 d4 d5 exd5 cxd5 c4 Nf6 Nc3 e6'],
  ['Alekhine, Modern', 'e4 Nf6 e5 Nd5 d4 d6 Nf3 Bg4 Be2 e6'],
  ['Modern Defence', 'e4 g6 d4 Bg7 Nc3 d6 Be3 a6 Qd2 Nd7'],
  ['Philidor', 'e4 e5 Nf3 d6 d4 Nf6 Nc3 Nbd7 Bc4 Be7'],
  ['Two Knights', 'e4 e5 Nf3 Nc6 Bc4 Nf6 d3 Be7 O-O O-O'],
  ['Four Knights, Spanish', 'e4 e5 Nf3 Nc6 Nc3 Nf6 Bb5 Bb4 O-O O-O'],
  ['King\'s Gambit Accepted', 'e4 e5 f4 exf4 Nf3 d6 d4 g5 h4 g4'],
  ['Queen\'s Gambit Accepted', 'd4 d5 c4 dxc4 Nf3 Nf6 e3 e6 Bxc4 c5'],
  ['QGD, Tarrasch', 'd4 d5 c4 e6 Nc3 c5 cxd5 exd5 Nf3 Nc6'],
  ['QGD, Exchange', 'd4 d5 c4 e6 Nc3 Nf6 cxd5 exd5 Bg5 Be7'],
  ['Slav, Exchange', 'd4 d5 c4 c6 cxd5 cxd5 Nc3 Nf6 Nf3 Nc6'],
  ['Nimzo-Indian, Classical', 'd4 Nf6 c4 e6 Nc3 Bb4 Qc2 O-O a3 Bxc3+'],
  ['King\'s Indian, Saemisch', 'd4 Nf6 c4 g6 Nc3 Bg7 e4 d6 f3 O-O'],
  ['Benoni, Modern', 'd4 Nf6 c4 c5 d5 e6 Nc3 exd5 cxd5 d6'],
  ['Benko Gambit', 'd4 Nf6 c4 c5 d5 b5 cxb5 a6 bxa6 Bxa6'],
  ['Grunfeld, Russian', 'd4 Nf6 c4 g6 Nc3 d5 Nf3 Bg7 Qb3 dxc4'],
  ['Queen\'s Indian, Petrosian', 'd4 Nf6 c4 e6 Nf3 b6 a3 Bb7 Nc3 d5'],
  ['Dutch, Stonewall', 'd4 e6 c4 f5 g3 Nf6 Bg2 d5 Nf3 c6'],
  ['Trompowsky', 'd4 Nf6 Bg5 Ne4 Bf4 c5 f3 Qa5+ c3 Nf6'],
  ['Colle', 'd4 d5 Nf3 Nf6 e3 e6 Bd3 c5 c3 Nc6'],
  ['English, Reversed Sicilian', 'c4 e5 Nc3 Nf6 g3 d5 cxd5 Nxd5 Bg2 Nb6'],
  ['English, Hedgehog', 'c4 c5 Nf3 Nf6 Nc3 e6 g3 b6 Bg2 Bb7'],
  ['King\'s Indian Attack', 'Nf3 d5 g3 c5 Bg2 Nc6 O-O e6 d3 Nf6'],
  ['Bird', 'f4 d5 Nf3 Nf6 e3 g6 b3 Bg7 Bb2 O-O'],
  ['Larsen', 'b3 e5 Bb2 Nc6 e3 d5 Bb5 Bd6 Nf3 Qe7'],
  ['Evans Gambit', 'e4 e5 Nf3 Nc6 Bc4 Bc5 b4 Bxb4 c3 Ba5'],
  ['Catalan, Open', 'd4 Nf6 c4 e6 g3 d5 Bg2 dxc4 Nf3 Be7'],
  ['Ragozin', 'd4 Nf6 c4 e6 Nf3 d5 Nc3 Bb4 Bg5 Nbd7'],
  ['Semi-Tarrasch', 'd4 Nf6 c4 e6 Nf3 d5 Nc3 c5 cxd5 Nxd5'],
  ['Pirc, Austrian', 'e4 d6 d4 Nf6 Nc3 g6 f4 Bg7 Nf3 O-O'],
  ['Scandinavian, Modern', 'e4 d5 exd5 Nf6 d4 Nxd5 Nf3 g6 Be2 Bg7'],
];

function parseArgs(argv) {
  const cfg = { check: null, depth: 18, max: 60, wide: false };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (key === '--wide') {
      cfg.wide = true;
      i--;
      continue;
    }
    if (value === undefined) throw new Error(`${key} needs a value`);
    if (key === '--check') cfg.check = value;
    else if (key === '--depth') cfg.depth = Number.parseInt(value, 10);
    else if (key === '--max') cfg.max = Number.parseInt(value, 10);
    else throw new Error(`unknown argument ${key}`);
  }
  return cfg;
}

// The engine's value of a position (centipawns for the side to move) at a fixed depth.
function evaluate(engine, fen, depth) {
  return new Promise((resolve, reject) => {
    const proc = spawn(engine, [], { stdio: ['pipe', 'pipe', 'ignore'] });
    let pending = '';
    let last = null;
    proc.on('error', reject);
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (chunk) => {
      pending += chunk;
      let nl;
      while ((nl = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        const m = /\bscore (cp|mate) (-?\d+)/.exec(line);
        if (m && !/\b(lower|upper)bound\b/.test(line)) last = m[1] === 'cp' ? Number(m[2]) : Math.sign(Number(m[2])) * 30000;
        if (line.startsWith('bestmove')) {
          proc.stdin.end('quit\n');
          resolve(last);
        }
      }
    });
    proc.stdin.write(`uci\nucinewgame\nposition fen ${fen}\ngo depth ${depth}\n`);
  });
}

async function main() {
  const cfg = parseArgs(process.argv.slice(2));
  const out = [cfg.wide
    ? '# Balanced openings for the strength calibration, made by make_openings.mjs --wide: the first five moves of'
      + ' well-known lines.'
    : '# Balanced openings for the gauntlet, made by make_openings.mjs: the first five moves of'
      + ' well-known lines.'];
  if (cfg.check) out.push(`# Values from ${cfg.check} at depth ${cfg.depth}; kept within ${cfg.max} centipawns of zero.`);
  for (const [name, san] of cfg.wide ? [...LINES, ...MORE_LINES] : LINES) {
    const chess = new Chess();
    for (const m of san.split(' ')) chess.move(m);
    chess.deleteComments();
    const moves = chess.pgn().replace(/^\s*(\[[^\]]*\]\s*)*/, '').replace(/\s*\*$/, '').trim();
    const fen4 = chess.fen().split(' ').slice(0, 4).join(' ');
    let ops = `id "${name}"; c0 "${moves}";`;
    if (cfg.check) {
      const ce = await evaluate(cfg.check, chess.fen(), cfg.depth);
      if (ce === null || Math.abs(ce) > cfg.max) {
        console.error(`left out: ${name} (${ce})`);
        continue;
      }
      ops += ` ce ${ce}; acd ${cfg.depth};`;
    }
    out.push(`${fen4} ${ops}`);
  }
  process.stdout.write(`${out.join('\n')}\n`);
}

main().catch((e) => {
  console.error(`make_openings: ${e.message ?? e}`);
  process.exit(2);
});
