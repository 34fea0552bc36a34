// Regenerates the browser goldens of the layout engine:
//
//   cd vorn-layout/tools/browser && npm ci && node goldens.mjs
//
// Every fixture (the seeded sets below and the hand-written cases under
// vorn-layout/tests/layout_cases/) is written as HTML, laid out in Debian's headless Chromium,
// and its rectangles are stored beside the fixture as golden JSON under vorn-layout/tests/goldens/.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { exclude, generate, generateAspect, generateBlock, generateGrid, generateIntrinsic } from './generate.mjs';
import { generateAbsolute } from './generate_absolute.mjs';
import { generateRatio } from './generate_ratio.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const testsDir = path.resolve(here, '../../tests');
const casesDir = path.join(testsDir, 'layout_cases');
const goldenDir = path.join(testsDir, 'goldens');
// Seeded sets: flex layouts, block formatting contexts, grids, ratios, content keywords,
// positioned boxes between insets, ratios against percentage margins and grid tracks.
const scale = Number(process.env.LAYOUT_GOLDEN_SCALE || 1);
export const GENERATED_SETS = [
  { dir: 'generated', count: Math.round(600 * scale), seedBase: 1000, generate },
  { dir: 'generated-block', count: Math.round(240 * scale), seedBase: 5000, generate: generateBlock },
  { dir: 'generated-grid', count: Math.round(320 * scale), seedBase: 9000, generate: generateGrid },
  { dir: 'generated-aspect', count: Math.round(240 * scale), seedBase: 13000, generate: generateAspect },
  { dir: 'generated-intrinsic', count: Math.round(600 * scale), seedBase: 17000, generate: generateIntrinsic },
  { dir: 'generated-absolute', count: Math.round(240 * scale), seedBase: 21000, generate: generateAbsolute },
  // Swept only, not yet committed: the engine still differs on too many of its seeds (see
  // vorn-layout/README.md).
  { dir: 'generated-ratio', count: Math.round(240 * scale), seedBase: 25000, generate: generateRatio, sweepOnly: true },
];
// LAYOUT_GOLDEN_SETS=generated-aspect,hand regenerates only the named sets.
const only = process.env.LAYOUT_GOLDEN_SETS ? new Set(process.env.LAYOUT_GOLDEN_SETS.split(',')) : null;
const wanted = (name) => !only || only.has(name);

function cssText(style) {
  const parts = [];
  for (const [k, v] of Object.entries(style)) {
    const border = k.match(/^border-(left|right|top|bottom)-width$/);
    if (border) parts.push(`border-${border[1]}: ${v} solid black`);
    else parts.push(`${k}: ${v}`);
  }
  return parts.join('; ');
}

function nodeHtml(node, counter) {
  const i = counter.next++;
  let inner = '';
  if (node.content) inner = `<div style="width: ${node.content[0]}px; height: ${node.content[1]}px; flex: none"></div>`;
  for (const c of node.children || []) inner += nodeHtml(c, counter);
  return `<div data-i="${i}" style="${cssText(node.style || {}).replace(/"/g, '&quot;')}">${inner}</div>`;
}

export function fixtureHtml(doc) {
  const height = doc.height === null || doc.height === undefined ? '' : ` height: ${doc.height}px;`;
  // The root is made the containing block of fixed descendants, as the engine's root is, and a
  // block root starts its own block formatting context, as the engine's root does.
  const rootStyle = { ...(doc.root.style || {}) };
  if ((rootStyle.display || 'block') === 'block') rootStyle.display = 'flow-root';
  const root = nodeHtml({ ...doc.root, style: rootStyle }, { next: 0 }).replace('style="', 'style="transform: translate(0px); ');
  return `<!doctype html><html><head><style>* { box-sizing: border-box; scrollbar-width: none } body { margin: 0 }</style></head>` +
    `<body><div id="cb" style="width: ${doc.width}px;${height}">${root}</div></body></html>`;
}

export async function measure(page, doc) {
  await page.setContent(fixtureHtml(doc));
  return page.evaluate(() => {
    const out = [];
    for (const el of document.querySelectorAll('[data-i]')) {
      // Elements that are not rendered (display: none and their descendants) have no box.
      if (el.getClientRects().length === 0) {
        out[Number(el.dataset.i)] = [0, 0, 0, 0];
        continue;
      }
      const r = el.getBoundingClientRect();
      const p = el.parentElement.getBoundingClientRect();
      out[Number(el.dataset.i)] = [r.x - p.x, r.y - p.y, r.width, r.height];
    }
    return out;
  });
}

// Compact on purpose: the document on one line, one line per rectangle.
function write(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const rects = doc.expected.map((r) => `[${r.map((v) => Number(v.toFixed(6))).join(',')}]`).join(',\n');
  const body = { ...doc };
  delete body.expected;
  const text = JSON.stringify(body);
  fs.writeFileSync(file, `${text.slice(0, -1)},\n"expected":[\n${rects}\n]}\n`);
}

// Headless Chromium with a throwaway profile, and a page to lay documents out in; `close()`
// ends both.
export async function openBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'layout-goldens-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // A loaded machine can take long over one document; a hang still ends the run.
    protocolTimeout: 600000,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 1200 });
  return {
    page,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function main() {
  const { page, close } = await openBrowser();
  try {
    for (const set of GENERATED_SETS) {
      if (!wanted(set.dir) || set.sweepOnly) continue;
      fs.rmSync(path.join(goldenDir, set.dir), { recursive: true, force: true });
      for (let i = 0; i < set.count; i++) {
        const seed = set.seedBase + i;
        // Every seed drawn is committed, with the constructs still excluded taken out.
        const doc = { name: `${set.dir}-${String(i).padStart(3, '0')}`, seed, ...exclude(set.generate(seed)) };
        doc.expected = await measure(page, doc);
        write(path.join(goldenDir, set.dir, `${doc.name}.json`), doc);
      }
    }
    if (wanted('hand') && fs.existsSync(casesDir)) {
      for (const f of fs.readdirSync(casesDir).filter((f) => f.endsWith('.json')).sort()) {
        const doc = JSON.parse(fs.readFileSync(path.join(casesDir, f), 'utf8'));
        doc.name = path.basename(f, '.json');
        doc.expected = await measure(page, doc);
        write(path.join(goldenDir, 'hand', f), doc);
      }
    }
  } finally {
    await close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().catch((e) => { console.error(e); process.exit(1); });
}
