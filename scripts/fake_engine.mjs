#!/usr/bin/env node
// A scripted UCI engine for the match scripts' checks: it writes every command it gets to the
// file named by its first argument and answers at once with the first legal move in sorted
// coordinate order ("last" as the second argument: the last one). It names the first legal
// reply after its move as the ponder move, and a "go ponder" waits for "ponderhit" or "stop".
import { appendFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { Chess } from 'chess.js';

const [log, pick = 'first'] = process.argv.slice(2);
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
let chess = new Chess(START);
let pondering = false;

const coordinates = (c) => c.moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion ?? '')).sort();
const play = (c, text) => c.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });

function answer() {
  const moves = coordinates(chess);
  const best = pick === 'last' ? moves[moves.length - 1] : moves[0];
  const after = new Chess(chess.fen());
  play(after, best);
  const reply = coordinates(after)[0];
  console.log(reply ? `bestmove ${best} ponder ${reply}` : `bestmove ${best}`);
}

createInterface({ input: process.stdin }).on('line', (line) => {
  appendFileSync(log, `${line}\n`);
  const words = line.trim().split(/\s+/);
  if (words[0] === 'uci') console.log('id name fake\noption name Ponder type check default false\nuciok');
  else if (words[0] === 'isready') console.log('readyok');
  else if (words[0] === 'quit') process.exit(0);
  else if (words[0] === 'position') {
    const m = words.indexOf('moves');
    chess = new Chess(words[1] === 'fen' ? words.slice(2, 8).join(' ') : START);
    if (m > 0) for (const text of words.slice(m + 1)) play(chess, text);
  } else if (words[0] === 'go') {
    pondering = words.includes('ponder');
    if (!pondering) answer();
  } else if ((words[0] === 'ponderhit' || words[0] === 'stop') && pondering) {
    pondering = false;
    answer();
  }
});
