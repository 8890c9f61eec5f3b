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
  const head = COLUMNS.map(([cls, text, tip]) => `<span class="${cls}" title="${escapeHtml(tip)}">${text}</span>`).join('');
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
      <span id="keys">keys: ↑ ↓ move · → open · ← close · f flip the board</span>
    </div>
    <div id="results" hidden></div>
    <section id="top-lines"><h2>Top lines <small>the root's moves as the engine ranks them, with the line the search expects after each; click one to open it</small></h2><ol id="lines"></ol></section>
    <div class="head row">${head}</div>
    <div id="tree"></div>
  </section>
  <aside id="panel">
    <div id="board"></div>
    <div id="board-tools"><button id="flip" type="button">Flip the board (f)</button></div>
    <div id="info"></div>
    <section id="legend"></section>
  </aside>
</main>
<script id="tree-data" type="application/json">${data}</script>
<script>(${clientMain.toString()})();</script>
</body>
</html>
`;
}

// The outline's columns: class, header text and the header's tooltip.
const COLUMNS = [
  ['move', 'move', 'the move in SAN, then in coordinates'],
  ['bar-head', '<i class="key real"></i> Real <i class="key opt"></i> Opt <i class="key pess"></i> Pess',
    'each value as its own mark on one scale for the whole tree, from the root side\'s point of view; the shade spans Opt to Pess when both are set'],
  ['num', 'Real', 'realistic value: a leaf\'s probe score, an expanded node\'s best child for the side to move'],
  ['num', 'Opt', 'optimistic bound of the side that made the move'],
  ['num', 'Pess', 'pessimistic bound of the side that made the move; – while unset'],
  ['num', 'Prb', 'probability of reaching the search\'s target value'],
  ['num', 'size', 'expanded nodes in the subtree; 0 for a leaf'],
  ['num legal', 'moves', 'legal moves once expanded; leaf, mate, stalemate or repetition otherwise'],
  ['num', 'probes', 'probe nodes spent on the node and its subtree'],
  ['tags', '', ''],
];

const STYLE = `
:root { --pv: #c0392b; --opt: #1e8449; --pess: #d35400; --row: 22px; font-family: "DejaVu Sans", "Liberation Sans", sans-serif; font-size: 13px; }
body { margin: 0; color: #222; background: #fafafa; }
header { padding: 8px 14px; background: #2c3e50; color: #fff; }
header h1 { margin: 0; font-size: 17px; }
#summary { font-size: 12px; opacity: .9; margin-top: 3px; }
#summary code { background: rgba(255,255,255,.15); padding: 0 3px; }
main { display: flex; align-items: flex-start; }
#outline { flex: 1; min-width: 0; padding: 8px 10px; }
#tools { display: flex; gap: 8px; align-items: center; margin-bottom: 6px; flex-wrap: wrap; }
#search { width: 320px; padding: 3px 6px; }
#keys { font-size: 11px; color: #666; }
#results { background: #fff; border: 1px solid #ccc; max-height: 240px; overflow: auto; margin-bottom: 6px; font-size: 12px; }
#results div { padding: 2px 6px; cursor: pointer; white-space: nowrap; }
#results div:hover { background: #eef; }
#top-lines { background: #fff; border: 1px solid #ccd; margin-bottom: 8px; }
#top-lines h2 { font-size: 13px; margin: 0; padding: 3px 8px; background: #eef1f5; border-bottom: 1px solid #ccd; }
#top-lines h2 small { font-weight: normal; color: #667; margin-left: 6px; }
#lines { margin: 0; padding: 0; list-style: none; max-height: 134px; overflow: auto; font-size: 12px; }
#lines li { display: flex; gap: 8px; padding: 1px 8px; cursor: pointer; white-space: nowrap; }
#lines li:hover { background: #eef3fb; }
#lines li.pv b { color: var(--pv); }
#lines .rank { width: 22px; text-align: right; color: #888; flex: none; }
#lines .san { width: 56px; flex: none; }
#lines .vals { width: 290px; flex: none; font-variant-numeric: tabular-nums; color: #444; }
#lines .line { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; font-family: "DejaVu Sans Mono", monospace; color: #333; }
.row { display: flex; align-items: center; height: var(--row); gap: 6px; white-space: nowrap; cursor: default; border-bottom: 1px solid #eee; }
.row:hover { background: #eef3fb; }
.row.sel { background: #dce8fa; outline: 1px solid #9bb7e0; }
.head { font-weight: bold; color: #555; border-bottom: 1px solid #bbb; }
.head span[title] { cursor: help; }
.tog { display: inline-block; width: 16px; text-align: center; cursor: pointer; color: #555; user-select: none; }
.move { width: 236px; flex: none; overflow: hidden; text-overflow: ellipsis; box-sizing: border-box; }
.move small { color: #888; }
.row.pv .move b { color: var(--pv); }
.row.pv { box-shadow: inset 3px 0 0 var(--pv); }
.bar, .bar-head { position: relative; width: 260px; flex: none; height: 12px; }
.bar-head { height: auto; font-size: 11px; text-align: center; }
.bar { background: #f0f0f0; border-radius: 2px; }
.bar .zero { position: absolute; left: 50%; top: -2px; bottom: -2px; width: 1px; background: #999; }
.bar .span { position: absolute; top: 3px; bottom: 3px; background: #b9cde8; }
.row.pv .bar .span { background: #f0c0b8; }
.mk { position: absolute; width: 0; height: 0; }
.mk.mark-real { top: -3px; bottom: -3px; height: auto; width: 3px; margin-left: -1px; background: #111; }
.mk.mark-opt { top: -1px; margin-left: -5px; border: 5px solid transparent; border-top: 0; border-bottom: 7px solid var(--opt); }
.mk.mark-pess { bottom: -1px; margin-left: -5px; border: 5px solid transparent; border-bottom: 0; border-top: 7px solid var(--pess); }
.key { display: inline-block; vertical-align: middle; width: 0; height: 0; margin: 0 1px 0 6px; }
.key.real { width: 3px; height: 12px; background: #111; }
.key.opt { border: 5px solid transparent; border-top: 0; border-bottom: 7px solid var(--opt); }
.key.pess { border: 5px solid transparent; border-bottom: 0; border-top: 7px solid var(--pess); }
.key.span { width: 18px; height: 7px; background: #b9cde8; }
.num { width: 46px; flex: none; text-align: right; font-variant-numeric: tabular-nums; }
.num.legal { width: 74px; }
.num.legal.word { font-size: 11px; color: #666; }
.tags { color: #777; font-size: 11px; }
.tags .pvtag { color: var(--pv); font-weight: bold; }
#panel { position: sticky; top: 0; width: 330px; flex: none; padding: 10px; max-height: 100vh; overflow: auto; box-sizing: border-box; }
#board { display: grid; grid-template-columns: 14px repeat(8, 36px); grid-template-rows: repeat(8, 36px) 14px; width: max-content; border: 1px solid #555; background: #fff; }
#board .sq { display: flex; align-items: center; justify-content: center; font-size: 29px; line-height: 1; }
#board .l { background: #f0d9b5; } #board .d { background: #b58863; }
#board .hl.l { background: #f6f27a; } #board .hl.d { background: #d9c33a; }
#board .w { color: #fff; text-shadow: 0 0 1px #000, 0 0 1px #000, 0 0 2px #000; }
#board .b { color: #111; }
#board .coord { font-size: 10px; color: #555; display: flex; align-items: center; justify-content: center; }
#board-tools { margin-top: 4px; }
#info { margin-top: 8px; font-size: 12px; word-break: break-word; }
#info table { border-collapse: collapse; }
#info td { padding: 1px 6px 1px 0; vertical-align: top; }
#info .line { font-family: "DejaVu Sans Mono", monospace; }
#legend { margin-top: 10px; font-size: 11.5px; color: #333; border-top: 1px solid #ccc; padding-top: 6px; }
#legend h2 { font-size: 12px; margin: 0 0 4px; }
#legend p { margin: 3px 0; }
#legend dl { margin: 0; display: grid; grid-template-columns: max-content 1fr; gap: 2px 6px; }
#legend dt { font-weight: bold; white-space: nowrap; }
#legend dd { margin: 0; }
`;

// The page's script. It runs in the browser, so it uses nothing from this module.
function clientMain() {
  const D = JSON.parse(document.getElementById('tree-data').textContent);
  const UNSET = 999999;
  const MATE = 30000;
  const MATE_BOUND = 29950;
  const rootWhite = D.rootSide === 'w';
  const us = rootWhite ? 'White' : 'Black';
  const them = rootWhite ? 'Black' : 'White';
  const tree = document.getElementById('tree');
  const rendered = new Set(); // nodes whose children have rows
  let selected = 0;
  let flipped = false;

  const kidsOf = (id) => D.kidList.slice(D.kidStart[id], D.kidStart[id + 1]);
  const esc = (s) => String(s).replace(/[&<>"']/g, (c) => '&#' + c.charCodeAt(0) + ';');
  // Values as the side to move at the root sees them; null for an unset one.
  const view = (v) => (Math.abs(v) >= UNSET ? null : rootWhite ? v : 0 - v);
  const valueText = (v) => {
    if (v === null) return '–';
    if (Math.abs(v) > MATE_BOUND) return (v > 0 ? 'M' : '-M') + Math.ceil((MATE - Math.abs(v)) / 2);
    return String(v);
  };
  const prbText = (id) => (id === 0 || D.prb[id] === null ? '–' : Number(D.prb[id]).toFixed(3));
  // Mark position in [0, 1]: a log-like scale, fine near 0 and compressed towards the scale's
  // ends; mates sit at the ends.
  const K = 50;
  const span = Math.log1p(D.scale / K);
  const pos = (v) => {
    if (Math.abs(v) > MATE_BOUND) return v > 0 ? 1 : 0;
    const x = Math.min(1, Math.log1p(Math.abs(v) / K) / span);
    return 0.5 + (v < 0 ? -x : x) / 2;
  };
  const pct = (x) => (x * 100).toFixed(2) + '%';

  // What a node is when it has no moves to show, or null: as the picture names it.
  function endState(id) {
    if (D.legal[id] < 0) return 'repetition';
    if (D.size[id] === 0) return 'leaf';
    if (D.legal[id] === 0) return Math.abs(D.real[id]) > MATE_BOUND && Math.abs(D.real[id]) < UNSET ? 'mate' : 'stalemate';
    return null;
  }

  // Each set value is a mark of its own: Real a black line, Opt a green triangle pointing up,
  // Pess an orange one pointing down; the span between Opt and Pess is shaded when both are set.
  function barHtml(id) {
    const o = view(D.opt[id]), p = view(D.pess[id]), r = view(D.real[id]);
    let h = '<span class="bar" title="' + esc('Real ' + valueText(r) + ' · Opt ' + (o === null ? 'unset' : valueText(o)) +
      ' · Pess ' + (p === null ? 'unset' : valueText(p))) + '"><i class="zero"></i>';
    if (o !== null && p !== null) {
      const lo = Math.min(pos(o), pos(p)), hi = Math.max(pos(o), pos(p));
      h += '<i class="span" style="left:' + pct(lo) + ';width:' + pct(hi - lo) + '"></i>';
    }
    if (o !== null) h += '<i class="mk mark-opt" style="left:' + pct(pos(o)) + '"></i>';
    if (p !== null) h += '<i class="mk mark-pess" style="left:' + pct(pos(p)) + '"></i>';
    if (r !== null) h += '<i class="mk mark-real" style="left:' + pct(pos(r)) + '"></i>';
    return h + '</span>';
  }

  function movesCell(id) {
    const state = endState(id);
    return state ? '<span class="num legal word">' + state + '</span>' : '<span class="num legal">' + esc(D.legal[id]) + '</span>';
  }

  function rowHtml(id) {
    const n = D.kidStart[id + 1] - D.kidStart[id];
    const mv = id === 0 && !D.move[0] ? 'root' : '<b>' + esc(D.san[id]) + '</b> <small>' + esc(D.move[id]) + '</small>';
    return '<div class="node" data-id="' + id + '"><div class="row' + (D.pv[id] === '1' ? ' pv' : '') +
      '" data-id="' + id + '"><span class="move" style="padding-left:' + Math.min(D.depth[id], 14) * 14 + 'px">' +
      '<span class="tog">' + (n ? '▸' : '·') + '</span>' + mv +
      '</span>' + barHtml(id) + '<span class="num real">' + esc(valueText(view(D.real[id]))) + '</span><span class="num opt">' +
      esc(valueText(view(D.opt[id]))) + '</span><span class="num pess">' + esc(valueText(view(D.pess[id]))) +
      '</span><span class="num prb">' + esc(prbText(id)) + '</span><span class="num size">' + esc(D.size[id]) + '</span>' + movesCell(id) +
      '<span class="num work" title="probe nodes of the subtree">' + esc(countText(D.work[id])) + '</span><span class="tags">' +
      (D.pv[id] === '1' && id !== 0 ? '<span class="pvtag">pv</span>' : '') + '</span></div><div class="kids" hidden></div></div>';
  }

  const countText = (n) =>
    n < 1000 ? String(n) : n < 1e6 ? (n / 1e3).toFixed(n < 1e4 ? 1 : 0) + 'k' : (n / 1e6).toFixed(n < 1e7 ? 1 : 0) + 'M';

  const nodeEl = (id) => tree.querySelector('.node[data-id="' + id + '"]');
  const isOpen = (id) => nodeEl(id)?.lastElementChild.hidden === false;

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
  function reveal(id, block = 'center') {
    const chain = [];
    for (let n = D.parent[id]; n >= 0; n = D.parent[n]) chain.push(n);
    for (let i = chain.length - 1; i >= 0; --i) if (!isOpen(chain[i])) open(chain[i], true);
    select(id);
    const row = nodeEl(id)?.firstElementChild;
    if (row) row.scrollIntoView({ block });
  }

  function pathText(id) {
    const path = [];
    for (let n = id; n > 0; n = D.parent[n]) path.push(D.san[n]);
    return path.reverse().join(' ');
  }

  // The board of a node's position, its move's squares marked; White at the bottom unless
  // flipped.
  const GLYPH = { k: '♚', q: '♛', r: '♜', b: '♝', n: '♞', p: '♟' };
  function drawBoard(id) {
    const placement = [];
    for (const row of D.fen[id].split(' ')[0].split('/')) {
      const squares = [];
      for (const c of row) {
        if (c >= '1' && c <= '8') for (let k = 0; k < Number(c); ++k) squares.push('');
        else squares.push(c);
      }
      while (squares.length < 8) squares.push('');
      placement.push(squares.slice(0, 8));
    }
    while (placement.length < 8) placement.push(['', '', '', '', '', '', '', '']);
    const mv = D.move[id];
    const marked = new Set(mv ? [mv.slice(0, 2), mv.slice(2, 4)] : []);
    // Rows from the top (index 0 is the eighth rank) and files from the left.
    const order = flipped ? [7, 6, 5, 4, 3, 2, 1, 0] : [0, 1, 2, 3, 4, 5, 6, 7];
    let h = '';
    for (const r of order) {
      h += '<div class="coord">' + (8 - r) + '</div>';
      for (const f of order) h += square(r, f, placement[r][f]);
    }
    h += '<div></div>';
    for (const f of order) h += '<div class="coord">' + 'abcdefgh'[f] + '</div>';
    const board = document.getElementById('board');
    board.innerHTML = h;
    board.dataset.flipped = flipped ? '1' : '0';
    function square(r, f, c) {
      const name = 'abcdefgh'[f] + (8 - r);
      const cls = 'sq ' + ((r + f) % 2 ? 'd' : 'l') + (marked.has(name) ? ' hl' : '');
      if (!c) return '<div class="' + cls + '" data-sq="' + name + '"></div>';
      const white = c === c.toUpperCase();
      return '<div class="' + cls + '" data-sq="' + name + '"><span class="pc ' + (white ? 'w' : 'b') + '" data-piece="' + esc(c) + '">' +
        (GLYPH[c.toLowerCase()] || '?') + '</span></div>';
    }
  }

  function showInfo(id) {
    const state = endState(id);
    const rows = [
      ['line', '<span class="line">' + (esc(pathText(id)) || '(root)') + '</span>'],
      ['move', id === 0 && !D.move[0] ? '(root)' : esc(D.san[id] + ' (' + D.move[id] + ')')],
      ['to move', D.side[id] === 'w' ? 'White' : 'Black'],
      ['Real / Opt / Pess', esc([D.real, D.opt, D.pess].map((c) => valueText(view(c[id]))).join(' / ') + ' (' + us + '\'s view)')],
      ['as stored', esc(D.real[id] + ' / ' + D.opt[id] + ' / ' + D.pess[id] + ' (White\'s view, 999999 unset)')],
      ['Prb', esc(prbText(id))],
      ['probe value', D.legal[id] < 0 ? '–' : esc(valueText(view(D.probe[id])))],
      ['subtree', esc(D.size[id] + ' expanded nodes')],
      ['probe nodes', esc(D.probeNodes[id] + ' for this node, ' + D.work[id] + ' for its subtree')],
      ['legal moves', state === 'leaf' ? 'not generated yet (a leaf)' : state ? '0 (' + state + ')' : esc(D.legal[id])],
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
    if (e.target.closest('.tog')) open(id, !isOpen(id));
    select(id);
  });
  tree.addEventListener('dblclick', (e) => {
    const row = e.target.closest('.row');
    if (row) open(Number(row.dataset.id), !isOpen(Number(row.dataset.id)));
  });
  tree.addEventListener('mouseover', (e) => {
    const row = e.target.closest('.row');
    if (row) show(Number(row.dataset.id));
  });
  tree.addEventListener('mouseleave', () => show(selected));

  // Keyboard: up and down walk the visible rows, right opens a node (or steps into an open
  // one), left closes it (or steps out to its parent), f flips the board. Keys typed into the
  // search box stay there.
  const visibleRows = () => [...tree.querySelectorAll('.row')].filter((r) => r.offsetParent !== null);
  function step(id) {
    select(id);
    nodeEl(id)?.firstElementChild.scrollIntoView({ block: 'nearest' });
  }
  document.addEventListener('keydown', (e) => {
    if (e.target.closest?.('input, textarea, select') || e.ctrlKey || e.metaKey || e.altKey) return;
    const kids = kidsOf(selected);
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      const rows = visibleRows();
      const at = rows.findIndex((r) => Number(r.dataset.id) === selected);
      const to = rows[Math.max(0, Math.min(rows.length - 1, at + (e.key === 'ArrowDown' ? 1 : -1)))];
      if (to) step(Number(to.dataset.id));
    } else if (e.key === 'ArrowRight') {
      if (!kids.length) return;
      if (!isOpen(selected)) open(selected, true);
      else step(kids[0]);
    } else if (e.key === 'ArrowLeft') {
      if (kids.length && isOpen(selected)) open(selected, false);
      else if (D.parent[selected] >= 0) step(D.parent[selected]);
    } else if (e.key === 'f' || e.key === 'F') {
      flip();
    } else {
      return;
    }
    e.preventDefault();
  });
  function flip() {
    flipped = !flipped;
    drawBoard(selected);
  }
  document.getElementById('flip').addEventListener('click', flip);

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
      ? found.map((id) => '<div data-id="' + id + '">' + esc(pathText(id)) + ' <small>(' + esc(valueText(view(D.real[id]))) + ')</small></div>').join('')
      : '<div>no such move in the tree</div>';
    results.hidden = false;
  }
  const box = document.getElementById('search');
  box.addEventListener('input', () => search(box.value));
  results.addEventListener('click', (e) => {
    const hit = e.target.closest('[data-id]');
    if (hit) reveal(Number(hit.dataset.id));
  });

  // The line the search expects after a node: its best child for the side to move, and so on
  // down to a leaf.
  function lineFrom(id) {
    const line = [id];
    for (let k; (k = kidsOf(line[line.length - 1])[0]) !== undefined; ) line.push(k);
    return line;
  }
  function openLine(ids) {
    for (const id of ids.slice(0, -1)) open(id, true);
    reveal(ids[ids.length - 1], 'nearest');
  }
  document.getElementById('show-pv').addEventListener('click', () => {
    const ids = [];
    for (let id = 0, next; (next = kidsOf(id).find((k) => D.pv[k] === '1')) !== undefined; id = next) ids.push(next);
    openLine(ids.length ? ids : [0]);
  });
  document.getElementById('collapse').addEventListener('click', () => {
    for (const id of rendered) if (id !== 0) open(id, false);
  });

  // Top lines: every root move in rank order with its values and its line.
  const lines = document.getElementById('lines');
  lines.innerHTML = kidsOf(0).map((k, i) => {
    const line = lineFrom(k);
    const text = line.slice(1).map((id) => D.san[id]).join(' ');
    return '<li data-id="' + k + '" data-end="' + line[line.length - 1] + '"' + (D.pv[k] === '1' ? ' class="pv"' : '') + '>' +
      '<span class="rank">' + (i + 1) + '.</span><span class="san"><b>' + esc(D.san[k]) + '</b></span><span class="vals">' +
      esc('Real ' + valueText(view(D.real[k])) + ' · Opt ' + valueText(view(D.opt[k])) + ' · Pess ' + valueText(view(D.pess[k])) +
      ' · Prb ' + prbText(k)) + '</span><span class="line" title="' + esc(text) + '">' + esc(text) + '</span></li>';
  }).join('');
  lines.addEventListener('click', (e) => {
    const li = e.target.closest('li[data-id]');
    if (li) openLine(lineFrom(Number(li.dataset.id)));
  });

  const best = kidsOf(0).find((k) => D.pv[k] === '1');
  document.getElementById('summary').innerHTML =
    'Root <code>' + esc(D.rootFen) + '</code> · ' + us + ' to move · selected move <b>' +
    (best === undefined ? '–' : esc(D.san[best]) + ' (' + esc(D.move[best]) + ')') + '</b> · ' + esc(D.count) + ' nodes, ' +
    esc(D.size[0]) + ' expanded, ' + esc(countText(D.work[0])) + ' probe nodes · values from ' + us + "'s point of view";

  document.getElementById('legend').innerHTML =
    '<h2>Reading the values</h2>' +
    '<p>All values are centipawns from <b>' + us + '\'s point of view</b> (' + us + ' is to move at the root): more is better for ' +
    us + '. M3 is a mate in 3 for ' + us + ', -M3 one against. – marks an unset value, which gets no mark on the bar.</p>' +
    '<dl>' +
    '<dt><i class="key real"></i> Real</dt><dd>the search\'s value: a leaf\'s probe score; for an expanded node, its best child\'s Real for the side to move there. Moves are ranked by it.</dd>' +
    '<dt><i class="key opt"></i> Opt</dt><dd>optimistic bound of the side that made the move: a probe in which that side moves twice (the other side passes), or backed up from the children. For ' +
    us + '\'s moves it normally lies right of Real, for ' + them + '\'s left.</dd>' +
    '<dt><i class="key pess"></i> Pess</dt><dd>pessimistic bound of the side that made the move, backed up from the children\'s Opt; unset until the node\'s children give one.</dd>' +
    '<dt><i class="key span"></i></dt><dd>the span from Opt to Pess, shaded only when both are set. The bar\'s scale is the same for the whole tree: -' +
    esc(D.scale) + ' … 0 … +' + esc(D.scale) + ', finer near 0, mates at the ends.</dd>' +
    '</dl>' +
    '<p><b>When Opt and Pess do not bracket Real</b> (Real outside the shade, or Opt on the wrong side of Real): the bounds come from small node-limited probes, not proofs, and are backed up apart from Real. The probes then disagree about the move: its value is unsettled, and a deeper look may carry Real past either bound. The search still ranks moves by Real.</p>' +
    '<dl>' +
    '<dt>Prb</dt><dd>the chance that the move reaches the value the search is trying to prove (its target), worked out from Real and the far bound; 0 to 1. The root has none.</dd>' +
    '<dt>size</dt><dd>expanded nodes in the subtree, the node included; 0 for a leaf.</dd>' +
    '<dt>moves</dt><dd>legal moves of an expanded position; otherwise leaf (not expanded yet), mate, stalemate, or repetition (a position met before, scored 0).</dd>' +
    '<dt>probes</dt><dd>probe nodes spent on the node and everything below it: where the search\'s time went.</dd>' +
    '<dt>pv</dt><dd>the principal variation the engine reported, in red.</dd>' +
    '</dl>';

  tree.innerHTML = rowHtml(0);
  open(0, true);
  select(best === undefined ? 0 : best);
  // Milliseconds from the start of loading the page until the outline stands.
  window.treeView = { openedMs: performance.now(), reveal, open, search };
}
