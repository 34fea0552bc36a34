// Draws the native-surface module ("video") in headless Chromium's WebGPU with the surface
// renderer's pipeline, and writes the pictures as goldens the CPU kernel is held to:
//
//   cmake --build build --target render-probe
//   cd vorn/tools/shader-browser && npm ci && node video.mjs
//
// The module comes from `render-probe --print-wgsl video`, exactly as the renderer builds it.
// Writes vorn/tests/render/renderer/video_goldens/ (VIDEO_GOLDEN_DIR overrides): index.json (each case's
// target, uniform block and planes) and NAME.png (straight alpha), through a fresh folder that
// replaces the old one only once complete. CHROMIUM and RENDER_PROBE as for goldens.mjs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openHarness } from './browser.mjs';
import { png } from './png.mjs';
import { VIDEO_CASES, uniformBytes, videoCase } from './video_cases.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const out = path.resolve(process.env.VIDEO_GOLDEN_DIR || path.join(root, 'vorn/tests/render/renderer/video_goldens'));
const probe = process.env.RENDER_PROBE || path.join(root, 'build/bin/render-probe');
const FORMATS = { srgb: 'rgba8unorm-srgb', linear: 'rgba8unorm' };

const { page, adapter, close } = await openHarness();
try {
  console.log(`adapter: ${adapter.vendor} ${adapter.architecture}`);
  // The straight-alpha pass is the frame pass's; the uber module comes along with it.
  for (const name of ['uber', 'straight_alpha', 'video']) {
    const source = execFileSync(probe, ['--print-wgsl', name], { encoding: 'utf8' });
    const problems = await page.evaluate((n, s) => window.harness.compile(n, s), name, source);
    if (problems.length) throw new Error(problems.join('\n'));
  }
  const fresh = `${out}.new`;
  fs.rmSync(fresh, { recursive: true, force: true });
  fs.mkdirSync(fresh, { recursive: true });
  const b64 = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
  const index = [];
  for (let k = 0; k < VIDEO_CASES; k++) {
    const c = videoCase(k);
    const rgba = Buffer.from(await page.evaluate((scene) => window.harness.renderVideo(scene), {
      width: c.width, height: c.height, format: FORMATS[c.format], kind: c.kind, planeWidth: c.planeWidth,
      planeHeight: c.planeHeight, uniforms: uniformBytes(c.uniforms).toString('base64'), plane0: b64(c.plane0),
      plane1: c.plane1 ? b64(c.plane1) : '',
    }), 'base64');
    fs.writeFileSync(path.join(fresh, `${c.name}.png`), png(c.width, c.height, 4, rgba));
    const groups = Object.entries(c.uniforms).map(([key, v]) => `"${key}":${JSON.stringify(v)}`).join(',');
    index.push(`  {"name":"${c.name}","width":${c.width},"height":${c.height},"format":"${c.format}","kind":"${c.kind}",` +
      `"plane_width":${c.planeWidth},"plane_height":${c.planeHeight},\n   "uniforms":{${groups}},\n` +
      `   "plane0":${JSON.stringify(Array.from(c.plane0))}` +
      `${c.plane1 ? `,\n   "plane1":${JSON.stringify(Array.from(c.plane1))}` : ''}}`);
  }
  fs.writeFileSync(path.join(fresh, 'index.json'), `[\n${index.join(',\n')}\n]\n`);
  fs.rmSync(out, { recursive: true, force: true });
  fs.renameSync(fresh, out);
  console.log(`${VIDEO_CASES} video goldens written to ${path.relative(root, out)}`);
} finally {
  await close();
}
