// The tree viewer's page in a real headless Chromium, on the dump of a real search: the root's
// children appear with their values, opening a node shows its children, the pv is marked, the
// board follows the pointer, the search finds moves, the top lines match the tree and the
// legend explains the values. On the small fixture tree: the marks of rows with unset values,
// the words for nodes without moves and the keyboard. The default picture of a large made-up
// tree stays small with the root at the top. A screenshot is kept. With --large N a tree of N
// nodes is made up as well and the time until its page stands is measured.
//
//   node tree_view_browser.test.mjs --engine ../build/release/quorvane --out DIR
//     [--search-ms 1000] [--large 100000 --bound-ms 2000]
//
// Exit status 77 (a skip) when Chromium is missing, except under CI=true, where that fails.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { Chess } from 'chess.js';
import { countText, valueText } from './tree_view_graph.mjs';
import { buildModel, fullFen, pathOf } from './tree_view_model.mjs';
import { pageHtml } from './tree_view_page.mjs';
import { parseArgs, run as treeView } from './tree_view.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
if (!existsSync(CHROMIUM)) {
  if (process.env.CI === 'true') throw new Error(`no Chromium at ${CHROMIUM}`);
  console.log(`# skipped: no Chromium at ${CHROMIUM}`);
  process.exit(77);
}
const { chromium } = await import('playwright-core');

const args = { engine: null, out: null, 'search-ms': '1000', large: '0', 'bound-ms': '2000' };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in args) || i + 1 >= process.argv.length) throw new Error(`bad argument ${process.argv[i]}`);
  args[key] = process.argv[i + 1];
}
if (!args.engine) throw new Error('--engine BINARY is needed');
const work = mkdtempSync(join(tmpdir(), 'tree-view-browser-'));
const out = resolve(args.out ?? work);
mkdirSync(out, { recursive: true });

// A search of the engine from a position with play on both wings, dumped as tree.json.
const POSITION = 'startpos moves e2e4 e7e5 g1f3 b8c6 f1b5';
function searchDump(ms) {
  const dir = join(work, `search-${ms}`);
  mkdirSync(dir);
  const p = spawnSync(resolve(args.engine), {
    cwd: dir, input: `position ${POSITION}\ngo movetime ${ms}\ndebug dumptree json\n`, encoding: 'utf8',
    timeout: 120000 + 4 * ms,
  });
  assert.equal(p.status, 0, p.stderr || String(p.error));
  const bestmove = p.stdout.split('\n').find((l) => l.startsWith('bestmove ')).split(' ')[1];
  const data = JSON.parse(readFileSync(join(dir, 'tree.json'), 'utf8'));
  assert.equal(data.selected, bestmove);
  return data;
}

// A made-up tree of about n nodes with real positions: every expanded node has all its legal
// moves as children, and the first `expand` of them are expanded in turn, breadth first.
function madeUpTree(n, expand = 3) {
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const leaf = (move, fen) => {
    const real = Math.round((random() - 0.5) * 400);
    return {
      move, side: fen.split(' ')[1], real, opt: real + Math.round(random() * 100), pess: real - Math.round(random() * 100),
      prb: Math.round(random() * 1000) / 1000, size: 0, legal: 0, probe: real, expanded: false, fen, children: [],
    };
  };
  const engineFen = (fen) => `${fen.split(' ').slice(0, 4).join(' ')} `;
  const root = leaf('', engineFen(new Chess().fen()));
  const queue = [root];
  let count = 1;
  while (queue.length && count < n) {
    const node = queue.shift();
    for (const mv of new Chess(fullFen(node.fen)).moves({ verbose: true })) {
      node.children.push(leaf(mv.lan, engineFen(mv.after)));
      ++count;
    }
    node.expanded = true;
    node.legal = node.children.length;
    queue.push(...node.children.slice(0, expand));
  }
  const sizes = (node) => (node.size = node.expanded ? 1 + node.children.reduce((s, c) => s + sizes(c), 0) : 0);
  sizes(root);
  const pv = [];
  for (let node = root; node.children.length; ) {
    const white = node.side === 'w';
    node = node.children.reduce((b, c) => ((white ? c.real > b.real : c.real < b.real) ? c : b));
    pv.push(node.move);
  }
  return { fen: root.fen, selected: pv[0], pv, root, nodeCount: count };
}

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

// The page of a tree, opened; returns the page, the model and the time until it stood.
async function openPage(data, name) {
  const model = buildModel(data);
  const file = join(work, `${name}.html`);
  writeFileSync(file, pageHtml(model, { title: `Search tree: ${POSITION}` }));
  const page = await browser.newPage({ viewport: { width: 1320, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const start = Date.now();
  await page.goto(`file://${file}`);
  await page.waitForFunction(() => window.treeView, null, { polling: 10, timeout: 60000 });
  const wallMs = Date.now() - start;
  const openedMs = await page.evaluate(() => window.treeView.openedMs);
  return { page, model, errors, wallMs, openedMs };
}

const rowsUnder = (page, id) =>
  page.$$eval(`.node[data-id="${id}"] > .kids:not([hidden]) > .node > .row`, (rows) =>
    rows.map((r) => ({
      id: Number(r.dataset.id), san: r.querySelector('.move b').textContent, real: r.querySelector('.real').textContent,
      opt: r.querySelector('.opt').textContent, pess: r.querySelector('.pess').textContent, pv: r.classList.contains('pv'),
      work: r.querySelector('.work').textContent,
    })));

function checkRows(rows, model, id) {
  assert.deepEqual(rows.map((r) => r.id), model.kids[id], `the children of node ${id} in rank order`);
  for (const r of rows) {
    assert.equal(r.san, model.san[r.id]);
    assert.deepEqual([r.real, r.opt, r.pess], [model.real[r.id], model.opt[r.id], model.pess[r.id]].map(valueText), r.san);
    assert.equal(r.pv, model.pv[r.id], `pv mark of ${r.san}`);
    assert.equal(r.work, countText(model.work[r.id]), `probe nodes of ${r.san}`);
  }
}

test(`a ${args['search-ms']} ms search: values, opening nodes, the pv, the board and the search box`, async () => {
  const data = searchDump(Number(args['search-ms']));
  const { page, model, errors, wallMs } = await openPage(data, 'search');
  console.log(`# page of a ${model.count}-node tree (${data.root.size} expanded) open after ${wallMs} ms`);
  assert.ok(model.kids[0].length >= 20, 'the root has its legal moves as children');
  assert.ok(model.work[0] > 0, 'the probes are counted');

  // The root is open with all its children, ranked and with their values; just one is the pv.
  const rootRows = await rowsUnder(page, 0);
  checkRows(rootRows, model, 0);
  assert.equal(rootRows.filter((r) => r.pv).map((r) => model.move[r.id]).join(), data.pv[0]);
  assert.ok(await page.$eval('.node[data-id="0"] > .row', (r) => r.classList.contains('pv')));

  // Opening an expanded child that is not on the pv shows its children; nothing is drawn for
  // a node before it is opened.
  const other = model.kids[0].find((k) => model.kids[k].length && !model.pv[k]) ?? model.kids[0].find((k) => model.kids[k].length);
  assert.equal(await page.$$eval(`.node[data-id="${other}"] .node`, (n) => n.length), 0);
  await page.click(`.node[data-id="${other}"] > .row .tog`);
  checkRows(await rowsUnder(page, other), model, other);

  // The board of the hovered node is its position, the move's squares marked.
  const grandchild = model.kids[other][0];
  await page.hover(`.node[data-id="${grandchild}"] > .row`);
  const board = await page.$$eval('#board .sq', (sq) => sq.map((s) => s.querySelector('.pc')?.dataset.piece ?? '.').join(''));
  const placement = fullFen(model.fen[grandchild]).split(' ')[0].replace(/\d/g, (d) => '.'.repeat(Number(d))).replace(/\//g, '');
  assert.equal(board, placement);
  const marked = await page.$$eval('#board .sq.hl', (sq) => sq.map((s) => s.dataset.sq).sort());
  assert.deepEqual(marked, [model.move[grandchild].slice(0, 2), model.move[grandchild].slice(2, 4)].sort());
  assert.match(await page.textContent('#info'), new RegExp(`${pathOf(model, grandchild).join(' ').replace(/[+]/g, '\\+')}`));

  // "Open the pv" opens the whole line and selects its end; every marked row is on it.
  await page.click('#show-pv');
  const pvRows = await page.$$eval('.row.pv', (rows) => rows.filter((r) => r.offsetParent).map((r) => Number(r.dataset.id)));
  const pvPath = pvRows.slice(1).map((id) => model.move[id]);
  assert.deepEqual(pvPath, data.pv);
  assert.equal(await page.$eval('.row.sel', (r) => Number(r.dataset.id)), pvRows.at(-1));

  // The search box: a line of moves from the root (two moves here), and one move found
  // anywhere.
  await page.click('#collapse');
  await page.fill('#search', pathOf(model, grandchild).join(' '));
  const hit = await page.$$eval('#results [data-id]', (r) => r.map((x) => Number(x.dataset.id)));
  assert.deepEqual(hit, [grandchild]);
  await page.fill('#search', model.move[grandchild]);
  const hits = await page.$$eval('#results [data-id]', (r) => r.map((x) => Number(x.dataset.id)));
  assert.ok(hits.includes(grandchild) && hits.every((id) => model.move[id] === model.move[grandchild]));
  await page.click(`#results [data-id="${grandchild}"]`);
  assert.equal(await page.$eval('.row.sel', (r) => Number(r.dataset.id)), grandchild);
  await page.fill('#search', 'Qxh9');
  assert.match(await page.textContent('#results'), /no such move/);

  // The top lines: every root move in the tree's rank order, its values and the line after it
  // (each node's first ranked child, down to a leaf); the pv's move is marked; a click opens the
  // line and selects its end.
  const lines = await page.$$eval('#lines li', (li) => li.map((l) => ({
    id: Number(l.dataset.id), pv: l.classList.contains('pv'), vals: l.querySelector('.vals').textContent,
    line: l.querySelector('.line').textContent,
  })));
  assert.deepEqual(lines.map((l) => l.id), model.kids[0]);
  const lineOf = (id) => {
    const ids = [id];
    while (model.kids[ids.at(-1)].length) ids.push(model.kids[ids.at(-1)][0]);
    return ids;
  };
  for (const l of lines) {
    assert.equal(l.line, lineOf(l.id).slice(1).map((id) => model.san[id]).join(' '));
    assert.equal(l.vals, `Real ${valueText(model.real[l.id])} · Opt ${valueText(model.opt[l.id])} · Pess ${valueText(model.pess[l.id])}`
      + ` · Prb ${model.prb[l.id].toFixed(3)}`);
    assert.equal(l.pv, model.move[l.id] === data.pv[0]);
  }
  const second = lineOf(model.kids[0][1]);
  await page.click('#collapse');
  await page.click(`#lines li[data-id="${model.kids[0][1]}"]`);
  assert.equal(await page.$eval('.row.sel', (r) => Number(r.dataset.id)), second.at(-1));
  for (const id of second) assert.ok(await page.isVisible(`.node[data-id="${id}"] > .row`), `row ${model.san[id]} of the line`);

  // The legend names the side whose view the values take and what unbracketed bounds mean; every
  // column header explains itself.
  const legend = await page.textContent('#legend');
  assert.match(legend, /centipawns from Black's point of view/);
  assert.match(legend, /When Opt and Pess do not bracket Real/);
  const terms = await page.$$eval('#legend dt', (dt) => dt.map((d) => d.textContent.trim()));
  for (const word of ['Real', 'Opt', 'Pess', 'Prb', 'size', 'moves', 'probes']) assert.ok(terms.includes(word), `legend entry ${word}`);
  const tips = await page.$$eval('.head.row > span', (h) => h.filter((x) => x.textContent).map((x) => x.title));
  assert.equal(tips.length, 9);
  assert.ok(tips.every((t) => t.length > 10), tips.join(' | '));

  // The picture for the record: the pv open, the board of its end.
  await page.fill('#search', '');
  await page.click('#show-pv');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(out, 'tree_view.png') });
  console.log(`# screenshot: ${join(out, 'tree_view.png')}`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the fixture tree: marks of unset values, the words for nodes without moves, the keyboard', async () => {
  const data = JSON.parse(readFileSync(join(HERE, '..', 'tests', 'data', 'tree_view_fixture.json'), 'utf8'));
  // Two leaves under the promotion made into a mate and a stalemate (expanded, no moves).
  const [, queen] = data.root.children;
  Object.assign(queen.children[1], { expanded: true, size: 1, legal: 0, real: 30000, opt: 30000, pess: 30000 });
  Object.assign(queen.children[2], { expanded: true, size: 1, legal: 0, real: 0, opt: 0, pess: 0 });
  const { page, model, errors } = await openPage(data, 'fixture');
  const byMove = (parent, move) => model.kids[parent].find((k) => model.move[k] === move);
  const queenId = byMove(0, 'b7b8q');
  const bar = (id) => page.$eval(`.node[data-id="${id}"] > .row .bar`, (b) => {
    const left = (sel) => (b.querySelector(sel) ? Number.parseFloat(b.querySelector(sel).style.left) : null);
    const span = b.querySelector('.span');
    return { real: left('.mark-real'), opt: left('.mark-opt'), pess: left('.mark-pess'),
      span: span ? [Number.parseFloat(span.style.left), Number.parseFloat(span.style.left) + Number.parseFloat(span.style.width)] : null };
  });
  // An unset value has no mark, and without both bounds nothing is shaded; the set values keep
  // their order on the scale.
  const castle = await bar(byMove(0, 'e1g1')); // Real 20, Opt 40, Pess unset
  assert.ok(castle.pess === null && castle.span === null && castle.real < castle.opt, JSON.stringify(castle));
  const rook = await bar(byMove(0, 'a1a2')); // Real 50, Opt unset, Pess 20
  assert.ok(rook.opt === null && rook.span === null && rook.pess < rook.real, JSON.stringify(rook));
  // Both set: the shade runs from the Pess mark to the Opt mark.
  const promo = await bar(queenId); // Real 50, Opt 90, Pess 30
  assert.ok(promo.pess < promo.real && promo.real < promo.opt, JSON.stringify(promo));
  assert.ok(Math.abs(promo.span[0] - promo.pess) < 0.02 && Math.abs(promo.span[1] - promo.opt) < 0.02, JSON.stringify(promo));
  const moves = (id) => page.textContent(`.node[data-id="${id}"] > .row .legal`);
  assert.equal(await moves(byMove(0, 'h1h2')), 'repetition');
  assert.equal(await moves(byMove(0, 'a1a2')), 'leaf');
  assert.equal(await moves(queenId), '3');

  // Keyboard, from the selected pv move: right opens it, right again steps to its first child,
  // down to the next row, left from a node without children goes to the parent, left again
  // closes it, up reaches the root; f flips the board.
  const sel = () => page.$eval('.row.sel', (r) => Number(r.dataset.id));
  const shown = (id) => page.isVisible(`.node[data-id="${id}"] > .row`);
  assert.equal(await sel(), queenId);
  assert.ok(!(await shown(model.kids[queenId][0])));
  await page.keyboard.press('ArrowRight');
  assert.ok(await shown(model.kids[queenId][0]));
  assert.equal(await moves(byMove(queenId, 'e8e7')), 'mate');
  assert.equal(await moves(byMove(queenId, 'e8f7')), 'stalemate');
  await page.keyboard.press('ArrowRight');
  assert.equal(await sel(), model.kids[queenId][0]);
  await page.keyboard.press('ArrowDown');
  assert.equal(await sel(), model.kids[queenId][1]);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await sel(), queenId);
  await page.keyboard.press('ArrowLeft');
  assert.ok(!(await shown(model.kids[queenId][0])));
  const ranks = model.kids[0].indexOf(queenId);
  for (let i = 0; i <= ranks; ++i) await page.keyboard.press('ArrowUp');
  assert.equal(await sel(), 0);
  const corner = () => page.$eval('#board .sq', (sq) => sq.dataset.sq);
  assert.equal(await corner(), 'a8');
  await page.keyboard.press('f');
  assert.equal(await corner(), 'h1');
  assert.equal(await page.$$eval('#board .coord', (c) => c.map((x) => x.textContent).join('')), '12345678hgfedcba');
  // Keys typed into the search box stay there.
  await page.click('#search');
  await page.keyboard.press('f');
  assert.equal(await corner(), 'h1');
  assert.deepEqual(errors, []);
  await page.close();
});

// Texts that become elements or scripts if a page inserts them raw: an element, a script, an
// attribute broken out of with either quote, and the sequence that would end the data's script.
const MARKUP = [
  '<img id="INJ-img" src="x:" onerror="window.injected=1;document.title=\'PWNED\'">',
  '<script id="INJ-script">window.injected=1</script>',
  '"><b id="INJ-dq">', "'><b id='INJ-sq'>", '</script><i id="INJ-end">',
].join(' ');

// Every element of the page is the page's own: none carries an id from the markup, no script
// ran, the page's two scripts are the only ones, and the title is the text given.
async function checkNothingInjected(page, errors, title) {
  const found = await page.evaluate(() => ({
    ids: [...document.querySelectorAll('[id^="INJ"]')].map((e) => e.id),
    handlers: [...document.querySelectorAll('*')].filter((e) => e.hasAttribute('onerror')).length,
    scripts: document.scripts.length, injected: window.injected ?? null, title: document.title,
  }));
  assert.deepEqual(found, { ids: [], handlers: 0, scripts: 2, injected: null, title }, JSON.stringify(found));
  assert.deepEqual(errors, []);
}

// Runs every part of the page that draws data: each node opened, shown on the board and in the
// panel, the search box with a move and with the markup.
async function visitEverything(page, model) {
  await page.evaluate((n) => {
    for (let id = 0; id < n; ++id) window.treeView.open(id, true);
  }, model.count);
  for (let id = 0; id < model.count; ++id) await page.hover(`.node[data-id="${id}"] > .row`);
  for (const text of ['e1g1', 'b8=Q+', MARKUP]) {
    await page.fill('#search', text);
    if (await page.$('#results [data-id]')) await page.click('#results [data-id]');
  }
  await page.click('#show-pv');
}

// A page file opened, with every part of it visited; its errors are collected.
async function openVisited(file, model) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`file://${file}`);
  await page.waitForFunction(() => window.treeView, null, { timeout: 60000 });
  await visitEverything(page, model);
  return { page, errors };
}

test('markup in every field of a tree.json puts no element or script of its own into the page', async () => {
  // Every text of the file holds the markup, and so does the title: the page is built and shows
  // it as text. A number that is not one is refused by the page builder, naming its node.
  const data = JSON.parse(readFileSync(join(HERE, '..', 'tests', 'data', 'tree_view_fixture.json'), 'utf8'));
  const walk = (node, f) => {
    f(node);
    for (const c of node.children) walk(c, f);
  };
  walk(data.root, (n) => {
    n.move = `${n.move}${MARKUP}`;
    n.fen = `${MARKUP} ${n.fen}`;
  });
  Object.assign(data, { fen: `${MARKUP}${data.fen}`, selected: `${data.selected}${MARKUP}`, pv: data.pv.map((m) => `${m}${MARKUP}`) });
  const input = join(work, 'markup.json'), html = join(work, 'markup.html');
  writeFileSync(input, JSON.stringify(data));
  const { model } = treeView(parseArgs([input, '--html', html, '--title', MARKUP]));
  const { page, errors } = await openVisited(html, model);
  await checkNothingInjected(page, errors, MARKUP);
  assert.ok((await page.textContent('#summary')).includes(MARKUP), 'the markup is shown as text');
  assert.ok((await page.textContent('#info')).includes(MARKUP));
  await page.close();
  for (const field of ['size', 'legal', 'real', 'opt', 'pess', 'prb', 'probe', 'probeNodes']) {
    const bad = JSON.parse(JSON.stringify(data));
    bad.root.children[1][field] = MARKUP;
    assert.throws(() => buildModel(bad), (e) => e.message.startsWith('tree.json: the node "b7b8q<img') &&
      e.message.includes(`...: ${field} must be`), field);
  }

  // The page alone, from columns that no builder checked: every column that comes from the file
  // holds the markup, and the page still inserts it only as text.
  const raw = buildModel(JSON.parse(readFileSync(join(HERE, '..', 'tests', 'data', 'tree_view_fixture.json'), 'utf8')));
  for (const column of ['move', 'san', 'real', 'opt', 'pess', 'rawReal', 'rawOpt', 'rawPess', 'prb', 'size', 'legal', 'probe',
    'rawProbe', 'probeNodes', 'work', 'fen'])
    raw[column] = raw[column].map(() => MARKUP);
  Object.assign(raw, { rootFen: MARKUP, selected: MARKUP, scale: MARKUP });
  const rawFile = join(work, 'markup-raw.html');
  writeFileSync(rawFile, pageHtml(raw, { title: 'raw' }));
  const { page: rawPage, errors: rawErrors } = await openVisited(rawFile, raw);
  await checkNothingInjected(rawPage, rawErrors, 'raw');
  await rawPage.close();
});

test('the default picture of a large tree opens in any viewer, the root at the top', async () => {
  const data = madeUpTree(20000, Infinity);
  const input = join(work, 'wide.json');
  writeFileSync(input, JSON.stringify(data));
  const png = join(work, 'wide.png'), svg = join(work, 'wide.svg');
  const { model } = treeView(parseArgs([input, '--png', png, '--svg', svg])); // the command line's defaults
  // Every root move and the expanded nodes below are far more than a picture can hold.
  assert.ok(model.kids[0].length === 20 && model.kids[0].every((k) => model.kids[k].length > 15));
  const head = readFileSync(png);
  const [width, height] = [head.readUInt32BE(16), head.readUInt32BE(20)];
  console.log(`# default picture of ${model.count} nodes: ${width} x ${height} pixels`);
  assert.ok(height <= 4000 && width <= 4000, `${width} x ${height}`);
  // The root's box is the highest of all.
  const page = await browser.newPage();
  await page.goto(`file://${svg}`);
  const tops = await page.$$eval('g.node', (g) => g.map((n) => ({ title: n.querySelector('title').textContent, top: n.getBoundingClientRect().top })));
  assert.ok(tops.length > 20);
  const rootTop = tops.find((t) => t.title === 'n0').top;
  assert.ok(tops.every((t) => t.title === 'n0' || t.top > rootTop), JSON.stringify(tops.slice(0, 5)));
  await page.close();
});

test(`a made-up tree of ${args.large} nodes opens within ${args['bound-ms']} ms`, { skip: args.large === '0' }, async () => {
  const made = Date.now();
  const data = madeUpTree(Number(args.large));
  console.log(`# made up ${data.nodeCount} nodes in ${Date.now() - made} ms`);
  const { page, model, errors, wallMs, openedMs } = await openPage(data, 'large');
  const bytes = readFileSync(join(work, 'large.html')).length;
  console.log(`# page of ${model.count} nodes (${(bytes / 1e6).toFixed(1)} MB): open after ${wallMs} ms, ${openedMs.toFixed(0)} ms after navigation start`);
  checkRows(await rowsUnder(page, 0), model, 0);
  const opened = model.kids[0].find((k) => model.kids[k].length);
  await page.click(`.node[data-id="${opened}"] > .row .tog`);
  checkRows(await rowsUnder(page, opened), model, opened);
  assert.ok(wallMs < Number(args['bound-ms']), `${wallMs} ms`);
  assert.deepEqual(errors, []);
  await page.close();
});
