// The top of a search tree as a Graphviz picture: the root, its children and, below them, the
// expanded lines down to a chosen depth, each node labelled with its move and values, the
// chosen move and the principal variation drawn in red.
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

function label(m, id) {
  const move = id === 0 ? (m.move[0] ? `root after ${m.move[0]}` : 'root') : `${m.san[id]} (${m.move[id]})`;
  const state = m.legal[id] < 0 ? ' · repetition' : m.size[id] === 0 ? ' · leaf' : '';
  return [
    id === 0 ? `${move}, ${m.side[0] === 'w' ? 'White' : 'Black'} to move` : move,
    `Real ${valueText(m.real[id])}  Opt ${valueText(m.opt[id])}  Pess ${valueText(m.pess[id])}`,
    `Prb ${m.prb[id] === null ? '–' : m.prb[id].toFixed(3)}  size ${m.size[id]}  probes ${countText(m.work[id])}${state}`,
  ].join('\n');
}

// The DOT text. Below the root only expanded children and the pv are followed, to `depth`
// moves from the root; a node shows at most `width` children in rank order (its pv child
// always among them) and a note of how many it leaves out.
export function buildDot(m, { depth = 3, width = 12 } = {}) {
  const lines = [
    'digraph tree {',
    '  rankdir=LR; nodesep=0.12; ranksep=0.5;',
    `  label=${quote(`Search tree: ${m.count} nodes, selected ${m.selected ? m.san[m.kids[0].find((k) => m.move[k] === m.selected)] ?? m.selected : '–'}; values from ${m.rootSide === 'w' ? 'White' : 'Black'}'s point of view; red: principal variation`)}; labelloc=t; fontname="DejaVu Sans"; fontsize=12;`,
    '  node [shape=box, style="rounded,filled", fillcolor="#f4f6f8", fontname="DejaVu Sans", fontsize=10];',
    '  edge [color="#8899aa", arrowsize=0.6];',
  ];
  const nodeLine = (id) => {
    const attrs = [`label=${quote(label(m, id))}`];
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
    if (m.depth[id] >= depth) continue;
    const kids = m.kids[id].filter((k) => id === 0 || m.size[k] > 0 || m.pv[k]);
    let shown = kids.slice(0, width);
    const pvKid = kids.find((k) => m.pv[k]);
    if (pvKid !== undefined && !shown.includes(pvKid)) shown = [pvKid, ...shown.slice(0, width - 1)];
    for (const k of shown) {
      nodeLine(k);
      lines.push(`  n${id} -> n${k}${m.pv[k] ? ` [color="${PV}", penwidth=2.5]` : ''};`);
      queue.push(k);
    }
    const hidden = m.kids[id].length - shown.length;
    if (hidden > 0) {
      lines.push(`  more${id} [label=${quote(`… ${hidden} more ${hidden === 1 ? 'move' : 'moves'}`)}, shape=plaintext, style="", fontcolor="#667788"];`);
      lines.push(`  n${id} -> more${id} [style=dotted];`);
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
