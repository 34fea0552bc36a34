// Lays fresh seeds of every generated set out in headless Chromium and with layout-probe, and
// prints how many agree per set, then the first disagreements reduced to minimal documents. The
// seeds are drawn from the whole space, without the exclusions the committed sets still make:
//
//   node sweep.mjs [seeds per set]          (default 200)
//
// LAYOUT_SWEEP_SETS=generated,generated-grid limits the sets; LAYOUT_SWEEP_FROM picks the first
// seed offset (default 100000, past every committed seed); LAYOUT_SWEEP_SHOW the number of
// disagreements reduced and printed per set (default 3); LAYOUT_PROBE the probe binary.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { GENERATED_SETS, measure, openBrowser } from './goldens.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const probe = process.env.LAYOUT_PROBE || path.resolve(here, '../../../build/bin/layout-probe');
const perSet = Number(process.argv[2] || 200);
const from = Number(process.env.LAYOUT_SWEEP_FROM || 100000);
const show = Number(process.env.LAYOUT_SWEEP_SHOW || 3);
const only = process.env.LAYOUT_SWEEP_SETS ? new Set(process.env.LAYOUT_SWEEP_SETS.split(',')) : null;
// The tolerance of `layout-probe --check`.
const TOLERANCE = 0.02;

function probeRects(doc) {
  const r = spawnSync(probe, [], { input: JSON.stringify(doc), encoding: 'utf8' });
  if (r.status !== 0) return { error: (r.stderr || `exit ${r.status}`).trim() };
  return { rects: r.stdout.trim().split('\n').map((l) => JSON.parse(l)) };
}

// The first node whose rectangle differs, or null when the two agree.
function firstDifference(expected, got) {
  if (got.error) return { node: -1, got: got.error };
  for (let i = 0; i < expected.length; i++) {
    if (expected[i].some((v, k) => !(Math.abs(v - got.rects[i][k]) <= TOLERANCE))) {
      return { node: i, expected: expected[i], got: got.rects[i] };
    }
  }
  return null;
}

async function disagreement(page, doc) {
  return firstDifference(await measure(page, doc), probeRects(doc));
}

// Smaller documents that still disagree: whole subtrees dropped, then style properties (but
// display and position), then content, each kept out while the disagreement stays.
function* shrinkSteps(doc) {
  const nodes = [];
  (function walk(n, parent, index) {
    nodes.push({ n, parent, index });
    (n.children || []).forEach((c, i) => walk(c, n, i));
  })(doc.root, null, 0);
  for (let i = nodes.length - 1; i > 0; i--) {
    const { parent, index } = nodes[i];
    yield () => {
      const removed = parent.children.splice(index, 1);
      if (parent.children.length === 0) delete parent.children;
      return () => {
        parent.children = parent.children || [];
        parent.children.splice(index, 0, ...removed);
      };
    };
  }
  for (const { n } of nodes) {
    // Display and position stay: dropping them gives documents no generator draws (a block
    // with grid alignment, a root grid without its containing block).
    for (const key of Object.keys(n.style || {}).filter((k) => k !== 'display' && k !== 'position')) {
      yield () => {
        const value = n.style[key];
        delete n.style[key];
        return () => { n.style[key] = value; };
      };
    }
    if (n.content) {
      yield () => {
        const value = n.content;
        delete n.content;
        return () => { n.content = value; };
      };
    }
  }
}

async function reduce(page, doc) {
  let progress = true;
  while (progress) {
    progress = false;
    for (const step of shrinkSteps(doc)) {
      const undo = step();
      if (await disagreement(page, doc)) progress = true;
      else undo();
      if (progress) break;
    }
  }
  return doc;
}

// `node sweep.mjs --reduce doc.json...` reduces given documents (failing goldens, say) instead.
async function reduceFiles(page, files) {
  for (const file of files) {
    const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
    delete doc.expected;
    if (!(await disagreement(page, doc))) {
      console.log(`${file}: agrees`);
      continue;
    }
    await reduce(page, doc);
    const d = await disagreement(page, doc);
    console.log(`${file}, node ${d.node}: engine ${JSON.stringify(d.got)}, browser ${JSON.stringify(d.expected)}`);
    console.log(`  ${JSON.stringify({ width: doc.width, height: doc.height, root: doc.root })}`);
  }
}

async function main() {
  const { page, close } = await openBrowser();
  try {
    if (process.argv[2] === '--reduce') {
      await reduceFiles(page, process.argv.slice(3));
      return;
    }
    const summary = [];
    for (const set of GENERATED_SETS) {
      if (only && !only.has(set.dir)) continue;
      const failing = [];
      for (let i = 0; i < perSet; i++) {
        const seed = set.seedBase + from + i;
        const doc = { seed, ...set.generate(seed) };
        const d = await disagreement(page, doc);
        if (d) failing.push({ seed, d });
        if ((i + 1) % 100 === 0) console.error(`${set.dir}: ${i + 1 - failing.length} of ${i + 1} agree so far`);
      }
      const agree = perSet - failing.length;
      summary.push(`${set.dir}: ${agree} of ${perSet} agree (${((100 * agree) / perSet).toFixed(2)}%)`);
      console.log(summary[summary.length - 1]);
      for (const { seed } of failing.slice(0, show)) {
        const doc = await reduce(page, { seed, ...set.generate(seed) });
        const d = await disagreement(page, doc);
        if (!d) {
          console.log(`  seed ${seed}: disagreed once, agrees when laid out again`);
          continue;
        }
        console.log(`  seed ${seed}, node ${d.node}: engine ${JSON.stringify(d.got)}, browser ${JSON.stringify(d.expected)}`);
        console.log(`  ${JSON.stringify({ width: doc.width, height: doc.height, root: doc.root })}`);
      }
      if (failing.length > show) console.log(`  failing seeds: ${failing.map((f) => f.seed).join(' ')}`);
    }
    console.log(summary.join('\n'));
  } finally {
    await close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
