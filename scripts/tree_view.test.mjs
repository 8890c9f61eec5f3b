// Checks of the tree viewer without a browser: the model of a tree.json (SAN, ranking, the pv,
// the root side's view), the page's self-containment, the Graphviz picture of a fixture tree
// and the command line. node --test tree_view.test.mjs (in scripts/, after npm ci; the
// pictures need Graphviz's dot).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Chess } from 'chess.js';
import { buildDot, renderGraph } from './tree_view_graph.mjs';
import { buildModel, fullFen, pathOf, sanByCoordinates } from './tree_view_model.mjs';
import { pageHtml } from './tree_view_page.mjs';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const FIXTURE = join(HERE, '..', 'tests', 'data', 'tree_view_fixture.json');
const fixture = () => JSON.parse(readFileSync(FIXTURE, 'utf8'));
const haveDot = spawnSync('dot', ['-V']).status === 0;
// Under CI the pictures must be made; elsewhere a machine without Graphviz skips them.
const needsDot = { skip: !haveDot && process.env.CI !== 'true' && 'Graphviz dot is not installed' };

const sans = (m, ids) => ids.map((k) => m.san[k]);
const child = (m, id, move) => m.kids[id].find((k) => m.move[k] === move);

test('SAN, ranking and the principal variation of a tree', () => {
  const m = buildModel(fixture());
  assert.equal(m.count, 12);
  // White to move at the root: largest Real first, equal values in list order.
  assert.deepEqual(sans(m, m.kids[0]), ['b8=Q+', 'Ra2', 'O-O', 'Rh2']);
  // Black to move after the promotion: smallest first, the tie again in list order.
  const queen = child(m, 0, 'b7b8q');
  assert.deepEqual(sans(m, m.kids[queen]), ['Rxb8', 'Ke7', 'Kf7']);
  const rook = child(m, queen, 'a8b8');
  assert.deepEqual(sans(m, m.kids[rook]), ['Ra8', 'O-O-O']);
  // The pv follows the engine's moves, and only them.
  const pv = [...m.pv.keys()].filter((i) => m.pv[i]);
  assert.deepEqual(pv.map((i) => pathOf(m, i).join(' ')), ['', 'b8=Q+', 'b8=Q+ Rxb8', 'b8=Q+ Rxb8 Ra8']);
  // Unset values are null; a repetition keeps its zeros.
  const castle = child(m, 0, 'e1g1');
  assert.deepEqual([m.real[castle], m.opt[castle], m.pess[castle]], [20, 40, null]);
  assert.deepEqual([m.real[0], m.opt[0], m.pess[0]], [50, null, null]);
  const rep = child(m, 0, 'h1h2');
  assert.deepEqual([m.legal[rep], m.real[rep], m.size[rep]], [-1, 0, 0]);
  // Probe nodes: the node's own and its subtree's.
  assert.deepEqual([m.probeNodes[queen], m.work[queen], m.work[0], m.work[rep]], [400, 3730, 3798, 0]);
});

test('A Black root: values from its side, ranking by the smallest Real, a kept root move', () => {
  const node = (move, side, real, opt, pess, children = []) => ({
    move, side, real, opt, pess, prb: 0.5, size: children.length ? 1 : 0, legal: children.length,
    probe: real, expanded: children.length > 0, fen: '4k3/8/8/8/8/8/4P3/4K3 b - - ', children,
  });
  const root = node('e2e3', 'b', -30, -999999, 999999, [
    node('e8d8', 'w', 10, 40, -20), node('e8f8', 'w', -30, 0, -60), node('e8e7', 'w', -30, 999999, -45),
  ]);
  const m = buildModel({ fen: root.fen, selected: 'e8f8', pv: ['e8f8'], root });
  assert.equal(m.move[0], 'e2e3');
  assert.deepEqual(sans(m, m.kids[0]), ['Kf8', 'Ke7', 'Kd8']);
  assert.deepEqual(m.kids[0].map((k) => [m.real[k], m.opt[k], m.pess[k]]), [[30, 0, 60], [30, null, 45], [-10, -40, 20]]);
  assert.deepEqual([m.opt[0], m.pess[0]], [null, null]);
  assert.ok(Object.is(m.real[m.kids[0][0]], 30) && !Object.is(m.opt[m.kids[0][0]], -0));
  assert.ok(m.pv[m.kids[0][0]] && !m.pv[m.kids[0][1]]);
  assert.throws(() => buildModel({ fen: 'x', root: null }), /no tree/);
});

test('A tree.json with a field the engine never writes is refused, naming the node and the field', () => {
  const MARKUP = '<img id="INJ" src="x:" onerror="document.title=\'PWNED\'">';
  // (what is changed in the fixture, the message)
  const cases = [
    [(d) => (d.root.children[1].size = MARKUP), /the node "b7b8q": size must be a whole number, not "<img id=/],
    [(d) => (d.root.children[1].legal = '3'), /the node "b7b8q": legal must be a whole number, not "3"/],
    [(d) => (d.root.real = MARKUP), /the root: real must be a whole number/],
    [(d) => (d.root.children[1].children[0].opt = JSON.parse('1e400')), /the node "b7b8q" "a8b8": opt must be a whole number, not Infinity/],
    [(d) => (d.root.children[0].pess = 2.5), /the node "e1g1": pess must be a whole number, not 2.5/],
    [(d) => (d.root.children[0].probe = [1]), /probe must be a whole number, not \[1\]/],
    [(d) => (d.root.children[0].probeNodes = {}), /probeNodes must be a whole number, not \{\}/],
    [(d) => (d.root.children[1].prb = '0.5'), /the node "b7b8q": prb must be a number, not "0.5"/],
    [(d) => (d.root.children[2].move = 7), /the node \(child 3\): move must be a text, not 7/],
    [(d) => (d.root.children[2].side = '<b>'), /side must be "w" or "b", not "<b>"/],
    [(d) => (d.root.children[2].fen = null), /fen must be a text, not null/],
    [(d) => (d.root.children[2].expanded = 'yes'), /expanded must be true or false/],
    [(d) => (d.root.children[2].children = MARKUP), /children must be a list of nodes/],
    [(d) => (d.root.children[2] = MARKUP), /the node \(child 3\) is not a node: "<img/],
    [(d) => (d.fen = 5), /tree.json: fen must be a text, not 5/],
    [(d) => (d.selected = { html: MARKUP }), /selected must be a move text/],
    [(d) => (d.pv = ['b7b8q', 3]), /pv must be a list of move texts/],
  ];
  for (const [change, message] of cases) {
    const data = fixture();
    change(data);
    assert.throws(() => buildModel(data), message, change.toString());
  }
  // A move with a control character names its node escaped.
  const data = fixture();
  data.root.children[1].children[0].move = '\u001b[2J';
  data.root.children[1].children[0].children[0].real = 'x';
  assert.throws(() => buildModel(data), (e) => e.message.includes('"b7b8q" "\\u001b[2J" "a1a8": real') && !/[\u0000-\u001f]/.test(e.message));
});

test('SAN by coordinates agrees with chess.js on checks, promotions, castling and en passant', () => {
  for (const fen of [
    'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - ',
    'r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b KQkq a3 ',
    'n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - ',
    '8/8/8/8/8/4k3/8/R3K2R w KQ - ',
  ]) {
    const expected = new Map(new Chess(fullFen(fen)).moves({ verbose: true }).map((mv) => [mv.lan, mv.san]));
    assert.deepEqual(sanByCoordinates(fen), expected, fen);
  }
  // A position chess.js refuses gives no SAN, and the tree keeps the coordinates.
  assert.equal(sanByCoordinates('8/8/8/8/8/8/8/8 w - - ').size, 0);
  // A Chess960 tree: castling is the king taking its rook, O-O and O-O-O, in either FEN form.
  for (const fen of ['1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w HAgb - ', '1r3kr1/5pp1/8/8/8/8/5PP1/R5KR w KQkq - ']) {
    const sans = sanByCoordinates(fen, true);
    assert.deepEqual([sans.get('g1h1'), sans.get('g1a1'), sans.get('g1f1'), sans.get('f2f4')], ['O-O', 'O-O-O', 'Kf1', 'f4'], fen);
  }
  assert.equal(sanByCoordinates('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - ', true).get('e1a1'), 'O-O-O');
  assert.equal(sanByCoordinates('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - ', true).get('e1c1'), undefined);
});

test('The page is one file that loads nothing and carries the tree intact', () => {
  const data = fixture();
  // A text that would end the data's script element if it were written raw.
  data.root.children[3].fen = '</script><script>alert(1)</script> w - - ';
  const html = pageHtml(buildModel(data), { title: 'A <tree>' });
  for (const outside of ['http:', 'https:', '<link', ' src=', '@import', 'url(', '<img'])
    assert.ok(!html.includes(outside), `the page refers to something outside: ${outside}`);
  assert.equal(html.match(/<\/script>/g).length, 2);
  assert.ok(html.includes('<title>A &#60;tree&#62;</title>'));
  const json = html.match(/<script id="tree-data" type="application\/json">(.*?)<\/script>/s)[1];
  const page = JSON.parse(json);
  assert.equal(page.count, 12);
  assert.ok(page.fen.includes(data.root.children[3].fen));
  assert.equal(page.pv.replace(/0/g, '').length, 4);
  assert.deepEqual(page.kidList.slice(page.kidStart[0], page.kidStart[1]).map((k) => page.san[k]), ['b8=Q+', 'Ra2', 'O-O', 'Rh2']);
});

test('The picture shows the top of the tree with bounds, the chosen move and the pv', needsDot, () => {
  const m = buildModel(fixture());
  const dot = buildDot(m, { depth: 2, width: 2 });
  const labels = [...dot.matchAll(/^\s*(\w+) \[label="([^"]*)"(.*)\];$/gm)].map(([, id, label, rest]) => ({ id, label, rest }));
  const byMove = (text) => labels.find((l) => l.label.startsWith(text));
  // Two root children shown, the rest counted in the root's label; below a shown node only its
  // expanded children and the pv, nothing deeper than depth 2.
  assert.equal(byMove('root').label, 'root, White to move\\nReal 50  Opt –  Pess –\\nPrb –  size 4  probes 3.8k\\n… 2 more moves');
  assert.equal(byMove('b8=Q+ (b7b8q)').label, 'b8=Q+ (b7b8q)\\nReal 50  Opt 90  Pess 30\\nPrb 0.750  size 2  probes 3.7k\\n… 2 more moves');
  assert.equal(byMove('Ra2 (a1a2)').label, 'Ra2 (a1a2)\\nReal 50  Opt –  Pess 20\\nPrb 1.000  size 0  probes 7 · leaf');
  assert.ok(byMove('Rxb8 (a8b8)') && !byMove('O-O (e1g1)') && !byMove('Ra8 (a1a8)'));
  // The chosen move stands out, and the pv's nodes and edges are red.
  assert.match(byMove('b8=Q+').rest, /peripheries=2/);
  for (const text of ['root', 'b8=Q+', 'Rxb8']) assert.match(byMove(text).rest, /color="#c0392b"/, text);
  assert.doesNotMatch(byMove('Ra2').rest, /#c0392b/);
  const queen = byMove('b8=Q+').id, rook = byMove('Rxb8').id;
  assert.match(dot, new RegExp(`n0 -> ${queen} \\[color="#c0392b"`));
  assert.match(dot, new RegExp(`${queen} -> ${rook} \\[color="#c0392b"`));
  // A deeper picture follows the expanded lines; a level full at one node leaves out the rest
  // of that level, and the label counts what its node leaves out.
  const deep = buildDot(m, { depth: 3, width: 12 });
  assert.ok(deep.includes('Ra8 (a1a8)') && deep.includes('O-O (e1g1)') && !deep.includes('Kd8'));
  const narrow = buildDot(m, { depth: 3, width: 12, level: 1 });
  assert.deepEqual([...narrow.matchAll(/ -> (n\d+)/g)].map(([, n]) => m.san[Number(n.slice(1))]), ['b8=Q+', 'Rxb8', 'Ra8']);
  assert.match(narrow, /Rxb8 \(a8b8\)\\n[^"]*\\n… 1 more move"/);

  const svg = renderGraph(dot, 'svg').toString();
  const texts = [...svg.matchAll(/<text[^>]*>([^<]*)<\/text>/g)].map(([, t]) => t.replace(/&#160;/g, ' '));
  for (const line of ['b8=Q+ (b7b8q)', 'Real 50  Opt 90  Pess 30', 'Rxb8 (a8b8)', 'Real 50  Opt 60  Pess 40', '… 2 more moves'])
    assert.ok(texts.includes(line), `the SVG lacks ${line}`);
  assert.deepEqual([...renderGraph(dot, 'png').subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
});

test('The command line writes what it is asked for and reports its errors', needsDot, () => {
  const dir = mkdtempSync(join(tmpdir(), 'tree-view-'));
  const run = (...args) => spawnSync(process.execPath, [join(HERE, 'tree_view.mjs'), ...args], { encoding: 'utf8' });
  try {
    const r = run(FIXTURE, '--html', join(dir, 'v.html'), '--svg', join(dir, 't.svg'), '--png', join(dir, 't.png'), '--depth', '2');
    assert.equal(r.status, 0, r.stderr);
    assert.match(r.stdout, /^12 nodes: /);
    for (const f of ['v.html', 't.svg', 't.png']) assert.ok(existsSync(join(dir, f)), f);
    // Without an output named, the page goes next to the input.
    const copy = join(dir, 'tree.json');
    spawnSync('cp', [FIXTURE, copy]);
    assert.equal(run(copy).status, 0);
    assert.ok(existsSync(join(dir, 'tree.html')));
    for (const [args, status, message] of [
      [[FIXTURE, '--depth', '0'], 2, /positive whole number/],
      [[FIXTURE, '--bogus'], 2, /unknown option --bogus/],
      [[], 2, /no tree file/],
      [[join(dir, 'missing.json')], 1, /ENOENT/],
      [[join(dir, 'v.html')], 1, /JSON/],
    ]) {
      const e = run(...args);
      assert.equal(e.status, status, args.join(' '));
      assert.match(e.stderr, message);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
