// The search tree of a tree.json ("debug dumptree json") as flat columns that the page and the
// picture read: every node's move in coordinates and SAN, its values from the root side's point
// of view, its children as the search ranks them and whether it lies on the principal
// variation.
import { Chess } from 'chess.js';
import { Chess as ChessopsPosition } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { makeSan } from 'chessops/san';
import { makeSquare } from 'chessops/util';

// A tree value that is not set (the engine's 999999 and its negative).
export const UNSET = 999999;
// Scores beyond this are mates.
export const MATE_BOUND = 29950;

// The engine writes FEN without the move counters; chess.js wants all six fields.
export const fullFen = (fen) => `${fen.trim()} 0 1`;

// A 0x88 square index of chess.js as coordinate text.
const squareText = (sq) => 'abcdefgh'[sq & 15] + '87654321'[sq >> 4];

// The SAN of each legal move of a position by its coordinate text; empty when chess.js cannot
// read the position. chess.js's verbose move list builds two FENs and a fresh legal move list
// for every move, far too slow for a tree of 100000 nodes, so its own move list and SAN writer
// are used directly where this version has them.
export function sanByCoordinates(fen, chess960 = false) {
  const map = new Map();
  if (chess960) return chess960Sans(fen, map);
  let chess;
  try {
    chess = new Chess(fullFen(fen));
  } catch {
    return map; // a position chess.js refuses keeps the coordinate texts
  }
  if (typeof chess._moves === 'function' && typeof chess._moveToSan === 'function') {
    const moves = chess._moves({ legal: true });
    for (const mv of moves) map.set(squareText(mv.from) + squareText(mv.to) + (mv.promotion ?? ''), chess._moveToSan(mv, moves));
  } else {
    for (const mv of chess.moves({ verbose: true })) map.set(mv.from + mv.to + (mv.promotion ?? ''), mv.san);
  }
  return map;
}

// The same for a Chess960 tree, through chessops: castling is the king taking its rook (g1h1)
// and its SAN O-O or O-O-O.
function chess960Sans(fen, map) {
  const setup = parseFen(fullFen(fen));
  const pos = setup.isOk ? ChessopsPosition.fromSetup(setup.value) : null;
  if (!pos || !pos.isOk) return map;
  for (const [from, targets] of pos.value.allDests()) {
    for (const to of targets) {
      const promotes = pos.value.board.get(from)?.role === 'pawn' && (to >> 3 === 0 || to >> 3 === 7);
      for (const promotion of promotes ? ['queen', 'rook', 'bishop', 'knight'] : [undefined]) {
        const move = { from, to, promotion };
        const letter = { queen: 'q', rook: 'r', bishop: 'b', knight: 'n' }[promotion] ?? '';
        map.set(makeSquare(from) + makeSquare(to) + letter, makeSan(pos.value, move));
      }
    }
  }
  return map;
}

// A value as a message shows it: JSON text (control characters escaped), cut short.
const shown = (v) => {
  const text = v === undefined ? 'missing' : typeof v === 'number' ? String(v) : JSON.stringify(v) ?? String(v);
  return text.length > 60 ? `${text.slice(0, 57)}...` : text;
};
const isText = (v) => typeof v === 'string';
const isWhole = (v) => Number.isSafeInteger(v);

// Every field of a node that the page and the picture read, checked before anything is built
// from it: the values and counts are whole numbers, Prb a finite number (or absent), the move
// and the FEN texts, the side w or b. A file that holds anything else was not written by the
// engine: it is refused with the node's path and the field.
const FIELDS = [
  ['move', isText, 'a text'],
  ['side', (v) => v === 'w' || v === 'b', '"w" or "b"'],
  ...['real', 'opt', 'pess', 'size', 'legal', 'probe'].map((f) => [f, isWhole, 'a whole number']),
  ['probeNodes', (v) => v === undefined || isWhole(v), 'a whole number'],
  ['prb', (v) => v === undefined || v === null || Number.isFinite(v), 'a number'],
  ['expanded', (v) => v === undefined || typeof v === 'boolean', 'true or false'],
  ['fen', isText, 'a text'],
  ['children', (v) => v === undefined || Array.isArray(v), 'a list of nodes'],
];
function checkNode(node, place) {
  if (typeof node === 'object' && node !== null && !Array.isArray(node) && FIELDS.every(([f, ok]) => ok(node[f]))) return;
  const where = place();
  if (node === null || typeof node !== 'object' || Array.isArray(node))
    throw new Error(`tree.json: ${where} is not a node: ${shown(node)}`);
  const [field, , what] = FIELDS.find(([f, ok]) => !ok(node[f]));
  throw new Error(`tree.json: ${where}: ${field} must be ${what}, not ${shown(node[field])}`);
}

// The header's fields: the root FEN, the selected move and the pv.
function checkHeader(data) {
  if (data === null || typeof data !== 'object' || data.root === undefined || data.root === null)
    throw new Error('tree.json holds no tree');
  if (!isText(data.fen)) throw new Error(`tree.json: fen must be a text, not ${shown(data.fen)}`);
  if (!(data.selected === undefined || data.selected === null || isText(data.selected)))
    throw new Error(`tree.json: selected must be a move text, not ${shown(data.selected)}`);
  if (!(data.pv === undefined || (Array.isArray(data.pv) && data.pv.every(isText))))
    throw new Error(`tree.json: pv must be a list of move texts, not ${shown(data.pv)}`);
  if (!(data.chess960 === undefined || typeof data.chess960 === 'boolean'))
    throw new Error(`tree.json: chess960 must be true or false, not ${shown(data.chess960)}`);
}

// Walks tree.json's nested nodes into columns. Children are ranked as the search ranks them:
// by Real, the largest first when White is to move at the parent and the smallest first when
// Black is, the first of equals first.
export function buildModel(data) {
  checkHeader(data);
  checkNode(data.root, () => 'the root');
  const rootSide = data.root.side;
  const view = (v) => (Math.abs(v) >= UNSET ? null : rootSide === 'w' ? v : 0 - v);
  const m = {
    rootFen: data.fen, rootSide, selected: data.selected ?? null, pvMoves: data.pv ?? [],
    move: [], san: [], side: [], real: [], opt: [], pess: [], rawReal: [], rawOpt: [], rawPess: [],
    prb: [], size: [], legal: [], probe: [], rawProbe: [], probeNodes: [], work: [], expanded: [], fen: [], parent: [], depth: [],
    kids: [], pv: [],
  };
  const add = (node, parent, depth, san) => {
    const id = m.move.length;
    m.move.push(node.move);
    m.san.push(san);
    m.side.push(node.side);
    m.rawReal.push(node.real);
    m.rawOpt.push(node.opt);
    m.rawPess.push(node.pess);
    m.real.push(view(node.real));
    m.opt.push(view(node.opt));
    m.pess.push(view(node.pess));
    m.prb.push(node.prb ?? null);
    m.size.push(node.size);
    m.legal.push(node.legal);
    m.probe.push(node.legal < 0 ? null : view(node.probe)); // a repetition is never probed
    m.rawProbe.push(node.probe);
    m.probeNodes.push(node.probeNodes ?? 0);
    m.expanded.push(node.expanded);
    m.fen.push(node.fen);
    m.parent.push(parent);
    m.depth.push(depth);
    m.kids.push([]);
    m.pv.push(false);
    return id;
  };
  // An explicit stack: the tree can be deeper than the call stack allows.
  const stack = [[data.root, add(data.root, -1, 0, data.root.move)]];
  while (stack.length) {
    const [node, id] = stack.pop();
    const children = node.children ?? [];
    if (!children.length) continue;
    // A node is named by its moves from the root, in coordinates as the file holds them.
    const place = (c, i) => () => {
      const moves = [];
      for (let n = id; n > 0; n = m.parent[n]) moves.unshift(shown(m.move[n]));
      return `the node ${[...moves, isText(c?.move) ? shown(c.move) : `(child ${i + 1})`].join(' ')}`;
    };
    children.forEach((c, i) => checkNode(c, place(c, i)));
    const sans = sanByCoordinates(node.fen, data.chess960 === true);
    const white = node.side === 'w';
    const order = children.map((c, i) => i).sort((a, b) => {
      const d = white ? children[b].real - children[a].real : children[a].real - children[b].real;
      return d || a - b;
    });
    for (const i of order) {
      const c = children[i];
      const kid = add(c, id, m.depth[id] + 1, sans.get(c.move) ?? c.move);
      m.kids[id].push(kid);
      stack.push([c, kid]);
    }
  }
  // The probe nodes spent on each subtree: every child's id is larger than its parent's.
  m.work = m.probeNodes.slice();
  for (let id = m.work.length - 1; id > 0; --id) m.work[m.parent[id]] += m.work[id];
  // The principal variation the engine reported, followed from the root.
  m.pv[0] = true;
  for (let id = 0, i = 0; i < m.pvMoves.length; ++i) {
    id = m.kids[id].find((k) => m.move[k] === m.pvMoves[i]);
    if (id === undefined) break;
    m.pv[id] = true;
  }
  m.count = m.move.length;
  m.scale = commonScale(m);
  return m;
}

// One scale for every bar: wide enough for nearly all ordinary values (mates and unset values
// are drawn at the ends), in steps of 50 centipawns, at least 100.
export function commonScale(m) {
  const values = [];
  for (const column of [m.real, m.opt, m.pess])
    for (const v of column) if (v !== null && Math.abs(v) < MATE_BOUND) values.push(Math.abs(v));
  if (!values.length) return 100;
  values.sort((a, b) => a - b);
  const high = values[Math.min(values.length - 1, Math.floor(values.length * 0.98))];
  return Math.max(100, Math.ceil(high / 50) * 50);
}

// The moves from the root down to a node, in SAN.
export function pathOf(m, id) {
  const path = [];
  for (let n = id; n > 0; n = m.parent[n]) path.push(m.san[n]);
  return path.reverse();
}
