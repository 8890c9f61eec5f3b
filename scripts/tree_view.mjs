#!/usr/bin/env node
// Turns the engine's tree.json ("debug dumptree json" after a search) into an interactive,
// self-contained HTML page and, on request, a picture of the top of the tree (SVG or PNG,
// drawn by Graphviz's dot, the root at the top).
//
//   node tree_view.mjs tree.json                      writes tree.html next to tree.json
//   node tree_view.mjs tree.json --html view.html --svg top.svg --png top.png --depth 3
//
// Exit status: 0 when every file was written, 1 when reading or writing failed, 2 on a usage
// error.
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDot, renderGraph } from './tree_view_graph.mjs';
import { buildModel } from './tree_view_model.mjs';
import { pageHtml } from './tree_view_page.mjs';

const USAGE = `usage: node tree_view.mjs TREE.json [--html FILE] [--svg FILE] [--png FILE] [--dot FILE]
  [--depth N] [--width N] [--level N] [--title TEXT]
Without any output named, the page is written as TREE.html next to TREE.json. --depth (default
3) is how many moves from the root the picture follows, --width (default 6) how many children
of a node it shows at most and --level (default 10) how many nodes one level of it holds at
most; the defaults keep the picture of any tree within about 2500 x 600 pixels.`;

export function parseArgs(argv) {
  const options = { input: null, html: null, svg: null, png: null, dot: null, depth: 3, width: 6, level: 10, title: null };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    const count = () => {
      const v = value();
      if (!/^\d+$/.test(v) || Number(v) < 1) throw new Error(`${a} needs a positive whole number, not "${v}"`);
      return Number(v);
    };
    if (a === '--help' || a === '-h') options.help = true;
    else if (a === '--html' || a === '--svg' || a === '--png' || a === '--dot') options[a.slice(2)] = value();
    else if (a === '--depth') options.depth = count();
    else if (a === '--width') options.width = count();
    else if (a === '--level') options.level = count();
    else if (a === '--title') options.title = value();
    else if (a.startsWith('-')) throw new Error(`unknown option ${a}`);
    else if (options.input) throw new Error(`one tree file only, not also ${a}`);
    else options.input = a;
  }
  if (!options.help && !options.input) throw new Error('no tree file named');
  if (!options.html && !options.svg && !options.png && !options.dot && options.input)
    options.html = join(dirname(options.input), `${basename(options.input).replace(/\.json$/i, '')}.html`);
  return options;
}

export function run(options) {
  const model = buildModel(JSON.parse(readFileSync(options.input, 'utf8')));
  const written = [];
  if (options.html) {
    writeFileSync(options.html, pageHtml(model, { title: options.title ?? 'Search tree' }));
    written.push(options.html);
  }
  if (options.svg || options.png || options.dot) {
    const dot = buildDot(model, { depth: options.depth, width: options.width, level: options.level });
    if (options.dot) writeFileSync(options.dot, dot);
    if (options.svg) writeFileSync(options.svg, renderGraph(dot, 'svg'));
    if (options.png) writeFileSync(options.png, renderGraph(dot, 'png'));
    written.push(...[options.dot, options.svg, options.png].filter(Boolean));
  }
  return { model, written };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`tree_view: ${e.message}\n${USAGE}`);
    process.exit(2);
  }
  if (options.help) {
    console.log(USAGE);
    process.exit(0);
  }
  try {
    const { model, written } = run(options);
    console.log(`${model.count} nodes: ${written.join(', ')}`);
  } catch (e) {
    console.error(`tree_view: ${e.message}`);
    process.exit(1);
  }
}
