// The tree viewer's page in a real headless Chromium, on the dump of a real search: the root's
// children appear with their values, opening a node shows its children, the pv is marked, the
// board follows the pointer and the search finds moves. A screenshot is kept. With --large N a
// tree of N nodes is made up as well and the time until its page stands is measured.
//
//   node tree_view_browser.test.mjs --engine ../build/release/quorvane --out DIR
//     [--search-ms 1000] [--large 100000 --bound-ms 2000]
//
// Exit status 77 (a skip) when Chromium is missing, except under CI=true, where that fails.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { Chess } from 'chess.js';
import { countText, valueText } from './tree_view_graph.mjs';
import { buildModel, fullFen, pathOf } from './tree_view_model.mjs';
import { pageHtml } from './tree_view_page.mjs';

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
// moves as children, and the first three of them are expanded in turn, breadth first.
function madeUpTree(n) {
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
    queue.push(...node.children.slice(0, 3));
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

  // The picture for the record: the pv open, the board of its end.
  await page.fill('#search', '');
  await page.click('#show-pv');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: join(out, 'tree_view.png') });
  console.log(`# screenshot: ${join(out, 'tree_view.png')}`);
  assert.deepEqual(errors, []);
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
