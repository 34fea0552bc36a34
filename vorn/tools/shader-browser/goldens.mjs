// Compiles every WGSL module the renderer builds in headless Chromium's WebGPU and regenerates the
// shader goldens the CPU back end is held to:
//
//   cmake --build build --target render-probe
//   cd vorn/tools/shader-browser && npm ci && node goldens.mjs
//
// The modules come from `render-probe --list-wgsl` / `--print-wgsl NAME`, exactly as the renderer
// hands them to the GPU interface; any compilation error or warning fails the run. Then seeded
// record lists (generate.mjs) and the render probe's hand scenes are drawn with the renderer's
// pipelines and written under vorn/tests/render/renderer/shader_goldens/: NAME.json (render-probe input),
// NAME.png (straight alpha), index.json (target size and format of each), and the glyph and
// image atlases the records draw from.
//
// Environment: CHROMIUM (default /usr/bin/chromium), RENDER_PROBE (default build/bin/render-probe),
// SHADER_GOLDEN_COUNT (generated lists, default 300), SHADER_CHECK_ONLY=1 (compile, write nothing),
// SHADER_SPLIT=NAME,... with SHADER_GOLDEN_DIR=FOLDER (draw each record of the named goldens
// alone, into FOLDER: to find which record a failing golden's difference comes from; point the
// conformance test at FOLDER with its SHADER_GOLDEN_DIR).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openHarness } from './browser.mjs';
import { png } from './png.mjs';
import { LAYER, generate, generateComposite, glyphAtlas, halfBits, imagePage, layerTexels } from './generate.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const committedDir = path.join(root, 'vorn/tests/render/renderer/shader_goldens');
const goldenDir = path.resolve(process.env.SHADER_GOLDEN_DIR || committedDir);
const SPLIT = process.env.SHADER_SPLIT ? process.env.SHADER_SPLIT.split(',') : null;
const probe = process.env.RENDER_PROBE || path.join(root, 'build/bin/render-probe');
const COUNT = Number(process.env.SHADER_GOLDEN_COUNT || 300);
const COMPOSITES = Math.round(COUNT / 6);
const CHECK_ONLY = process.env.SHADER_CHECK_ONLY === '1';
// The render probe's hand scenes and their target sizes.
const HAND = [
  { name: 'cards', width: 240, height: 160 },
  { name: 'vector', width: 320, height: 180 },
];
const FORMATS = { srgb: 'rgba8unorm-srgb', linear: 'rgba8unorm' };

// ---- the renderer's modules ---------------------------------------------------------------------

function wgslModules() {
  const names = execFileSync(probe, ['--list-wgsl'], { encoding: 'utf8' }).split('\n').filter(Boolean);
  return names.map((name) => ({ name, source: execFileSync(probe, ['--print-wgsl', name], { encoding: 'utf8' }) }));
}

// ---- records -------------------------------------------------------------------------------------

const GROUPS = ['rect', 'radii', 'fill', 'border', 'params', 'uv', 'clip'];
const UNCLIPPED = [-1000000, -1000000, 1000000, 1000000];

// The records as the GPU reads them: 128 bytes each, little-endian.
function recordBytes(records) {
  const bytes = Buffer.alloc(records.length * 128);
  records.forEach((rec, i) => {
    GROUPS.forEach((key, g) => {
      const v = rec[key] || (key === 'clip' ? UNCLIPPED : [0, 0, 0, 0]);
      v.forEach((x, c) => bytes.writeFloatLE(x, i * 128 + g * 16 + c * 4));
    });
    (rec.fade || [0, 0, 0, 0]).forEach((w, c) => bytes.writeUInt32LE(w, i * 128 + 112 + c * 4));
  });
  return bytes;
}

// One record a line, groups in their record order.
function recordsJson(records) {
  const lines = records.map((rec) => {
    const parts = [...GROUPS, 'fade'].filter((k) => rec[k]).map((k) => `"${k}":${JSON.stringify(rec[k])}`);
    return `  {${parts.join(',')}}`;
  });
  return `[\n${lines.join(',\n')}\n]\n`;
}

async function main() {
  const modules = wgslModules();
  const { page, adapter, close } = await openHarness();
  let failed = false;
  try {
    console.log(`adapter: ${adapter.vendor} ${adapter.architecture}`);
    for (const m of modules) {
      const problems = await page.evaluate((n, s) => window.harness.compile(n, s), m.name, m.source);
      for (const p of problems) console.error(p);
      console.log(`${m.name}: ${problems.length === 0 ? 'compiles cleanly' : `${problems.length} problem(s)`}`);
      if (problems.length) {
        failed = true;
        process.exitCode = 1;
      }
    }
    if (failed || CHECK_ONLY) return;

    const glyphs = glyphAtlas(), images = imagePage();
    const b64 = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    await page.evaluate((g, i) => window.harness.setAtlases(g, i),
      { width: glyphs.width, height: glyphs.height, pixels: b64(glyphs.pixels) },
      { width: images.width, height: images.height, rgba: b64(images.rgba) });

    if (SPLIT && goldenDir === committedDir) throw new Error('SHADER_SPLIT needs its own SHADER_GOLDEN_DIR');
    // Everything is written to a fresh folder that replaces the old one only once complete, so
    // a failed run leaves the committed goldens as they were.
    const outDir = `${goldenDir}.new`;
    fs.rmSync(outDir, { recursive: true, force: true });
    fs.mkdirSync(outDir, { recursive: true });
    fs.writeFileSync(path.join(outDir, 'glyphs.png'), png(glyphs.width, glyphs.height, 1, glyphs.pixels));
    fs.writeFileSync(path.join(outDir, 'images.png'), png(images.width, images.height, 4, images.rgba));
    const layer = layerTexels();
    const halves = Buffer.alloc(layer.length * 2);
    layer.forEach((v, i) => halves.writeUInt16LE(halfBits(v), 2 * i));
    await page.evaluate((l) => window.harness.setLayer(l), { width: LAYER.width, height: LAYER.height, halves: halves.toString('base64') });
    fs.writeFileSync(path.join(outDir, 'layer.json'),
      `{"width":${LAYER.width},"height":${LAYER.height},"rgba":[\n${Array.from({ length: LAYER.height }, (_, y) =>
        Array.from(layer.subarray(y * LAYER.width * 4, (y + 1) * LAYER.width * 4)).join(',')).join(',\n')}\n]}\n`);

    const scenes = [];
    if (SPLIT) {
      const index = JSON.parse(fs.readFileSync(path.join(committedDir, 'index.json'), 'utf8'));
      for (const name of SPLIT) {
        const entry = index.find((e) => e.name === name);
        if (!entry) throw new Error(`no golden named ${name}`);
        const records = JSON.parse(fs.readFileSync(path.join(committedDir, `${name}.json`), 'utf8'));
        records.forEach((rec, i) => scenes.push({ ...entry, name: `${name}-r${i}`, records: [rec] }));
      }
    }
    for (let seed = 0; !SPLIT && seed < COUNT; seed++) scenes.push({ name: `gen-${String(seed).padStart(3, '0')}`, ...generate(seed) });
    for (let seed = 0; !SPLIT && seed < COMPOSITES; seed++) {
      scenes.push({ name: `composite-${String(seed).padStart(3, '0')}`, ...generateComposite(seed) });
    }
    for (const h of SPLIT ? [] : HAND) {
      const records = JSON.parse(fs.readFileSync(path.join(root, 'vorn/tools/render-probe/fixtures', `${h.name}.json`), 'utf8'));
      scenes.push({ name: `hand-${h.name}`, width: h.width, height: h.height, scale: 1, format: 'srgb', records });
    }
    const index = [];
    for (const s of scenes) {
      const rgba = Buffer.from(await page.evaluate((scene) => window.harness.render(scene), {
        width: s.width, height: s.height, format: FORMATS[s.format], srgbBlend: s.format === 'linear', composite: !!s.composite,
        records: recordBytes(s.records).toString('base64'),
      }), 'base64');
      fs.writeFileSync(path.join(outDir, `${s.name}.json`), recordsJson(s.records));
      fs.writeFileSync(path.join(outDir, `${s.name}.png`), png(s.width, s.height, 4, rgba));
      index.push(`  {"name":"${s.name}","width":${s.width},"height":${s.height},"scale":${s.scale},"format":"${s.format}"` +
        `${s.composite ? ',"composite":true' : ''}}`);
    }
    fs.writeFileSync(path.join(outDir, 'index.json'), `[\n${index.join(',\n')}\n]\n`);
    fs.rmSync(goldenDir, { recursive: true, force: true });
    fs.renameSync(outDir, goldenDir);
    console.log(`${scenes.length} goldens written to ${path.relative(root, goldenDir)}`);
  } finally {
    await close();
  }
}

await main();
