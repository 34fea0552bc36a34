// Seeded record lists for the shader goldens, and the small glyph and image atlases they draw from.
//
// Geometry is in device pixels, quantised to eighths so the JSON stays short while edges still
// fall between pixel centres. Colours are premultiplied.

import { rng as layoutRng } from '../../../vorn-layout/tools/browser/generate.mjs';

// The layout goldens' seeded generator, with reals and eighths.
export function rng(seed) {
  const r = layoutRng(seed);
  const real = (lo, hi) => lo + r.next() * (hi - lo);
  return { ...r, real, eighth: (lo, hi) => Math.round(real(lo, hi) * 8) / 8 };
}

// Record kinds the frame pass draws. Layer begin and end records (8, 9) are stepped over by the
// renderer until layers have targets of their own, and effect slots (12, 13) draw nothing.
export const KIND = {
  ROUNDED: 0, SHADOW: 1, GLYPH: 2, INSET_SHADOW: 3, GRADIENT: 4, STROKE: 5, TRIANGLE: 6, IMAGE: 7, DASHED: 10,
  GRADIENT_STOP: 11,
};
const KINDS = Object.values(KIND);

// ---- atlases --------------------------------------------------------------------------------------

// The glyph atlas: GLYPH_TILES coverage tiles of 16 x 16 in a row of slots 20 pixels apart, from
// (4, 4) on page 0; the rest of the page is empty.
export const GLYPH_ATLAS = { width: 200, height: 24, tile: 16, pitch: 20, origin: 4, tiles: 9 };
// Tiles whose outermost texels hold no coverage.
const PADDED_TILES = [0, 1, 4, 7, 8];

function coverageTile(index, x, y) {
  // Pixel centres against a few shapes, with a simple box filter of 4 x 4 samples.
  const c = 8;
  let sum = 0;
  for (let sy = 0; sy < 4; sy++) {
    for (let sx = 0; sx < 4; sx++) {
      const px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      const dx = px - c, dy = py - c, r = Math.hypot(dx, dy);
      let inside;
      switch (index) {
        case 0: inside = r < 6.5; break;                                  // disc
        case 1: inside = r < 7 && r > 4; break;                           // ring
        case 2: inside = Math.abs(dx) < 1.5 || Math.abs(dy) < 1.5; break; // plus
        case 3: inside = Math.abs(dx - dy) < 2; break;                    // diagonal bar
        case 4: inside = px > 2 && px < 14 && py > 2 && py < 14 && !(px > 5 && px < 11 && py > 5 && py < 11); break;
        case 5: inside = py > 13 - px * 0.7 && py < 15 && px < 14.5; break;
        case 6: inside = (Math.floor(px / 4) + Math.floor(py / 4)) % 2 === 0; break;
        case 7: inside = Math.abs(dx) + Math.abs(dy) < 6.5; break;        // diamond
        default: inside = py > 3 && py < 13 && (px < 5 || px > 11 || Math.abs(py - 8) < 1.2) && px > 2 && px < 14;
      }
      if (inside) sum++;
    }
  }
  return Math.min(255, Math.round((sum / 16) * 255));
}

export function glyphAtlas() {
  const { width, height, tile, pitch, origin, tiles } = GLYPH_ATLAS;
  const pixels = new Uint8Array(width * height);
  for (let t = 0; t < tiles; t++) {
    for (let y = 0; y < tile; y++) {
      for (let x = 0; x < tile; x++) pixels[(origin + y) * width + origin + t * pitch + x] = coverageTile(t, x, y);
    }
  }
  return { width, height, pixels };
}

// The image page: straight-alpha sRGB RGBA with a few pictures side by side.
export const IMAGE_PAGE = { width: 64, height: 32 };
// `premultiplied`: the texels are valid premultiplied colour too (no channel above alpha), so
// records may read them either way.
export const IMAGES = [
  { x: 0, y: 0, w: 16, h: 16, premultiplied: true },   // opaque colour ramp
  { x: 16, y: 0, w: 16, h: 16, premultiplied: false }, // checker with translucent cells
  { x: 32, y: 0, w: 32, h: 16, premultiplied: false }, // horizontal hue sweep fading out
  { x: 0, y: 16, w: 24, h: 16, premultiplied: false }, // soft disc
  { x: 24, y: 16, w: 8, h: 8, premultiplied: true },   // tiny, opaque
  { x: 32, y: 16, w: 32, h: 16, premultiplied: true }, // stripes of premultiplied colour
];

export function imagePage() {
  const { width, height } = IMAGE_PAGE;
  const rgba = new Uint8Array(width * height * 4);
  const set = (x, y, r, g, b, a) => rgba.set([r, g, b, a].map((v) => Math.max(0, Math.min(255, Math.round(v)))), (y * width + x) * 4);
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) {
      set(x, y, x * 16, y * 16, 255 - x * 8, 255);
      const light = (Math.floor(x / 4) + Math.floor(y / 4)) % 2 === 0;
      set(16 + x, y, light ? 250 : 20, light ? 240 : 90, light ? 60 : 200, light ? 255 : 96);
    }
    for (let x = 0; x < 32; x++) {
      const h = (x / 32) * 6, f = h - Math.floor(h);
      const seg = [[1, f, 0], [1 - f, 1, 0], [0, 1, f], [0, 1 - f, 1], [f, 0, 1], [1, 0, 1 - f]][Math.floor(h)];
      set(32 + x, y, seg[0] * 255, seg[1] * 255, seg[2] * 255, 255 - y * 15);
    }
  }
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 24; x++) {
      const d = Math.hypot(x + 0.5 - 12, y + 0.5 - 8) / 8;
      set(x, 16 + y, 240, 120 + 100 * d, 40, 255 * Math.max(0, 1 - d * d));
    }
    for (let x = 0; x < 32; x++) {
      const on = Math.floor(x / 3) % 2 === 0;
      set(32 + x, 16 + y, on ? 128 : 10, on ? 64 : 10, on ? 32 : 200, on ? 128 : 255);
    }
  }
  for (let y = 0; y < 8; y++) for (let x = 0; x < 8; x++) set(24 + x, 16 + y, 30 * x, 200, 30 * y, 255);
  return { width, height, rgba };
}

// ---- packing helpers ------------------------------------------------------------------------------

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);

function floatBits(v) {
  f32[0] = v;
  return u32[0];
}

// IEEE half of v (round to nearest even), as 16 bits.
export function halfBits(v) {
  const bits = floatBits(v);
  const sign = (bits >>> 16) & 0x8000;
  const exp = ((bits >>> 23) & 0xff) - 127 + 15;
  let mant = bits & 0x7fffff;
  if (exp >= 31) return sign | 0x7c00;
  if (exp <= 0) {
    if (exp < -10) return sign;
    mant |= 0x800000;
    const shift = 14 - exp;
    const half = mant >>> shift, rest = mant & ((1 << shift) - 1), mid = 1 << (shift - 1);
    return sign | (half + (rest > mid || (rest === mid && (half & 1)) ? 1 : 0));
  }
  let h = sign | (exp << 10) | (mant >>> 13);
  const rest = mant & 0x1fff;
  if (rest > 0x1000 || (rest === 0x1000 && (h & 1))) h++;
  return h;
}

const pack2x16 = (a, b) => (halfBits(a) | (halfBits(b) << 16)) >>> 0;
const pack4x8 = (v) => v.reduce((w, x, i) => (w | (Math.round(Math.max(0, Math.min(1, x)) * 255) << (8 * i))) >>> 0, 0);

// One word of four clip corner radii: a float when all four agree, else 7 bits each in steps of
// 0.5 (or 2 when any radius passes 63.5), with the top bit marking continuous corners.
function clipRadiiWord(radii, continuous) {
  if (radii.every((r) => r === radii[0]) && !continuous) return floatBits(radii[0]);
  const step = radii.some((r) => r > 63.5) ? 2 : 0.5;
  let w = 0x60000000 | (step === 2 ? 0x10000000 : 0) | (continuous ? 0x80000000 : 0);
  radii.forEach((r, i) => { w |= Math.min(127, Math.round(r / step)) << (7 * i); });
  return w >>> 0;
}

// ---- records ------------------------------------------------------------------------------------

const q = (v) => Math.round(v * 8) / 8;
const r4 = (v) => v.map((x) => Number(x.toFixed(5)));

function colour(r, opaque) {
  const a = opaque || r.chance(0.6) ? 1 : r.pick([0.25, 0.5, 0.75, r.real(0.05, 1)]);
  return r4([r.next() * a, r.next() * a, r.next() * a, a]);
}

function radii(r, w, h, allowContinuous = true) {
  const m = Math.min(w, h) / 2;
  const roll = r.next();
  if (roll < 0.2) return [0, 0, 0, 0];
  if (roll < 0.5) { const v = r.eighth(0, m * 1.2); return [v, v, v, v]; }
  if (allowContinuous && roll < 0.7) { const v = -r.eighth(0.5, m * 1.2); return [v, v, v, v]; }
  return [0, 0, 0, 0].map(() => r.eighth(0, m * 1.1));
}

// A clip for one record: none, a plain rectangle, or one with fades and rounded corners.
export function clip(r, W, H, rec) {
  if (r.chance(0.45)) return;
  const x0 = r.eighth(-4, W * 0.4), y0 = r.eighth(-4, H * 0.4);
  const x1 = r.eighth(W * 0.6, W + 4), y1 = r.eighth(H * 0.6, H + 4);
  rec.clip = [x0, y0, x1, y1];
  const fade = [0, 0, 0, 0];
  if (r.chance(0.4)) {
    const f = [0, 1, 2, 3].map(() => (r.chance(0.5) ? 0 : r.pick([1, -1]) * r.eighth(1, 12)));
    const o = [0, 1, 2, 3].map(() => (r.chance(0.6) ? 0 : r.pick([0.25, 0.5, 1, r.next()])));
    fade[0] = pack2x16(f[0], f[1]);
    fade[1] = pack2x16(f[2], f[3]);
    fade[2] = pack4x8(o);
  }
  if (r.chance(0.4)) {
    const m = Math.min(x1 - x0, y1 - y0) / 2;
    const rr = r.chance(0.5) ? [0, 1, 2, 3].map(() => r.int(0, Math.floor(m))) : Array(4).fill(r.eighth(1, m));
    fade[3] = clipRadiiWord(rr, r.chance(0.3));
    if (fade[3] === 0) fade[3] = floatBits(2);
  }
  if (fade.some((w) => w !== 0)) rec.fade = fade;
}

function box(r, W, H, minSide = 4) {
  const w = r.eighth(minSide, W * 0.8), h = r.eighth(minSide, H * 0.8);
  return [r.eighth(-w * 0.2, W - w * 0.8), r.eighth(-h * 0.2, H - h * 0.8), w, h];
}

const point = (r, W, H) => [r.eighth(-2, W + 2), r.eighth(-2, H + 2)];

function record(r, kind, W, H, s) {
  const rec = { params: [0, kind, 0, 0] };
  switch (kind) {
    case KIND.ROUNDED: {
      rec.rect = box(r, W, H);
      rec.radii = radii(r, rec.rect[2], rec.rect[3]);
      rec.fill = colour(r);
      if (r.chance(0.4)) { rec.border = colour(r); rec.params[0] = r.eighth(0.5, 4 * s); }
      if (r.chance(0.3)) rec.params[2] = r.eighth(0.25, 3 * s);
      if (r.chance(0.15)) {
        // A band window: only [x0, x1) x [y0, y1) of the shape, relative to its origin.
        const [, , w, h] = rec.rect;
        const x0 = r.eighth(-2, w / 2), y0 = r.eighth(-2, h / 2);
        rec.uv = [x0, y0, -r.eighth(x0 + 1, w + 2), r.eighth(y0 + 1, h + 2)];
      }
      break;
    }
    case KIND.SHADOW: {
      rec.rect = box(r, W, H, 6);
      const sigma = r.eighth(0.5, 6 * s);
      rec.params[2] = sigma;
      rec.fill = colour(r, r.chance(0.3));
      const corner = r.chance(0.3) ? 0 : r.eighth(1, Math.min(rec.rect[2], rec.rect[3]) / 2);
      rec.radii = [corner, corner, corner, corner];
      if (r.chance(0.3)) {
        // The cut-out of the casting box, with its own corner radius in radii.w.
        const [, , w, h] = rec.rect;
        const ox = r.eighth(0, w / 3), oy = r.eighth(0, h / 3);
        rec.uv = [ox, oy, r.eighth(2, w - ox), r.eighth(2, h - oy)];
        rec.radii[3] = r.eighth(0, Math.min(rec.uv[2], rec.uv[3]) / 2);
      } else if (r.chance(0.1)) {
        const [, , w, h] = rec.rect;
        rec.uv = [-sigma, -sigma, -(w / 2), h + sigma];
      }
      break;
    }
    case KIND.GLYPH: {
      const { tile, pitch, origin, tiles } = GLYPH_ATLAS;
      const mode = r.next();
      // A turned quad's edge pixels depend on how the rasteriser snaps its corners, so turned
      // glyphs use tiles whose outer texels are clear, as atlas entries with padding are.
      const t = mode >= 0.6 ? r.pick(PADDED_TILES) : r.int(0, tiles - 1);
      rec.fill = colour(r, r.chance(0.5));
      rec.params[3] = r.pick([1, 1, 1.25, 0.8]);
      if (mode < 0.4) {
        // Placed at whole pixels at atlas size: one texel per pixel.
        rec.rect = [r.int(-4, W - 12), r.int(-4, H - 12), tile, tile];
        rec.uv = [origin + t * pitch, origin, 0, 0];
      } else {
        const side = r.eighth(tile * 0.5, tile * 2.5);
        rec.rect = [r.eighth(-4, W - side + 4), r.eighth(-4, H - side + 4), side, r.chance(0.7) ? side : r.eighth(6, tile * 2)];
        rec.uv = [origin + t * pitch, origin, mode < 0.75 ? tile : 0, mode < 0.75 ? tile : 0];
        if (mode >= 0.75) rec.rect = [rec.rect[0], rec.rect[1], tile, tile];
        if (mode >= 0.6) rec.params[0] = r4([r.pick([0.3, -0.7, 1.2, Math.PI / 2, r.real(-3, 3)])])[0];
      }
      break;
    }
    case KIND.INSET_SHADOW: {
      rec.rect = box(r, W, H, 8);
      rec.radii = radii(r, rec.rect[2], rec.rect[3]);
      rec.fill = colour(r);
      rec.params[0] = r.chance(0.3) ? 0 : r.eighth(0.5, 6 * s);
      rec.params[2] = r.chance(0.3) ? r.eighth(0, 0.25) : r.eighth(0.5, 5 * s);
      rec.uv = [r.eighth(-4 * s, 4 * s), r.eighth(-4 * s, 4 * s), 0, 0];
      break;
    }
    case KIND.GRADIENT: {
      rec.rect = box(r, W, H);
      rec.radii = radii(r, rec.rect[2], rec.rect[3]);
      rec.fill = colour(r);
      rec.uv = colour(r);
      if (r.chance(0.35)) { rec.border = colour(r); rec.params[0] = r.eighth(0.5, 3 * s); }
      if (r.chance(0.25)) rec.params[2] = r.eighth(0.25, 2 * s);
      break;
    }
    case KIND.STROKE: {
      const a = point(r, W, H);
      const b = r.chance(0.1) ? a : r.chance(0.2) ? [a[0], r.eighth(-2, H + 2)] : point(r, W, H);
      const hw = r.pick([0.25, 0.5, 0.75, r.eighth(0.5, 4 * s)]);
      const round = r.chance(0.5);
      rec.radii = [...a, ...b];
      rec.params[0] = hw;
      rec.params[2] = round ? 1 : 0;
      rec.fill = colour(r);
      const pad = hw + 1;
      const x0 = Math.min(a[0], b[0]) - pad, y0 = Math.min(a[1], b[1]) - pad;
      rec.rect = [q(x0), q(y0), q(Math.abs(a[0] - b[0]) + 2 * pad), q(Math.abs(a[1] - b[1]) + 2 * pad)];
      break;
    }
    case KIND.TRIANGLE: {
      const a = point(r, W, H), b = point(r, W, H), c = point(r, W, H);
      rec.radii = [...a, ...b];
      rec.uv = [...c, 0, 0];
      rec.params[0] = r.int(0, 7);
      rec.fill = colour(r);
      const xs = [a[0], b[0], c[0]], ys = [a[1], b[1], c[1]];
      const x0 = Math.min(...xs), y0 = Math.min(...ys);
      rec.rect = [x0, y0, Math.max(...xs) - x0, Math.max(...ys) - y0];
      break;
    }
    case KIND.IMAGE: {
      const img = r.pick(IMAGES);
      rec.rect = r.chance(0.3) ? [r.int(0, W - img.w), r.int(0, H - img.h), img.w, img.h] : box(r, W, H);
      rec.radii = r.chance(0.5) ? [0, 0, 0, 0] : radii(r, rec.rect[2], rec.rect[3]);
      rec.uv = [img.x, img.y, img.w, img.h];
      if (r.chance(0.2)) rec.uv = [img.x + 1, img.y + 1, img.w - 2, img.h - 3];
      rec.params[2] = img.premultiplied && r.chance(0.5) ? 1 : 0;
      rec.fill = [0, 0, 0, r.chance(0.6) ? 1 : r4([r.real(0.2, 1)])[0]];
      break;
    }
    case KIND.DASHED: {
      rec.rect = box(r, W, H, 8);
      rec.radii = radii(r, rec.rect[2], rec.rect[3]);
      rec.fill = colour(r, true);
      rec.border = r.chance(0.5) ? rec.fill : colour(r, true);
      rec.params[0] = r.eighth(1, 4 * s);
      if (r.chance(0.25)) rec.params[2] = r.eighth(0.25, 1.5 * s);
      rec.uv = [r.eighth(1.5, 8 * s), r.eighth(1, 6 * s), r.chance(0.5) ? 0 : r.eighth(0, 5), 0];
      break;
    }
    case KIND.GRADIENT_STOP: {
      rec.rect = box(r, W, H);
      const [, , w, h] = rec.rect;
      rec.radii = radii(r, w, h);
      rec.fill = colour(r);
      rec.border = colour(r);
      let t0 = r4([r.real(-0.2, 0.8)])[0], t1 = r4([r.real(t0, 1.2)])[0];
      if (r.chance(0.1)) t1 = t0;
      rec.params[0] = t0 + (r.chance(0.3) ? 2 : 0);
      rec.params[3] = t1 + (r.chance(0.3) ? 2 : 0);
      if (r.chance(0.4)) {
        rec.uv = [r.eighth(0, w), r.eighth(0, h), r.eighth(2, w), r.eighth(2, h)];
      } else {
        const angle = r.real(0, 2 * Math.PI);
        const extent = Math.abs(w * Math.cos(angle)) + Math.abs(h * Math.sin(angle));
        rec.uv = r4([Math.cos(angle) / extent, Math.sin(angle) / extent, 0, 0]);
      }
      if (r.chance(0.2)) rec.params[2] = r.eighth(0.25, 2 * s);
      break;
    }
    default: throw new Error(`no generator for kind ${kind}`);
  }
  for (const key of ['rect', 'radii']) if (rec[key]) rec[key] = rec[key].map(q);
  clip(r, W, H, rec);
  return rec;
}

export const SCALES = [1, 1.25, 1.5, 2];
export const FORMATS = ['srgb', 'linear'];

// One golden: a target of width x height device pixels in `format`, and its records. The first
// record's kind walks through every kind in turn, so each seed range covers them evenly.
export function generate(seed) {
  const r = rng(seed);
  const scale = SCALES[Math.floor(seed / KINDS.length) % SCALES.length];
  const format = FORMATS[Math.floor(seed / (KINDS.length * SCALES.length)) % FORMATS.length];
  const width = Math.round(r.int(40, 80) * scale), height = Math.round(r.int(32, 64) * scale);
  const count = r.int(1, 5);
  const records = [];
  for (let i = 0; i < count; i++) {
    const kind = i === 0 ? KINDS[seed % KINDS.length] : r.chance(0.5) ? KINDS[seed % KINDS.length] : r.pick(KINDS);
    records.push(record(r, kind, width, height, scale));
  }
  return { width, height, scale, format, records };
}

// ---- layer composites -----------------------------------------------------------------------------

// A layer target's content (premultiplied RGBA, 16-bit float): rows [0, LAYER.plain) hold
// colour within 0..1; the rows below hold an additive group's overbright colour (up to 2), which
// an 8-bit target clamps before blending even when the composite's own clamp is off.
export const LAYER = { width: 24, height: 24, plain: 16 };

export function layerTexels() {
  const { width, height, plain } = LAYER;
  const texels = new Float32Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let c;
      if (y >= plain) {
        c = [2 * x / width, 1.5, 0.25 + y / 32, 1];
      } else {
        const d = Math.hypot(x + 0.5 - 10, y + 0.5 - 8);
        const a = d < 6 ? 1 : d < 9 ? (9 - d) / 3 : (x + y) % 5 === 0 ? 0.5 : 0;
        c = [(x / width) * a, (y / plain) * a, 0.5 * a, a];
      }
      // Whole multiples of 1/256 are exact in half precision.
      texels.set(c.map((v) => Math.round(v * 256) / 256), (y * width + x) * 4);
    }
  }
  return texels;
}

// One golden of kind-8 composites drawn from the layer target: as placed (one texel a pixel),
// scaled (the held content a different size from the rect) and turned about a pivot.
export function generateComposite(seed) {
  const r = rng(seed);
  const scale = SCALES[seed % SCALES.length];
  const format = FORMATS[Math.floor(seed / SCALES.length) % FORMATS.length];
  const width = Math.round(r.int(40, 72) * scale), height = Math.round(r.int(32, 56) * scale);
  const records = [];
  for (let i = r.int(1, 4); i > 0; i--) {
    const clamp = r.chance(0.3);
    const rows = clamp || r.chance(0.4) ? LAYER.height : LAYER.plain;
    const rec = { params: [clamp ? 1 : 0, 8, 0, 0], fill: [0, 0, 0, r.chance(0.5) ? 1 : r4([r.real(0.2, 1)])[0]] };
    const mode = r.next();
    const w = r.eighth(4, LAYER.width), h = r.eighth(4, rows);
    if (mode < 0.35) {
      rec.rect = [r.eighth(-4, width - w + 4), r.eighth(-4, height - h + 4), w, h];
    } else if (mode < 0.65) {
      const sw = r.eighth(6, width * 0.8), sh = r.eighth(6, height * 0.8);
      rec.rect = [r.eighth(-4, width - sw + 4), r.eighth(-4, height - sh + 4), sw, sh];
      rec.uv = [0, 0, r.int(2, LAYER.width), r.int(2, rows)];
    } else {
      // A layer target covers whole pixels; the turned quad's one-pixel margin holds the
      // filter's reach past the last texel only for whole sizes.
      rec.rect = [r.eighth(0, width - w), r.eighth(0, height - h), Math.ceil(w), Math.ceil(h)];
      const pivot = [q(rec.rect[0] + w / 2 + r.real(-3, 3)), q(rec.rect[1] + h / 2 + r.real(-3, 3))];
      rec.border = [0, r4([r.pick([0.25, -0.6, 1.1, Math.PI / 2, r.real(-3, 3)])])[0], ...pivot];
    }
    clip(r, width, height, rec);
    // Each composite closes its (empty) scope, so the list stays valid render-probe input; the
    // uber shader draws nothing for a scope end.
    records.push(rec, { params: [0, 9, 0, 0] });
  }
  return { width, height, scale, format, records, composite: true };
}
