// The top of a search tree as a Graphviz picture, drawn top-down with the root at the top: the
// root's best children and, below them, the expanded lines down to a chosen depth, each node
// labelled with its move and values, the chosen move and the principal variation drawn in red.
// Every level of the picture holds a bounded number of nodes, so the picture of any tree, however
// large, stays a few thousand pixels wide and a few hundred high at the defaults.
import { spawnSync } from 'node:child_process';

const PV = '#c0392b';

// A Graphviz string: quotes and backslashes escaped, line breaks as \n.
const quote = (s) => `"${String(s).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n')}"`;

export const valueText = (v) => {
  if (v === null) return '–';
  if (Math.abs(v) > 29950) return `${v > 0 ? 'M' : '-M'}${Math.ceil((30000 - Math.abs(v)) / 2)}`;
  return String(v);
};

// A count in at most four characters or so: 950, 12.3k, 4.5M.
export const countText = (n) =>
  n < 1000 ? String(n) : n < 1e6 ? `${(n / 1e3).toFixed(n < 1e4 ? 1 : 0)}k` : `${(n / 1e6).toFixed(n < 1e7 ? 1 : 0)}M`;

// What a node is when it has no children to show: "leaf" (not expanded), "mate", "stalemate" or
// "repetition"; null for an expanded node with moves.
export function endState(m, id) {
  if (m.legal[id] < 0) return 'repetition';
  if (m.size[id] === 0) return 'leaf';
  if (m.legal[id] === 0) return m.real[id] !== null && Math.abs(m.real[id]) > 29950 ? 'mate' : 'stalemate';
  return null;
}

function label(m, id, hidden) {
  const move = id === 0 ? (m.move[0] ? `root after ${m.move[0]}` : 'root') : `${m.san[id]} (${m.move[id]})`;
  const state = endState(m, id);
  const lines = [
    id === 0 ? `${move}, ${m.side[0] === 'w' ? 'White' : 'Black'} to move` : move,
    `Real ${valueText(m.real[id])}  Opt ${valueText(m.opt[id])}  Pess ${valueText(m.pess[id])}`,
    `Prb ${id === 0 || m.prb[id] === null ? '–' : m.prb[id].toFixed(3)}  size ${m.size[id]}  probes ${countText(m.work[id])}${state ? ` · ${state}` : ''}`,
  ];
  if (hidden > 0) lines.push(`… ${hidden} more ${hidden === 1 ? 'move' : 'moves'}`);
  return lines.join('\n');
}

// The DOT text. Below the root only expanded children and the pv are followed, to `depth` moves
// from the root. A node shows at most `width` children in rank order (its pv child always among
// them), and a level holds at most `level` nodes: the level is filled round by round, each
// shown parent's next child in turn, the pv first. A node's label says how many of its children
// it leaves out.
export function buildDot(m, { depth = 3, width = 6, level = 10 } = {}) {
  const lines = [
    'digraph tree {',
    '  rankdir=TB; nodesep=0.15; ranksep=0.45;',
    `  label=${quote(`Search tree: ${m.count} nodes, selected ${m.selected ? m.san[m.kids[0].find((k) => m.move[k] === m.selected)] ?? m.selected : '–'}; values from ${m.rootSide === 'w' ? 'White' : 'Black'}'s point of view; red: principal variation`)}; labelloc=t; fontname="DejaVu Sans"; fontsize=12;`,
    '  node [shape=box, style="rounded,filled", fillcolor="#f4f6f8", fontname="DejaVu Sans", fontsize=10];',
    '  edge [color="#8899aa", arrowsize=0.6];',
  ];
  const shownKids = new Map(); // parent -> its children in the picture
  let parents = [0];
  for (let d = 0; d < depth && parents.length; ++d) {
    // Each parent's candidates: its children worth drawing, the pv child first, at most `width`.
    const candidates = parents.map((id) => {
      const kids = m.kids[id].filter((k) => id === 0 || m.size[k] > 0 || m.pv[k]);
      const pvKid = kids.find((k) => m.pv[k]);
      const list = pvKid === undefined ? kids : [pvKid, ...kids.filter((k) => k !== pvKid)];
      return list.slice(0, width);
    });
    for (const id of parents) shownKids.set(id, []);
    const next = [];
    for (let round = 0; next.length < level; ++round) {
      let any = false;
      for (let i = 0; i < parents.length && next.length < level; ++i) {
        const k = candidates[i][round];
        if (k === undefined) continue;
        any = true;
        shownKids.get(parents[i]).push(k);
        next.push(k);
      }
      if (!any) break;
    }
    // Within a parent, the rank order (the pv child was only taken first).
    for (const id of parents) shownKids.get(id).sort((a, b) => m.kids[id].indexOf(a) - m.kids[id].indexOf(b));
    parents = parents.flatMap((id) => shownKids.get(id));
  }
  const nodeLine = (id) => {
    const hidden = shownKids.has(id) ? m.kids[id].length - shownKids.get(id).length : 0;
    const attrs = [`label=${quote(label(m, id, hidden))}`];
    if (m.pv[id]) attrs.push(`color="${PV}"`, 'penwidth=2', 'fontcolor="#7b1d12"');
    if (id !== 0 && m.pv[id] && m.parent[id] === 0) attrs.push('fillcolor="#fbe3df"', 'peripheries=2');
    else if (m.legal[id] < 0) attrs.push('fillcolor="#e6e6e6"');
    else if (m.size[id] === 0) attrs.push('style="rounded,filled,dashed"', 'fillcolor="#ffffff"');
    lines.push(`  n${id} [${attrs.join(', ')}];`);
  };
  nodeLine(0);
  const queue = [0];
  while (queue.length) {
    const id = queue.shift();
    for (const k of shownKids.get(id) ?? []) {
      nodeLine(k);
      lines.push(`  n${id} -> n${k}${m.pv[k] ? ` [color="${PV}", penwidth=2.5]` : ''};`);
      queue.push(k);
    }
  }
  lines.push('}', '');
  return lines.join('\n');
}

// The picture of a DOT text in one of Graphviz's formats ("svg", "png"), as a Buffer.
export function renderGraph(dot, format) {
  const p = spawnSync('dot', [`-T${format}`], { input: dot, maxBuffer: 1 << 28 });
  if (p.error) throw new Error(`cannot run Graphviz's dot (${p.error.code}); install the graphviz package`);
  if (p.status !== 0) throw new Error(`dot failed: ${p.stderr.toString().trim()}`);
  return p.stdout;
}
