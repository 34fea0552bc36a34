// Draws seeded desktops with the desktop compositor's own WGSL module in headless Chromium's
// WebGPU, with the passes, records and formats the compositor uses, and writes each picture as a
// golden beside the scenes that made it. The desktop tests hold the CPU kernels to them.
//
//   cd vorn/tools/shader-browser && npm ci && node desktop.mjs
//
// Writes vorn/tests/app/desktop/composite_goldens/ (DESKTOP_GOLDEN_DIR overrides): scenes.json and
// desktop_N.png, through a fresh folder that replaces the old one only once complete.
// CHROMIUM overrides the browser (default /usr/bin/chromium).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { png } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');
const out = path.resolve(process.env.DESKTOP_GOLDEN_DIR || path.join(root, 'vorn/tests/app/desktop/composite_goldens'));

// The module as the compositor compiles it: the raw string of its source file.
const source = fs.readFileSync(path.join(root, 'vorn/src/app/desktop/composite_wgsl.cpp'), 'utf8');
const start = source.indexOf('R"(');
const end = source.lastIndexOf(')";');
if (start < 0 || end < start) throw new Error('composite_wgsl.cpp: no raw WGSL string');
const wgsl = source.slice(start + 3, end);

// ---- the scenes ----

// A small seeded generator (32-bit), so the scenes are the same on every machine.
function generator(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const DOWN = 4;
const FOCUSED = { blur: 14, drop: 14, opacity: 0.5 };
const UNFOCUSED = { blur: 6, drop: 5, opacity: 0.32 };
// Halves away from zero, as the run rounds.
const nearest = (v) => Math.sign(v) * Math.round(Math.abs(v));
const padTexels = (scale) => Math.ceil(Math.fround(scale * 14 * 3 * 0.25));

// Scene k: 1 to 3 windows, scale 1 or 2, shadows on or off, the top window focused or none,
// corners square, rounded or a capsule; sizes and places from the seed.
function scene(k) {
  const next = generator(1000 + k);
  const scale = k % 2 === 0 ? 1 : 2;
  const count = 1 + (k % 3);
  const focused = k % 4 < 2;
  const width = 200, height = 140;  // points
  const windows = [];
  for (let i = 0; i < count; ++i) {
    const w = 40 + Math.floor(next() * 80), h = 30 + Math.floor(next() * 60);
    const x = Math.floor(next() * (width - w / 2)) - 10, y = Math.floor(next() * (height - h / 2)) - 10;
    const corner = (k + i) % 3;
    const radius = corner === 0 ? 0 : corner === 1 ? 10 : Math.min(w, h) / 2;
    const shadow = (k + i) % 4 !== 3;
    const look = focused && i === count - 1 ? FOCUSED : UNFOCUSED;
    const pw = Math.max(1, nearest(w * scale)), ph = Math.max(1, nearest(h * scale));
    const pad = padTexels(scale);
    const mask = [Math.ceil(pw / DOWN) + 2 * pad, Math.ceil(ph / DOWN) + 2 * pad];
    // Linear premultiplied colour: opaque, or half covered on every third window.
    const alpha = i % 3 === 2 ? 0.5 : 1;
    const colour = [0.15 + 0.7 * next(), 0.15 + 0.7 * next(), 0.15 + 0.7 * next()].map((c) => Math.round(c * alpha * 100) / 100);
    windows.push({
      colour: [...colour, alpha],
      shadow,
      record: {
        origin: [nearest(x * scale), nearest(y * scale)],
        size: [pw, ph],
        out_size: [width * scale, height * scale],
        shadow_offset: [0, Math.fround(look.drop * scale)],
        mask_size: mask,
        radius: Math.fround(radius * scale),
        pad: pad * DOWN,
        sigma: Math.fround(Math.fround(look.blur * scale) * 0.25),
        opacity: look.opacity,
      },
    });
  }
  return { name: `desktop_${k}`, width: width * scale, height: height * scale, scale, windows };
}

const scenes = Array.from({ length: 8 }, (_, k) => scene(k));

// ---- drawing, in the page ----

async function drawAll({ wgsl, scenes }) {
  // Pixels both sides make alike: sRGB bytes from integer formulas, opaque.
  const backdropBytes = (w, h) => {
    const b = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const o = (y * w + x) * 4;
        b[o] = Math.floor((x * 255) / Math.max(w - 1, 1));
        b[o + 1] = Math.floor((y * 255) / Math.max(h - 1, 1));
        b[o + 2] = ((x >> 3) + (y >> 3)) % 2 ? 160 : 96;
        b[o + 3] = 255;
      }
    return b;
  };

  const adapter = await navigator.gpu.requestAdapter();
  if (!adapter) return { error: 'no WebGPU adapter' };
  const device = await adapter.requestDevice();
  const errors = [];
  device.addEventListener('uncapturederror', (e) => errors.push(String(e.error.message)));
  const module = device.createShaderModule({ code: wgsl });
  const info = await module.getCompilationInfo();
  const messages = info.messages.filter((m) => m.type === 'error').map((m) => `${m.lineNum}: ${m.message}`);
  if (messages.length) return { error: `WGSL: ${messages.join('; ')}` };
  const V = GPUShaderStage.VERTEX, F = GPUShaderStage.FRAGMENT;
  const layout = device.createBindGroupLayout({
    entries: [
      { binding: 0, visibility: V | F, buffer: { type: 'uniform' } },
      { binding: 1, visibility: F, texture: { sampleType: 'float' } },
      { binding: 2, visibility: F, sampler: { type: 'filtering' } },
    ],
  });
  const pipelineLayout = device.createPipelineLayout({ bindGroupLayouts: [layout] });
  const sampler = device.createSampler({ magFilter: 'linear', minFilter: 'linear', addressModeU: 'clamp-to-edge',
                                         addressModeV: 'clamp-to-edge' });
  const over = { color: { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' },
                 alpha: { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' } };
  const pipeline = (vertex, fragment, format, blend) =>
    device.createRenderPipeline({
      layout: pipelineLayout,
      vertex: { module, entryPoint: vertex },
      fragment: { module, entryPoint: fragment, targets: [{ format, ...(blend ? { blend } : {}) }] },
      primitive: { topology: 'triangle-list', cullMode: 'none' },
    });
  const OUT = 'rgba8unorm-srgb', MASK = 'r16float';
  const backdropPipe = pipeline('vs_full', 'fs_backdrop', OUT, null);
  const windowPipe = pipeline('vs_window', 'fs_window', OUT, over);
  const shadowPipe = pipeline('vs_shadow', 'fs_shadow', OUT, over);
  const maskPipe = pipeline('vs_full', 'fs_mask', MASK, null);
  const blurX = pipeline('vs_full', 'fs_blur_x', MASK, null);
  const blurY = pipeline('vs_full', 'fs_blur_y', MASK, null);

  const texture = (w, h, format, usage, bytes) => {
    const t = device.createTexture({ size: [w, h], format, usage });
    if (bytes) device.queue.writeTexture({ texture: t }, bytes, { bytesPerRow: w * 4 }, [w, h]);
    return t;
  };
  const recordBuffer = (r) => {
    const values = new Float32Array([...r.origin, ...r.size, ...r.out_size, ...r.shadow_offset, ...r.mask_size,
                                     r.radius, r.pad, r.sigma, r.opacity, 0, 0]);
    const b = device.createBuffer({ size: 64, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
    device.queue.writeBuffer(b, 0, values);
    return b;
  };
  const group = (buffer, view) =>
    device.createBindGroup({ layout, entries: [{ binding: 0, resource: { buffer } }, { binding: 1, resource: view },
                                               { binding: 2, resource: sampler }] });
  const fullPass = (encoder, view, pipe, bind) => {
    const pass = encoder.beginRenderPass({ colorAttachments: [{ view, loadOp: 'clear', storeOp: 'store',
                                                                 clearValue: [0, 0, 0, 0] }] });
    pass.setPipeline(pipe);
    pass.setBindGroup(0, bind);
    pass.draw(3);
    pass.end();
  };

  const pictures = [];
  for (const s of scenes) {
    const TB = GPUTextureUsage.TEXTURE_BINDING, RA = GPUTextureUsage.RENDER_ATTACHMENT;
    const CD = GPUTextureUsage.COPY_DST, CS = GPUTextureUsage.COPY_SRC;
    const target = texture(s.width, s.height, OUT, RA | CS);
    const backdrop = texture(s.width, s.height, OUT, TB | CD, backdropBytes(s.width, s.height));
    const unused = device.createBuffer({ size: 64, usage: GPUBufferUsage.UNIFORM });
    const backdropGroup = group(unused, backdrop.createView());
    const slots = s.windows.map((w) => {
      const r = w.record;
      // The window's content: its colour cleared into the texture, as a window's pass starts.
      const tex = texture(r.size[0], r.size[1], OUT, TB | RA);
      const clear = device.createCommandEncoder();
      clear.beginRenderPass({ colorAttachments: [{ view: tex.createView(), loadOp: 'clear', storeOp: 'store',
                                                    clearValue: w.colour }] }).end();
      device.queue.submit([clear.finish()]);
      const record = recordBuffer(r);
      const maskA = texture(r.mask_size[0], r.mask_size[1], MASK, RA | TB);
      const maskB = texture(r.mask_size[0], r.mask_size[1], MASK, RA | TB);
      return { shadow: w.shadow, windowGroup: group(record, tex.createView()), maskA, maskB,
               maskAGroup: group(record, maskA.createView()), maskBGroup: group(record, maskB.createView()) };
    });
    const encoder = device.createCommandEncoder();
    for (const slot of slots) {
      if (!slot.shadow) continue;
      fullPass(encoder, slot.maskA.createView(), maskPipe, slot.windowGroup);
      fullPass(encoder, slot.maskB.createView(), blurX, slot.maskAGroup);
      fullPass(encoder, slot.maskA.createView(), blurY, slot.maskBGroup);
    }
    const pass = encoder.beginRenderPass({ colorAttachments: [{ view: target.createView(), loadOp: 'clear',
                                                                 storeOp: 'store', clearValue: [0, 0, 0, 1] }] });
    pass.setPipeline(backdropPipe);
    pass.setBindGroup(0, backdropGroup);
    pass.draw(3);
    for (const slot of slots) {
      if (slot.shadow) {
        pass.setPipeline(shadowPipe);
        pass.setBindGroup(0, slot.maskAGroup);
        pass.draw(6);
      }
      pass.setPipeline(windowPipe);
      pass.setBindGroup(0, slot.windowGroup);
      pass.draw(6);
    }
    pass.end();
    const stride = Math.ceil((s.width * 4) / 256) * 256;
    const read = device.createBuffer({ size: stride * s.height, usage: GPUBufferUsage.COPY_DST | GPUBufferUsage.MAP_READ });
    encoder.copyTextureToBuffer({ texture: target }, { buffer: read, bytesPerRow: stride }, [s.width, s.height]);
    device.queue.submit([encoder.finish()]);
    await read.mapAsync(GPUMapMode.READ);
    const mapped = new Uint8Array(read.getMappedRange());
    const tight = new Uint8Array(s.width * s.height * 4);
    for (let y = 0; y < s.height; ++y) tight.set(mapped.subarray(y * stride, y * stride + s.width * 4), y * s.width * 4);
    read.unmap();
    let text = '';
    for (let i = 0; i < tight.length; i += 0x8000) text += String.fromCharCode(...tight.subarray(i, i + 0x8000));
    pictures.push(btoa(text));
  }
  if (errors.length) return { error: errors.join('; ') };
  return { pictures, adapter: adapter.info ? `${adapter.info.vendor} ${adapter.info.architecture}` : '' };
}

// ---- the browser ----

// WebGPU wants a secure page: a file of our own rather than a data URL.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'desktop-goldens-'));
fs.writeFileSync(path.join(work, 'blank.html'), '<!doctype html><title>desktop goldens</title>');
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--headless=new', '--no-sandbox', '--enable-unsafe-webgpu', '--use-webgpu-adapter=swiftshader',
    '--no-first-run', '--disable-background-networking', `--user-data-dir=${path.join(work, 'profile')}`],
});
let result;
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error(`page: ${e.message}`));
  await page.goto(`file://${path.join(work, 'blank.html')}`);
  result = await page.evaluate(drawAll, { wgsl, scenes });
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (result.error) {
  console.error(`desktop goldens: ${result.error}`);
  process.exit(1);
}

const fresh = `${out}.new`;
fs.rmSync(fresh, { recursive: true, force: true });
fs.mkdirSync(fresh, { recursive: true });
scenes.forEach((s, k) => {
  fs.writeFileSync(path.join(fresh, `${s.name}.png`), png(s.width, s.height, 4, Buffer.from(result.pictures[k], 'base64')));
});
fs.writeFileSync(path.join(fresh, 'scenes.json'), JSON.stringify({ adapter: result.adapter, scenes }, null, 1) + '\n');
fs.rmSync(out, { recursive: true, force: true });
fs.renameSync(fresh, out);
console.log(`desktop goldens: ${scenes.length} written to ${path.relative(root, out)} (${result.adapter})`);
