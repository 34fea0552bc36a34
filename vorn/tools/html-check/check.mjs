// Holds the static page to the frames it stands for: the framework demo's page of two widths,
// opened in headless Chromium at each width, against the demo's own snapshot at that width.
//
//   node check.mjs BIN_DIR
//
// Both pictures are cut into cells of 12 points (12 pixels at device scale 1); a cell agrees
// when the mean of each colour channel, in linear light, differs by at most 0.06. The check
// passes when at least 95% of each width's cells agree, and lists the worst cells either way.
// Exit 0 pass, 1 fail, 77 when there is no Chromium to run (CHROMIUM, default /usr/bin/chromium).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const bin = path.resolve(process.argv[2] || path.join(root, 'build/bin'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const WIDTHS = [360, 640];
const HEIGHT = 400;
const CELL = 12;
const TOLERANCE = 0.06;
const AGREEING = 0.95;

function skip(reason) {
  console.log(`html-check: skipped: ${reason}`);
  process.exit(77);
}

if (!fs.existsSync(chromium)) skip(`no Chromium at ${chromium}`);
let chromiumDriver, PNG;
try {
  ({ chromium: chromiumDriver } = await import('playwright-core'));
  ({ PNG } = await import('pngjs'));
} catch {
  skip(`its node packages are not installed (cd ${path.relative(root, here)} && npm ci)`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'html-check-'));
const fonts = path.join(root, 'deps/npm/node_modules/geist/dist/fonts');
// The demo's own faces, the ones it embeds, so both sides set the text in the same letters.
const template =
  '<!doctype html><html lang="en"><head><meta charset="utf-8">' +
  '<meta name="viewport" content="width=device-width,initial-scale=1"><style>' +
  `@font-face{font-family:"Geist";src:url("file://${fonts}/geist-sans/Geist-Variable.ttf");font-weight:100 900}` +
  `@font-face{font-family:"Geist Mono";src:url("file://${fonts}/geist-mono/GeistMono-Variable.ttf");font-weight:100 900}` +
  ':root{--vorn-sans:"Geist",sans-serif;--vorn-mono:"Geist Mono",monospace}body{margin:0;background:#fff}' +
  // The page stands for a whole window: its root fills the viewport as the window's root does.
  'body>[data-vorn-static]{min-height:100vh}' +
  '</style><!-- vorn:css --></head><body><!-- vorn:body --></body></html>';
fs.writeFileSync(path.join(work, 'template.html'), template);

const demo = path.join(bin, 'vorn-demo');
const run = (args) => execFileSync(demo, args, { cwd: work, stdio: ['ignore', 'ignore', 'pipe'] });
// Laid out at the scale the browser draws at (device scale 1), as the frames are.
run(['--html', 'page.html', '--html-widths', WIDTHS.join(','), '--scale', '1', '--theme', 'light',
     '--html-template', 'template.html']);
for (const w of WIDTHS) {
  run(['--snap', `demo-${w}.png`, '--size', `${w}x${HEIGHT}`, '--scale', '1', '--theme', 'light', '--at', '0']);
}

const browser = await chromiumDriver.launch({ executablePath: chromium, args: ['--allow-file-access-from-files'] });
const linear = (c) => {
  const v = c / 255;
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};
// Per cell, the mean of each channel in linear light (alpha composited over white first: the
// page's background).
function cellMeans(png) {
  const cols = Math.ceil(png.width / CELL), rows = Math.ceil(png.height / CELL);
  const sums = new Float64Array(cols * rows * 3), counts = new Float64Array(cols * rows);
  for (let y = 0; y < png.height; y++) {
    for (let x = 0; x < png.width; x++) {
      const i = (y * png.width + x) * 4, cell = Math.floor(y / CELL) * cols + Math.floor(x / CELL);
      const a = png.data[i + 3] / 255;
      for (let c = 0; c < 3; c++) sums[cell * 3 + c] += linear(png.data[i + c]) * a + (1 - a);
      counts[cell] += 1;
    }
  }
  for (let cell = 0; cell < cols * rows; cell++) for (let c = 0; c < 3; c++) sums[cell * 3 + c] /= counts[cell];
  return { cols, rows, means: sums };
}

let failed = false;
try {
  const page = await browser.newPage({ deviceScaleFactor: 1 });
  for (const w of WIDTHS) {
    await page.setViewportSize({ width: w, height: HEIGHT });
    await page.goto(`file://${path.join(work, 'page.html')}`);
    await page.evaluate(() => document.fonts.ready);
    const shot = PNG.sync.read(await page.screenshot({ clip: { x: 0, y: 0, width: w, height: HEIGHT } }));
    fs.writeFileSync(path.join(work, `page-${w}.png`), PNG.sync.write(shot));
    const ours = cellMeans(PNG.sync.read(fs.readFileSync(path.join(work, `demo-${w}.png`))));
    const theirs = cellMeans(shot);
    const cells = [];
    for (let cell = 0; cell < ours.cols * ours.rows; cell++) {
      let worst = 0;
      for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(ours.means[cell * 3 + c] - theirs.means[cell * 3 + c]));
      cells.push({ x: (cell % ours.cols) * CELL, y: Math.floor(cell / ours.cols) * CELL, worst });
    }
    const agree = cells.filter((c) => c.worst <= TOLERANCE).length / cells.length;
    cells.sort((a, b) => b.worst - a.worst);
    const worst = cells.slice(0, 5).map((c) => `(${c.x}, ${c.y}) ${c.worst.toFixed(3)}`).join(', ');
    console.log(`html-check: ${w}x${HEIGHT}: ${(agree * 100).toFixed(1)}% of ${cells.length} cells within ${TOLERANCE}; worst ${worst}`);
    if (agree < AGREEING) failed = true;
  }
} finally {
  await browser.close();
}
if (failed) {
  console.log(`html-check: FAIL (pictures kept in ${work})`);
  process.exit(1);
}
fs.rmSync(work, { recursive: true, force: true });
console.log('html-check: pass');
