#!/usr/bin/env node
// Measures Quorvane's strength: a gauntlet against a list of opponents, each opening of the
// book played once with either colour, all games in one PGN file, and a report with a table per
// opponent (games, wins, draws, losses, score), the Elo difference with its 95% interval, the
// performance rating against the opponents of known rating, and a plot made with gnuplot.
//
//   cd scripts && npm ci
//   node gauntlet.mjs --quorvane ../build/release/quorvane --games 20 --concurrency 6
//
// Without --opponent the gauntlet plays stockfish limited to 1350, 1500 and 1700 Elo, ethereal,
// glaurung and toga2 (each on one thread, 16 MB hash, no book). An opponent's nominal rating is
// its UCI_Elo when it plays with UCI_LimitStrength, or the one given with --rating.
//
// Exit status: 0 when no game had a fault, 1 when some engine moved illegally, crashed or lost
// on time, 2 on a usage error or an engine that cannot be started (then no game is played and
// nothing is written).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';
import {
  Z95, eloEstimate, eloFigure, estimateText, performanceEstimate, scoreOf, zeroScoreLimit,
} from './elo.mjs';
import {
  CHESS960_POSITIONS, StartError, chess960Openings, gauntletJobs, parseEngine, parseOption, parseTc, playAll,
  readOpenings, setChess960, startProblems, toPgn,
} from './matchlib.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = resolve(HERE, '..');
const HERO = 'quorvane';

// The default field, weakest first. Every engine gets one thread and a small hash, and the
// engines that carry a book leave it closed so that the openings come from the gauntlet's file.
// Each comes from the Debian package named.
const STOCKFISH = '/usr/games/stockfish';
const DEFAULT_OPPONENTS = [
  ...[1350, 1500, 1700].map((elo) => ({ name: `stockfish-${elo}`, cmd: STOCKFISH, package: 'stockfish',
    options: { Threads: 1, Hash: 16, UCI_LimitStrength: 'true', UCI_Elo: elo } })),
  { name: 'ethereal', cmd: '/usr/games/ethereal-chess', package: 'ethereal-chess',
    options: { Threads: 1, Hash: 16 } },
  { name: 'glaurung', cmd: '/usr/games/glaurung', package: 'glaurung',
    options: { Threads: 1, Hash: 16, OwnBook: 'false', Ponder: 'false' } },
  { name: 'toga2', cmd: '/usr/games/toga2', package: 'toga2',
    options: { 'Number of Threads': 1, Hash: 16, OwnBook: 'false', Ponder: 'false' } },
];

const USAGE = `usage: node gauntlet.mjs [--quorvane PATH] [--opponent NAME=COMMAND ...]
  [--option NAME:OPTION=VALUE ...] [--rating NAME=ELO ...] [--tc SECONDS+INCREMENT] [--nodes N]
  [--games N] [--concurrency N] [--openings FILE] [--maxmoves N] [--chess960]
  [--pgn FILE] [--json FILE] [--report FILE] [--plot FILE]
       node gauntlet.mjs --replot JSON [--report FILE] [--plot FILE]
Quorvane (named "${HERO}" in --option) plays N games against each opponent, two per opening of
the book with the colours swapped. Any --opponent replaces the default field. --nodes N makes every
search of every engine a "go nodes N" without a clock (results that do not depend on the machine).
Defaults: --tc 10+0.1,
--games 20, --concurrency 6, --openings scripts/openings.epd, --pgn docs/gauntlet.pgn,
--json docs/gauntlet.json (the record of the games), --report docs/gauntlet.md, --plot docs/elo.png.
--replot makes the report and the plot again from a record, without playing. --chess960 plays
Chess960 (every engine gets UCI_Chess960, chessops judges the games) from the start positions of
tests/data/chess960.fen unless --openings names others.`;

function usage(message) {
  console.error(`gauntlet: ${message}\n${USAGE}`);
  process.exit(2);
}

function parseArgs(argv) {
  if (argv.includes('--help') || argv.includes('-h')) {
    console.log(USAGE);
    process.exit(0);
  }
  const cfg = { hero: { name: HERO, cmd: join(ROOT, 'build/release/quorvane'), args: [], options: [] },
    opponents: [], tc: { base: 10000, inc: 100 }, games: 20, concurrency: 6, maxMoves: 600,
    openingsPath: join(HERE, 'openings.epd'), pgn: join(ROOT, 'docs/gauntlet.pgn'),
    report: join(ROOT, 'docs/gauntlet.md'), plot: join(ROOT, 'docs/elo.png'), json: join(ROOT, 'docs/gauntlet.json'),
    replot: null, ratings: {} };
  const options = [];
  let openingsGiven = false;
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (key === '--chess960') {
      cfg.chess960 = true;
      i--;
      continue;
    }
    if (value === undefined) usage(`${key} needs a value`);
    if (key === '--quorvane') {
      cfg.hero.cmd = resolve(value);
    } else if (key === '--opponent') {
      const e = parseEngine(value);
      if (!e) usage(`opponent "${value}" is not NAME=COMMAND`);
      if (e.name === HERO) usage(`the name ${HERO} is Quorvane's`);
      cfg.opponents.push(e);
    } else if (key === '--option') {
      const o = parseOption(value);
      if (!o) usage(`option "${value}" is not NAME:OPTION=VALUE`);
      options.push(o);
    } else if (key === '--rating') {
      const m = /^([^=]+)=(-?\d+(?:\.\d+)?)$/.exec(value);
      if (!m) usage(`rating "${value}" is not NAME=ELO`);
      cfg.ratings[m[1]] = Number(m[2]);
    } else if (key === '--tc') {
      cfg.tc = parseTc(value);
      if (!cfg.tc) usage(`time control "${value}" is not SECONDS+INCREMENT`);
    } else if (key === '--nodes') {
      cfg.nodes = /^\d+$/.test(value) ? Number(value) : NaN;
      if (!(cfg.nodes > 0)) usage(`nodes "${value}" is not a positive number`);
    } else if (key === '--games') {
      cfg.games = Number.parseInt(value, 10);
    } else if (key === '--concurrency') {
      cfg.concurrency = Number.parseInt(value, 10);
    } else if (key === '--maxmoves') {
      cfg.maxMoves = Number.parseInt(value, 10);
    } else if (key === '--openings') {
      openingsGiven = true;
      cfg.openingsPath = resolve(value);
    } else if (key === '--pgn') {
      cfg.pgn = resolve(value);
    } else if (key === '--report') {
      cfg.report = resolve(value);
    } else if (key === '--plot') {
      cfg.plot = resolve(value);
    } else if (key === '--json') {
      cfg.json = resolve(value);
    } else if (key === '--replot') {
      cfg.replot = resolve(value);
    } else {
      usage(`unknown argument ${key}`);
    }
  }
  if (!(cfg.games > 0) || !(cfg.concurrency > 0) || !(cfg.maxMoves > 0)) usage('games, concurrency and maxmoves must be positive');
  if (cfg.opponents.length === 0) {
    cfg.opponents = DEFAULT_OPPONENTS.map((d) => ({ name: d.name, cmd: d.cmd, args: [], package: d.package,
      options: Object.entries(d.options).map(([name, v]) => ({ engine: d.name, name, value: String(v) })) }));
  }
  const names = new Set(cfg.opponents.map((e) => e.name));
  if (names.size !== cfg.opponents.length) usage('opponent names must differ');
  for (const o of options) {
    const e = o.engine === HERO ? cfg.hero : cfg.opponents.find((x) => x.name === o.engine);
    if (!e) usage(`option for unknown engine ${o.engine}`);
    e.options = e.options.filter((x) => x.name.toLowerCase() !== o.name.toLowerCase());
    e.options.push(o);
  }
  for (const name of Object.keys(cfg.ratings)) if (!names.has(name)) usage(`rating for unknown engine ${name}`);
  if (cfg.chess960) {
    if (!openingsGiven) cfg.openingsPath = CHESS960_POSITIONS;
    setChess960([cfg.hero, ...cfg.opponents]);
  }
  try {
    cfg.openings = cfg.chess960 && !openingsGiven ? chess960Openings() : readOpenings(cfg.openingsPath);
  } catch (e) {
    usage(e.message);
  }
  return cfg;
}

// The nominal rating of an opponent, or null: --rating first, then a UCI_Elo that the engine
// plays at because UCI_LimitStrength is on.
function nominalRating(engine, ratings) {
  if (ratings[engine.name] !== undefined) return ratings[engine.name];
  const opt = (n) => engine.options.find((o) => o.name.toLowerCase() === n.toLowerCase())?.value;
  if (String(opt('UCI_LimitStrength')).toLowerCase() === 'true' && opt('UCI_Elo') !== undefined) {
    return Number(opt('UCI_Elo'));
  }
  return null;
}

// A performance rating and its interval as text; a rating without a finite estimate shows
// its bound ("above 1756").
function ratingText(perf) {
  const est = { diff: perf.rating, lo: perf.lo, hi: perf.hi };
  return estimateText(est, { plus: false });
}

// The 95% interval of a score fraction, in percent (the exact limit at 0% and 100%).
function scoreInterval(s) {
  if (s.p === 0) return [0, 100 * zeroScoreLimit(s.n)];
  if (s.p === 1) return [100 * (1 - zeroScoreLimit(s.n)), 100];
  const se = Math.sqrt(s.variance / s.n);
  return [Math.max(0, 100 * (s.p - Z95 * se)), Math.min(100, 100 * (s.p + Z95 * se))];
}

function gitDescription() {
  try {
    const head = execFileSync('git', ['-C', ROOT, 'rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
    const dirty = execFileSync('git', ['-C', ROOT, 'status', '--porcelain', '--untracked-files=no', '--', 'src'],
      { encoding: 'utf8' }).trim();
    return dirty ? `${head} with local changes in src/` : head;
  } catch {
    return 'unknown';
  }
}

// The record of a run: what the report and the plot are made from, kept as JSON beside the
// PGN so that they can be made again with --replot.
function makeRecord(cfg, results, run) {
  return { ...run, tc: cfg.tc, nodes: cfg.nodes, chess960: cfg.chess960, games: cfg.games, concurrency: cfg.concurrency,
    hero: cfg.hero.name,
    openings: relative(ROOT, cfg.openingsPath), pgn: relative(ROOT, cfg.pgn),
    opponents: cfg.opponents.map((o) => ({ name: o.name, rating: nominalRating(o, cfg.ratings) })),
    results: results.map((g) => ({ round: g.round, white: g.white.name, black: g.black.name,
      opponent: g.opponent.name, result: g.verdict.result, reason: g.verdict.reason,
      fault: g.fault ? { engine: (g.fault.side === 'w' ? g.white : g.black).name, kind: g.fault.kind } : null,
      plies: g.moves.length - g.opening.moves.length, seconds: Math.round(g.wallMs / 100) / 10 })) };
}

// The rows of the report: one per opponent, in the order of the field.
function summarise(record) {
  return record.opponents.map((opp) => {
    const games = record.results.filter((g) => g.opponent === opp.name);
    const wdl = { w: 0, d: 0, l: 0 };
    for (const g of games) {
      if (g.result === '1/2-1/2') wdl.d++;
      else if ((g.result === '1-0') === (g.white === record.hero)) wdl.w++;
      else wdl.l++;
    }
    const plies = games.reduce((a, g) => a + g.plies, 0);
    return { name: opp.name, rating: opp.rating, ...wdl, est: eloEstimate(wdl), score: scoreOf(wdl),
      meanPlies: games.length ? plies / games.length : 0 };
  });
}

// The rows and the performance rating against the rated opponents.
function figures(record) {
  const rows = summarise(record);
  const rated = rows.filter((r) => r.rating !== null);
  return { rows, perf: performanceEstimate(rated.map((r) => ({ rating: r.rating, w: r.w, d: r.d, l: r.l }))) };
}

function writeReport(record, reportPath) {
  const { rows, perf } = figures(record);
  const results = record.results;
  const rated = rows.filter((r) => r.rating !== null);
  const all = rows.reduce((a, r) => ({ w: a.w + r.w, d: a.d + r.d, l: a.l + r.l }), { w: 0, d: 0, l: 0 });
  const allScore = scoreOf(all);
  const pgn = relative(dirname(reportPath), resolve(ROOT, record.pgn));
  const { tc } = record;
  const lines = [];
  lines.push('# Gauntlet', '');
  const limit = record.nodes ? `${record.nodes} nodes a move` : `${tc.base / 1000} s + ${tc.inc / 1000} s a game`;
  lines.push(`Quorvane (commit ${record.commit}) against ${rows.length} opponents at ${limit}`
    + `${record.chess960 ? ' in Chess960' : ''},`
    + ` ${record.games} games each: every opening of`
    + ` \`${record.openings}\` once with either colour. ${results.length} games in ${record.minutes.toFixed(1)}`
    + ` minutes on ${record.date}, ${record.concurrency} at a time (load average ${record.load.toFixed(1)} at the start);`
    + ` the games are in [${pgn}](${pgn}).`, '');
  lines.push('| opponent | rating | games | wins | draws | losses | score | Elo difference (95%) | performance (95%) |');
  lines.push('|---|---:|---:|---:|---:|---:|---:|---|---|');
  for (const r of rows) {
    const perfText = r.rating === null ? '—'
      : estimateText(r.est, { base: r.rating, plus: false });
    lines.push(`| ${r.name} | ${r.rating ?? 'unrated'} | ${r.score.n} | ${r.w} | ${r.d} | ${r.l}`
      + ` | ${(100 * r.score.p).toFixed(1)}% | ${estimateText(r.est)} | ${perfText} |`);
  }
  lines.push(`| **all** | | ${allScore.n} | ${all.w} | ${all.d} | ${all.l} | ${(100 * allScore.p).toFixed(1)}% | | |`);
  lines.push('');
  if (rated.length) {
    const figure = (x) => eloFigure(x, false);
    const text = Number.isFinite(perf.rating)
      ? `**${figure(perf.rating)}**, 95% interval [${figure(perf.lo)}, ${figure(perf.hi)}]`
      : `**${ratingText(perf)}** (95%)`;
    lines.push(`**Performance rating** against the rated opponents (${rated.map((r) => r.name).join(', ')};`
      + ` ${perf.points}/${perf.n} points): ${text}.`, '');
  }
  lines.push('![Quorvane\'s performance rating against each rated opponent, and the score per opponent](elo.png)', '');
  lines.push('Faults (illegal moves, crashes, time losses):', '');
  lines.push('| engine | illegal moves | crashes | time losses |', '|---|---:|---:|---:|');
  for (const name of [record.hero, ...record.opponents.map((o) => o.name)]) {
    const count = (kind) => results.filter((g) => g.fault?.engine === name && g.fault.kind === kind).length;
    lines.push(`| ${name} | ${count('illegal')} | ${count('crash')} | ${count('time')} |`);
  }
  const faulty = results.filter((g) => g.fault);
  if (faulty.length) {
    lines.push('', 'Games that ended by a fault:', '');
    for (const g of faulty) lines.push(`- round ${g.round}, ${g.white} – ${g.black}: ${g.reason}`);
  }
  const ends = {};
  for (const g of results) {
    const reason = g.fault ? 'fault' : g.reason;
    ends[reason] = (ends[reason] ?? 0) + 1;
  }
  const meanMoves = results.reduce((a, g) => a + g.plies, 0) / Math.max(1, results.length) / 2;
  const meanSeconds = results.reduce((a, g) => a + g.seconds, 0) / Math.max(1, results.length);
  lines.push('', `Game ends: ${Object.entries(ends).map(([k, v]) => `${k} ${v}`).join(', ')}.`
    + ` Mean game: ${meanMoves.toFixed(0)} moves after the opening, ${meanSeconds.toFixed(0)} s.`, '');
  lines.push('## How the figures are made', '');
  lines.push('- The Elo difference is the logistic one of the score fraction p: −400·log10(1/p − 1).'
    + ' Its 95% interval maps p ± 1.96·s/√n through the same curve, where s is the standard deviation of'
    + ' the single game\'s score (1, ½ or 0) around p, so that draws narrow it.');
  lines.push('- A score of 0% or 100% gives no finite difference; its interval ends at the exact two-sided 95%'
    + ' binomial limit of the score (1 − 0.025^(1/n) when no point was made).');
  lines.push('- An opponent\'s rating is its nominal one: stockfish\'s `UCI_Elo` with `UCI_LimitStrength`. Its maker'
    + ' calibrated that scale at a longer time control than this one, so the ratings are a guide, not an anchor to'
    + ' any list. The performance against one opponent is its rating plus the Elo difference.');
  lines.push('- The overall performance rating is the rating R at which the expected points against the rated'
    + ' opponents (each game scored 1/(1 + 10^((r − R)/400)) for an opponent rated r) equal the points made.'
    + ' Its interval solves the same equation for the points ± 1.96 standard errors, the error adding the'
    + ' per-opponent variances (an opponent against whom the score was 0% or 100% contributes the variance of'
    + ' a score at its 95% limit instead of none).');
  lines.push('- The unrated engines (no strength setting, no rating given with `--rating`) stay out of the'
    + ' performance rating; their rows give the score and the Elo difference against each of them only.');
  lines.push('');
  writeFileSync(reportPath, lines.join('\n'));
  return { rows, perf };
}

// The plot (elo.gp draws it): left, the performance against each rated opponent over the
// opponent's rating, with its 95% interval, the line of equal strength and the overall
// performance; right, the score against every opponent with its 95% interval. Its two data
// files as text and the variables that elo.gp reads.
export function plotInputs(record) {
  const { rows, perf } = figures(record);
  const rated = rows.filter((r) => r.rating !== null);
  // An open end of an interval is drawn 800 points out; a 0% or 100% score is drawn at its
  // bound, flagged 1 (a lower bound) or 2 (an upper bound).
  const end = (x, r) => (Number.isFinite(x) ? x : r + Math.sign(x) * 800);
  const perfRows = rated.map((r) => {
    const bound = Number.isFinite(r.est.diff) ? 0 : (r.est.diff > 0 ? 1 : 2);
    const y = r.rating + [r.est.diff, r.est.lo, r.est.hi][bound];
    return [r.rating, y, end(r.rating + r.est.lo, r.rating), end(r.rating + r.est.hi, r.rating), bound, r.name];
  });
  const scoreRows = rows.map((r, i) => {
    const [lo, hi] = scoreInterval(r.score);
    return [i, (100 * r.score.p).toFixed(2), lo.toFixed(2), hi.toFixed(2), r.name];
  });
  const line = (row) => row.map((x, i) => (i === row.length - 1 ? `"${x}"` : x)).join(' ');
  // The axes of the left plot hold every interval and the line of equal strength over the
  // opponents' ratings. The overall performance is drawn when it is finite, its open ends 800
  // points out like the others'.
  const xmin = Math.min(...perfRows.map((r) => r[0])) - 100;
  const xmax = Math.max(...perfRows.map((r) => r[0])) + 100;
  const overall = Number.isFinite(perf.rating);
  const vars = { nrated: rated.length, nopp: rows.length,
    nlower: rated.filter((r) => r.est.diff === Infinity).length,
    nupper: rated.filter((r) => r.est.diff === -Infinity).length,
    xmin, xmax, ymin: Math.min(xmin, ...perfRows.map((r) => r[2])) - 50,
    ymax: Math.max(xmax, ...perfRows.map((r) => r[3])) + 50,
    overall: overall ? 1 : 0, overall_y: overall ? perf.rating : 0,
    overall_lo: overall ? end(perf.lo, perf.rating) : 0, overall_hi: overall ? end(perf.hi, perf.rating) : 0,
    overall_text: `overall ${ratingText(perf)}`,
    title_text: `Quorvane, ${record.nodes ? `${record.nodes} nodes a move` : `${record.tc.base / 1000} s + ${record.tc.inc / 1000} s`},`
      + ` ${record.games} games per opponent` };
  if (!rated.length) Object.assign(vars, { xmin: 0, xmax: 1, ymin: 0, ymax: 1 });
  return { perf: perfRows.map(line).join('\n'), score: scoreRows.map(line).join('\n'), vars };
}

function writePlot(record, plotPath) {
  const dir = mkdtempSync(join(tmpdir(), 'gauntlet-plot-'));
  try {
    const inputs = plotInputs(record);
    writeFileSync(join(dir, 'perf.dat'), `${inputs.perf}\n`);
    writeFileSync(join(dir, 'score.dat'), `${inputs.score}\n`);
    const text = (v) => (typeof v === 'number' ? String(v) : `'${v.replace(/'/g, "''")}'`);
    const vars = [`perf='${join(dir, 'perf.dat')}'`, `score='${join(dir, 'score.dat')}'`, `out=${text(plotPath)}`,
      ...Object.entries(inputs.vars).map(([k, v]) => `${k}=${text(v)}`)];
    execFileSync('gnuplot', ['-e', vars.join('; '), join(HERE, 'elo.gp')], { stdio: ['ignore', 'inherit', 'inherit'] });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The report and the plot of a record, and its summary on the console.
function publish(record, cfg) {
  for (const p of [cfg.report, cfg.plot]) mkdirSync(dirname(p), { recursive: true });
  const { rows, perf } = writeReport(record, cfg.report);
  writePlot(record, cfg.plot);
  for (const r of rows) {
    console.log(`${record.hero} vs ${r.name}: +${r.w} =${r.d} -${r.l} (${(100 * r.score.p).toFixed(1)}%),`
      + ` Elo difference (95%) ${estimateText(r.est)}`);
  }
  if (perf.n) console.log(`performance rating (95%) ${ratingText(perf)} over ${perf.n} rated games`);
  const faulty = record.results.filter((g) => g.fault);
  for (const g of faulty) console.log(`fault: round ${g.round}, ${g.reason}`);
  console.log(`report in ${cfg.report}, plot in ${cfg.plot}`);
  return faulty.length;
}

async function main() {
  const cfg = parseArgs(process.argv.slice(2));
  if (cfg.replot) {
    publish(JSON.parse(readFileSync(cfg.replot, 'utf8')), cfg);
    return 0;
  }
  const problems = await startProblems([cfg.hero, ...cfg.opponents],
    (e) => (e.package ? ` (from the Debian package ${e.package})` : ''));
  if (problems.length) {
    for (const p of problems) console.error(`gauntlet: ${p}`);
    return 2;
  }
  const jobs = gauntletJobs(cfg.hero, cfg.opponents, cfg.openings, cfg.games);
  if (cfg.games > 2 * cfg.openings.length) {
    console.error(`gauntlet: ${cfg.openings.length} openings give ${2 * cfg.openings.length} different games; the rest repeat them`);
  }
  const load = loadavg()[0];
  const commit = gitDescription();
  const started = performance.now();
  const date = new Date().toISOString().slice(0, 10);
  let done = 0;
  const results = await playAll(jobs, cfg, cfg.concurrency, (g) => {
    done++;
    console.log(`[${done}/${jobs.length}] round ${g.round}: ${g.white.name} - ${g.black.name} ${g.verdict.result}`
      + ` (${g.verdict.reason}, ${g.moves.length} plies, ${(g.wallMs / 1000).toFixed(0)} s)`);
  });
  const minutes = (performance.now() - started) / 60000;

  for (const p of [cfg.pgn, cfg.json]) mkdirSync(dirname(p), { recursive: true });
  writeFileSync(cfg.pgn, results.map((g) => toPgn(g, cfg, 'Quorvane gauntlet')).join('\n\n') + '\n');
  const record = makeRecord(cfg, results, { commit, minutes, load, date });
  writeFileSync(cfg.json, `${JSON.stringify(record, null, 1)}\n`);
  console.log(`\n${results.length} games in ${minutes.toFixed(1)} minutes; PGN in ${cfg.pgn}, record in ${cfg.json}`);
  return publish(record, cfg) ? 1 : 0;
}

// Run as a program, not when a test imports the functions above.
if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main().then((status) => process.exit(status)).catch((e) => {
    console.error(`gauntlet: ${e instanceof StartError ? e.message : e.stack ?? e}`);
    process.exit(2);
  });
}
