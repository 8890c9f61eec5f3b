// The interactive page of a search tree: one self-contained HTML file (its style, its script
// and the tree's data inline; nothing fetched). The outline starts with the root's children
// open and builds the rows of a node only when it is opened, so a tree of 100000 nodes opens
// as fast as a small one.

// The columns the page needs, children flattened into one list with offsets.
export function pageData(m) {
  const kidStart = new Array(m.count);
  const kidList = [];
  for (let i = 0; i < m.count; ++i) {
    kidStart[i] = kidList.length;
    for (const k of m.kids[i]) kidList.push(k);
  }
  kidStart.push(kidList.length);
  return {
    rootFen: m.rootFen, rootSide: m.rootSide, selected: m.selected, scale: m.scale, count: m.count,
    move: m.move, san: m.san, side: m.side.join(''), real: m.rawReal, opt: m.rawOpt, pess: m.rawPess,
    prb: m.prb.map((p) => (p === null ? null : Math.round(p * 1000) / 1000)), size: m.size, legal: m.legal,
    probe: m.rawProbe, probeNodes: m.probeNodes, work: m.work, fen: m.fen, parent: m.parent, depth: m.depth, kidStart, kidList,
    pv: m.pv.map((p) => (p ? 1 : 0)).join(''),
  };
}

// Inside a script element the text must not close it: "<" never appears raw.
const scriptSafe = (json) => json.replace(/</g, '\\u003c').replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');

const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

export function pageHtml(m, { title = 'Search tree' } = {}) {
  const data = scriptSafe(JSON.stringify(pageData(m)));
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<style>${STYLE}</style>
</head>
<body>
<header>
  <h1>${escapeHtml(title)}</h1>
  <div id="summary"></div>
</header>
<main>
  <section id="outline">
    <div id="tools">
      <input id="search" type="search" placeholder="Find a move (Nf3, g1f3, or a line: e4 e5 Nf3)" autocomplete="off">
      <button id="show-pv" type="button">Open the pv</button>
      <button id="collapse" type="button">Collapse</button>
      <span id="legend"></span>
    </div>
    <div id="results" hidden></div>
    <div class="head row"><span class="move">move</span><span class="bar-head">Pess … Opt, mark at Real</span><span class="num">Real</span><span class="num">Opt</span><span class="num">Pess</span><span class="num">Prb</span><span class="num">size</span><span class="num">moves</span><span class="num">probes</span><span class="tags"></span></div>
    <div id="tree"></div>
  </section>
  <aside id="panel">
    <div id="board"></div>
    <div id="info"></div>
  </aside>
</main>
<script id="tree-data" type="application/json">${data}</script>
<script>(${clientMain.toString()})();</script>
</body>
</html>
`;
}

const STYLE = `
:root { --pv: #c0392b; --row: 22px; font-family: "DejaVu Sans", "Liberation Sans", sans-serif; font-size: 13px; }
body { margin: 0; color: #222; background: #fafafa; }
header { padding: 8px 14px; background: #2c3e50; color: #fff; }
header h1 { margin: 0; font-size: 17px; }
#summary { font-size: 12px; opacity: .9; margin-top: 3px; }
#summary code { background: rgba(255,255,255,.15); padding: 0 3px; }
main { display: flex; align-items: flex-start; }
#outline { flex: 1; min-width: 0; padding: 8px 10px; }
#tools { display: flex; gap: 8px; align-items: center; margin-bottom: 6px; flex-wrap: wrap; }
#search { width: 320px; padding: 3px 6px; }
#legend { font-size: 11px; color: #666; }
#results { background: #fff; border: 1px solid #ccc; max-height: 240px; overflow: auto; margin-bottom: 6px; font-size: 12px; }
#results div { padding: 2px 6px; cursor: pointer; white-space: nowrap; }
#results div:hover { background: #eef; }
.row { display: flex; align-items: center; height: var(--row); gap: 6px; white-space: nowrap; cursor: default; border-bottom: 1px solid #eee; }
.row:hover { background: #eef3fb; }
.row.sel { background: #dce8fa; }
.head { font-weight: bold; color: #555; border-bottom: 1px solid #bbb; }
.tog { display: inline-block; width: 16px; text-align: center; cursor: pointer; color: #555; user-select: none; }
.move { width: 236px; flex: none; overflow: hidden; text-overflow: ellipsis; box-sizing: border-box; }
.move small { color: #888; }
.row.pv .move b { color: var(--pv); }
.row.pv { box-shadow: inset 3px 0 0 var(--pv); }
.bar, .bar-head { position: relative; width: 260px; flex: none; height: 12px; }
.bar-head { height: auto; font-size: 11px; text-align: center; }
.bar { background: #f0f0f0; border-radius: 2px; }
.bar .zero { position: absolute; left: 50%; top: -2px; bottom: -2px; width: 1px; background: #999; }
.bar .iv { position: absolute; top: 2px; bottom: 2px; background: #7fa7d8; border-radius: 2px; }
.bar .iv.open-lo { border-left: 2px dashed #345; }
.bar .iv.open-hi { border-right: 2px dashed #345; }
.row.pv .bar .iv { background: #e59a8f; }
.bar .mk { position: absolute; top: -2px; bottom: -2px; width: 3px; margin-left: -1px; background: #111; }
.num { width: 46px; flex: none; text-align: right; font-variant-numeric: tabular-nums; }
.tags { color: #777; font-size: 11px; }
.tags .pvtag { color: var(--pv); font-weight: bold; }
#panel { position: sticky; top: 0; width: 330px; flex: none; padding: 10px; }
#board { display: grid; grid-template-columns: 14px repeat(8, 36px); grid-template-rows: repeat(8, 36px) 14px; width: max-content; border: 1px solid #555; background: #fff; }
#board .sq { display: flex; align-items: center; justify-content: center; font-size: 29px; line-height: 1; }
#board .l { background: #f0d9b5; } #board .d { background: #b58863; }
#board .hl.l { background: #f6f27a; } #board .hl.d { background: #d9c33a; }
#board .w { color: #fff; text-shadow: 0 0 1px #000, 0 0 1px #000, 0 0 2px #000; }
#board .b { color: #111; }
#board .coord { font-size: 10px; color: #555; display: flex; align-items: center; justify-content: center; }
#info { margin-top: 8px; font-size: 12px; word-break: break-word; }
#info table { border-collapse: collapse; }
#info td { padding: 1px 6px 1px 0; vertical-align: top; }
#info .line { font-family: "DejaVu Sans Mono", monospace; }
`;

// The page's script. It runs in the browser, so it uses nothing from this module.
function clientMain() {
  const D = JSON.parse(document.getElementById('tree-data').textContent);
  const UNSET = 999999;
  const MATE = 30000;
  const MATE_BOUND = 29950;
  const rootWhite = D.rootSide === 'w';
  const tree = document.getElementById('tree');
  const rendered = new Set(); // nodes whose children have rows
  let selected = 0;

  const kidsOf = (id) => D.kidList.slice(D.kidStart[id], D.kidStart[id + 1]);
  const esc = (s) => String(s).replace(/[&<>"']/g, (c) => '&#' + c.charCodeAt(0) + ';');
  // Values as the side to move at the root sees them; null for an unset one.
  const view = (v) => (Math.abs(v) >= UNSET ? null : rootWhite ? v : 0 - v);
  const valueText = (v) => {
    if (v === null) return '–';
    if (Math.abs(v) > MATE_BOUND) return (v > 0 ? 'M' : '-M') + Math.ceil((MATE - Math.abs(v)) / 2);
    return String(v);
  };
  // Bar position in [0, 1]: a log-like scale, fine near 0 and compressed towards the scale's
  // ends; mates and unset values sit at the ends.
  const K = 50;
  const span = Math.log1p(D.scale / K);
  const pos = (v, unsetSign) => {
    if (v === null) return unsetSign > 0 ? 1 : 0;
    if (Math.abs(v) > MATE_BOUND) return v > 0 ? 1 : 0;
    const x = Math.min(1, Math.log1p(Math.abs(v) / K) / span);
    return 0.5 + (v < 0 ? -x : x) / 2;
  };
  const pct = (x) => (x * 100).toFixed(2) + '%';

  function barHtml(id) {
    const sign = rootWhite ? 1 : -1;
    const o = view(D.opt[id]), p = view(D.pess[id]), r = view(D.real[id]);
    const po = pos(o, Math.sign(D.opt[id]) * sign), pp = pos(p, Math.sign(D.pess[id]) * sign);
    const lo = Math.min(po, pp), hi = Math.max(po, pp);
    const openLo = (lo === po ? o : p) === null, openHi = (hi === po ? o : p) === null;
    let cls = 'iv' + (openLo ? ' open-lo' : '') + (openHi ? ' open-hi' : '');
    let h = '<span class="bar" title="Pess ' + valueText(p) + ' … Opt ' + valueText(o) + ', Real ' + valueText(r) + '">';
    h += '<i class="zero"></i><i class="' + cls + '" style="left:' + pct(lo) + ';width:' + pct(Math.max(hi - lo, 0.004)) + '"></i>';
    if (r !== null) h += '<i class="mk" style="left:' + pct(pos(r, 0)) + '"></i>';
    return h + '</span>';
  }

  function tagsHtml(id) {
    const t = [];
    if (D.pv[id] === '1' && id !== 0) t.push('<span class="pvtag">pv</span>');
    if (D.legal[id] < 0) t.push('repetition');
    else if (D.size[id] > 0 && D.legal[id] === 0) t.push(Math.abs(D.real[id]) >= MATE ? 'mate' : 'stalemate');
    else if (D.size[id] === 0) t.push('leaf');
    return t.join(' ');
  }

  function rowHtml(id) {
    const n = D.kidStart[id + 1] - D.kidStart[id];
    const mv = id === 0 && !D.move[0] ? 'root' : '<b>' + esc(D.san[id]) + '</b> <small>' + esc(D.move[id]) + '</small>';
    return '<div class="node" data-id="' + id + '"><div class="row' + (D.pv[id] === '1' ? ' pv' : '') +
      '" data-id="' + id + '"><span class="move" style="padding-left:' + Math.min(D.depth[id], 14) * 14 + 'px">' +
      '<span class="tog">' + (n ? '▸' : '·') + '</span>' + mv +
      '</span>' + barHtml(id) + '<span class="num real">' + valueText(view(D.real[id])) + '</span><span class="num opt">' +
      valueText(view(D.opt[id])) + '</span><span class="num pess">' + valueText(view(D.pess[id])) +
      '</span><span class="num prb">' + (D.prb[id] === null ? '–' : D.prb[id].toFixed(3)) + '</span><span class="num size">' +
      D.size[id] + '</span><span class="num legal">' + (D.legal[id] < 0 ? '–' : D.legal[id]) +
      '</span><span class="num work" title="probe nodes of the subtree">' + countText(D.work[id]) + '</span><span class="tags">' +
      tagsHtml(id) + '</span></div><div class="kids" hidden></div></div>';
  }

  const countText = (n) =>
    n < 1000 ? String(n) : n < 1e6 ? (n / 1e3).toFixed(n < 1e4 ? 1 : 0) + 'k' : (n / 1e6).toFixed(n < 1e7 ? 1 : 0) + 'M';

  const nodeEl = (id) => tree.querySelector('.node[data-id="' + id + '"]');

  function open(id, yes) {
    const el = nodeEl(id);
    if (!el) return;
    const kids = el.lastElementChild;
    if (yes && !rendered.has(id)) {
      kids.innerHTML = kidsOf(id).map(rowHtml).join('');
      rendered.add(id);
    }
    kids.hidden = !yes;
    el.classList.toggle('open', yes);
    const tog = el.firstElementChild.querySelector('.tog');
    if (kidsOf(id).length) tog.textContent = yes ? '▾' : '▸';
  }

  // Opens every ancestor of a node so that its row exists, selects it and scrolls to it.
  function reveal(id) {
    const chain = [];
    for (let n = D.parent[id]; n >= 0; n = D.parent[n]) chain.push(n);
    for (let i = chain.length - 1; i >= 0; --i) open(chain[i], true);
    select(id);
    const row = nodeEl(id)?.firstElementChild;
    if (row) row.scrollIntoView({ block: 'center' });
  }

  function pathText(id) {
    const path = [];
    for (let n = id; n > 0; n = D.parent[n]) path.push(D.san[n]);
    return path.reverse().join(' ');
  }

  // The board of a node's position, its move's squares marked.
  const GLYPH = { k: '♚', q: '♛', r: '♜', b: '♝', n: '♞', p: '♟' };
  function drawBoard(id) {
    const rows = D.fen[id].split(' ')[0].split('/');
    const mv = D.move[id];
    const marked = new Set(mv ? [mv.slice(0, 2), mv.slice(2, 4)] : []);
    let h = '';
    for (let r = 0; r < 8; ++r) {
      h += '<div class="coord">' + (8 - r) + '</div>';
      let f = 0;
      for (const c of rows[r] || '') {
        if (c >= '1' && c <= '8') {
          for (let k = 0; k < Number(c) && f < 8; ++k, ++f) h += square(r, f, '');
        } else if (f < 8) {
          h += square(r, f, c);
          ++f;
        }
      }
      for (; f < 8; ++f) h += square(r, f, '');
    }
    h += '<div></div>';
    for (const f of 'abcdefgh') h += '<div class="coord">' + f + '</div>';
    document.getElementById('board').innerHTML = h;
    function square(r, f, c) {
      const name = 'abcdefgh'[f] + (8 - r);
      const cls = 'sq ' + ((r + f) % 2 ? 'd' : 'l') + (marked.has(name) ? ' hl' : '');
      if (!c) return '<div class="' + cls + '" data-sq="' + name + '"></div>';
      const white = c === c.toUpperCase();
      return '<div class="' + cls + '" data-sq="' + name + '"><span class="pc ' + (white ? 'w' : 'b') + '" data-piece="' + c + '">' +
        (GLYPH[c.toLowerCase()] || '?') + '</span></div>';
    }
  }

  function showInfo(id) {
    const state = D.legal[id] < 0 ? 'repetition' : D.size[id] > 0 ? 'expanded' : 'leaf (not expanded)';
    const rows = [
      ['line', '<span class="line">' + (esc(pathText(id)) || '(root)') + '</span>'],
      ['move', id === 0 && !D.move[0] ? '(root)' : esc(D.san[id] + ' (' + D.move[id] + ')')],
      ['to move', D.side[id] === 'w' ? 'White' : 'Black'],
      ['Real / Opt / Pess', [D.real, D.opt, D.pess].map((c) => valueText(view(c[id]))).join(' / ')],
      ['as stored', D.real[id] + ' / ' + D.opt[id] + ' / ' + D.pess[id] + ' (White\'s view)'],
      ['Prb', D.prb[id] === null ? '–' : D.prb[id].toFixed(3)],
      ['probe value', D.legal[id] < 0 ? '–' : valueText(view(D.probe[id]))],
      ['subtree', D.size[id] + ' expanded nodes'],
      ['probe nodes', D.probeNodes[id] + ' for this node, ' + D.work[id] + ' for its subtree'],
      ['legal moves', D.legal[id] < 0 ? '–' : D.legal[id]],
      ['state', state],
      ['FEN', '<span class="line">' + esc(D.fen[id]) + '</span>'],
    ];
    document.getElementById('info').innerHTML =
      '<table>' + rows.map(([k, v]) => '<tr><td>' + k + '</td><td>' + v + '</td></tr>').join('') + '</table>';
  }

  function show(id) {
    drawBoard(id);
    showInfo(id);
  }

  function select(id) {
    nodeEl(selected)?.firstElementChild.classList.remove('sel');
    selected = id;
    nodeEl(id)?.firstElementChild.classList.add('sel');
    show(id);
  }

  tree.addEventListener('click', (e) => {
    const row = e.target.closest('.row');
    if (!row) return;
    const id = Number(row.dataset.id);
    if (e.target.closest('.tog')) open(id, row.parentElement.lastElementChild.hidden);
    select(id);
  });
  tree.addEventListener('dblclick', (e) => {
    const row = e.target.closest('.row');
    if (row) open(Number(row.dataset.id), row.parentElement.lastElementChild.hidden);
  });
  tree.addEventListener('mouseover', (e) => {
    const row = e.target.closest('.row');
    if (row) show(Number(row.dataset.id));
  });
  tree.addEventListener('mouseleave', () => show(selected));

  // Search: one move (SAN or coordinates, "+" and "#" optional) anywhere in the tree, or a
  // line of moves from the root.
  const norm = (s) => s.replace(/[+#!?]/g, '');
  const matches = (id, word) => norm(D.san[id]) === word || D.move[id].toLowerCase() === word.toLowerCase();
  const results = document.getElementById('results');
  function search(text) {
    const words = text.trim().split(/\s+/).filter(Boolean).map(norm);
    if (!words.length) {
      results.hidden = true;
      return;
    }
    const found = [];
    if (words.length > 1) {
      let id = 0;
      for (const w of words) {
        id = kidsOf(id).find((k) => matches(k, w));
        if (id === undefined) break;
      }
      if (id !== undefined) found.push(id);
    } else {
      for (let id = 1; id < D.count && found.length < 200; ++id) if (matches(id, words[0])) found.push(id);
    }
    results.innerHTML = found.length
      ? found.map((id) => '<div data-id="' + id + '">' + esc(pathText(id)) + ' <small>(' + valueText(view(D.real[id])) + ')</small></div>').join('')
      : '<div>no such move in the tree</div>';
    results.hidden = false;
  }
  const box = document.getElementById('search');
  box.addEventListener('input', () => search(box.value));
  results.addEventListener('click', (e) => {
    const hit = e.target.closest('[data-id]');
    if (hit) reveal(Number(hit.dataset.id));
  });

  document.getElementById('show-pv').addEventListener('click', () => {
    let id = 0;
    for (let next; (next = kidsOf(id).find((k) => D.pv[k] === '1')) !== undefined; id = next) open(id, true);
    reveal(id);
  });
  document.getElementById('collapse').addEventListener('click', () => {
    for (const id of rendered) if (id !== 0) open(id, false);
  });

  const best = kidsOf(0).find((k) => D.pv[k] === '1');
  document.getElementById('summary').innerHTML =
    'Root <code>' + esc(D.rootFen) + '</code> · ' + (rootWhite ? 'White' : 'Black') + ' to move · selected move <b>' +
    (best === undefined ? '–' : esc(D.san[best]) + ' (' + esc(D.move[best]) + ')') + '</b> · ' + D.count + ' nodes, ' +
    D.size[0] + ' expanded, ' + countText(D.work[0]) + ' probe nodes · values from ' + (rootWhite ? 'White' : 'Black') + "'s point of view";
  document.getElementById('legend').textContent = 'bar scale: -' + D.scale + ' … 0 … +' + D.scale + ' (log-like), mates at the ends';

  tree.innerHTML = rowHtml(0);
  open(0, true);
  select(best === undefined ? 0 : best);
  // Milliseconds from the start of loading the page until the outline stands.
  window.treeView = { openedMs: performance.now(), reveal, open, search };
}
