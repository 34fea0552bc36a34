// Seeded native-surface draws for the "video" module's goldens: BGRA and 4:2:0 pictures placed
// natural, fitted and filled with each alignment, in the four quarter turns, mirrored, inside
// rounded boxes, clips with fades and rounded corners, faded by opacity, sampled texel for texel
// or with several filtered taps, on sRGB targets and on plain ones (samples kept encoded).
//
// The uniform block is laid out as the surface renderer writes it, and its placement (image
// rectangle, exact sampling) is worked out as the renderer works it out from the element's box.
import { clip, rng } from './generate.mjs';

// The four quarter turns as (a, b, c, d): a buffer point about the picture centre for a display
// point (x, y) is (a·x + b·y, c·x + d·y).
const TURNS = [[1, 0, 0, 1], [0, 1, -1, 0], [-1, 0, 0, -1], [0, -1, 1, 0]];
const ALIGN = [0, 0.5, 1];
const f32 = Math.fround;

// The cases, each a feature mix; the seed varies sizes, places and bytes.
const CASES = [
  { kind: 'bgra', place: 'natural', turn: 0 },
  { kind: 'nv12', range: 'video', bt709: true, transfer709: true, place: 'natural', turn: 0 },
  { kind: 'nv12', range: 'full', place: 'natural', turn: 1 },
  { kind: 'nv12', range: 'video', place: 'natural', turn: 2, mirror: true },
  { kind: 'bgra', place: 'fit', turn: 3, shrink: true, alpha: true },
  { kind: 'nv12', range: 'video', bt709: true, place: 'fit', align: [2, 2], turn: 0, radii: true },
  { kind: 'nv12', range: 'full', bt709: true, place: 'fill', turn: 1, mirror: true, clip: true },
  { kind: 'bgra', place: 'fit', align: [0, 1], turn: 0, opacity: 0.6, clip: true, alpha: true, origin: [10, 6] },
  { kind: 'nv12', range: 'video', place: 'natural', turn: 0, radii: true, clip: true },
  { kind: 'nv12', range: 'video', bt709: true, place: 'fit', turn: 2, encoded: true },
  { kind: 'bgra', place: 'fit', turn: 1, shrink: true, encoded: true, mirror: true },
  { kind: 'nv12', range: 'full', place: 'fit', turn: 3, shrink: 'far', transfer709: true },
];

const TARGET = { width: 64, height: 48 };

// Smooth ramps with a checker and a little noise, so turns, mirrors and filtering all show.
function planes(r, c, w, h) {
  const noise = () => r.int(-12, 12);
  const byte = (v) => Math.max(0, Math.min(255, Math.round(v)));
  if (c.kind === 'bgra') {
    const px = new Uint8Array(w * h * 4);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
      const check = ((x >> 2) + (y >> 2)) & 1 ? 40 : 0;
      const i = 4 * (y * w + x);
      px[i] = byte((255 * x) / (w - 1) + noise());          // B
      px[i + 1] = byte((255 * y) / (h - 1) + check + noise());  // G
      px[i + 2] = byte(220 - (200 * x) / (w - 1) + noise());  // R
      px[i + 3] = c.alpha ? byte(80 + (175 * (x + y)) / (w + h - 2)) : 255;
    }
    return { plane0: px };
  }
  const luma = new Uint8Array(w * h), chroma = new Uint8Array(w * h / 2);
  const lo = c.range === 'video' ? 16 : 0, hi = c.range === 'video' ? 235 : 255;
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const check = ((x >> 2) + (y >> 2)) & 1 ? 30 : 0;
    // Slightly past the legal range at the ends, as real streams are.
    luma[y * w + x] = byte(lo - 4 + ((hi - lo + 8) * (x + y)) / (w + h - 2) - check + noise());
  }
  for (let y = 0; y < h / 2; y++) for (let x = 0; x < w / 2; x++) {
    const i = 2 * (y * (w / 2) + x);
    chroma[i] = byte(128 + 100 * Math.sin((x + 1) * 0.9) + noise());      // Cb
    chroma[i + 1] = byte(128 + 100 * Math.cos((y + 2) * 0.7) + noise());  // Cr
  }
  return { plane0: luma, plane1: chroma };
}

// The surface renderer's placement of a w x h picture (turned as `turn`) in box `rect`.
function placement(rect, w, h, c) {
  const turned = TURNS[c.turn][0] === 0;
  const W = turned ? h : w, H = turned ? w : h;
  let s = 1;
  if (c.place !== 'natural') {
    const sx = rect[2] / W, sy = rect[3] / H;
    s = c.place === 'fill' ? Math.max(sx, sy) : Math.min(sx, sy);
  }
  const [ax, ay] = c.align || [1, 1];
  const iw = f32(s * W), ih = f32(s * H);
  let ix = f32(rect[0] + (rect[2] - iw) * ALIGN[ax]), iy = f32(rect[1] + (rect[3] - ih) * ALIGN[ay]);
  if (Math.abs(s - 1) < 1e-6) { ix = Math.round(ix); iy = Math.round(iy); }
  const whole = (v) => Math.abs(v - Math.round(v)) < 0.001;
  const exact = Math.abs(iw - W) < 0.001 && Math.abs(ih - H) < 0.001 && whole(ix) && whole(iy);
  return { image: [ix, iy, iw, ih], exact };
}

export function videoCase(k) {
  const c = CASES[k];
  const r = rng(7000 + k);
  const { width, height } = TARGET;
  // Pictures of even sides (4:2:0 chroma is half of each).
  const w = 2 * r.int(c.shrink === 'far' ? 20 : 6, c.shrink === 'far' ? 24 : 12);
  const h = 2 * r.int(c.shrink === 'far' ? 14 : 4, c.shrink === 'far' ? 16 : 9);
  const turned = TURNS[c.turn][0] === 0;
  const W = turned ? h : w, H = turned ? w : h;
  let rect;
  if (c.place === 'natural') {
    rect = [r.eighth(2, width - W - 2), r.eighth(2, height - H - 2), r.eighth(W - 4, W + 8), r.eighth(H - 4, H + 8)];
  } else if (c.shrink) {
    const k2 = c.shrink === 'far' ? r.real(0.25, 0.4) : r.real(0.45, 0.8);
    rect = [r.eighth(1, 20), r.eighth(1, 12), r.eighth(W * k2, W * k2 + 6), r.eighth(H * k2, H * k2 + 4)];
  } else {
    rect = [r.eighth(-2, 14), r.eighth(-2, 10), r.eighth(width * 0.5, width * 0.8), r.eighth(height * 0.5, height * 0.8)];
  }
  const { image, exact } = placement(rect, w, h, c);
  const u = {
    viewport: [width, height, ...(c.origin || [0, 0])],
    node: rect.map((v, i) => v + (i < 2 && c.origin ? c.origin[i] : 0)),
    image: image.map((v, i) => v + (i < 2 && c.origin ? c.origin[i] : 0)),
    radii: c.radii ? [0, 1, 2, 3].map(() => r.eighth(0, Math.min(rect[2], rect[3]) / 2)) : [0, 0, 0, 0],
    clip: [-1000000, -1000000, 1000000, 1000000],
    fade: [0, 0, 0, 0],
    color: [c.kind === 'bgra' ? 0 : c.range === 'video' ? 1 : 2, c.bt709 ? 1 : 0, c.encoded ? 2 : c.transfer709 ? 1 : 0,
      c.opacity ?? 1],
    sampling: [exact ? 1 : 0, w, h, c.mirror ? 1 : 0],
    orient: TURNS[c.turn],
  };
  if (c.clip) {
    // A clip drawn until one lands: the seeded clip chooser sometimes picks none.
    const rec = {};
    for (let tries = 0; !rec.clip && tries < 20; tries++) clip(r, width, height, rec);
    if (rec.clip) u.clip = rec.clip.map((v, i) => v + (c.origin ? c.origin[i % 2] : 0));
    if (rec.fade) u.fade = rec.fade;
  }
  for (const key of ['viewport', 'node', 'image', 'radii', 'clip', 'color', 'sampling', 'orient']) u[key] = u[key].map(f32);
  return {
    name: `video-${String(k).padStart(2, '0')}`, width, height, format: c.encoded ? 'linear' : 'srgb',
    kind: c.kind, planeWidth: w, planeHeight: h, uniforms: u, ...planes(r, c, w, h),
  };
}

export const VIDEO_CASES = CASES.length;

// The block as the GPU reads it: nine 16-byte groups, the fade words unsigned, the rest float.
export const UNIFORM_GROUPS = ['viewport', 'node', 'image', 'radii', 'clip', 'fade', 'color', 'sampling', 'orient'];
export function uniformBytes(u) {
  const bytes = Buffer.alloc(UNIFORM_GROUPS.length * 16);
  UNIFORM_GROUPS.forEach((key, g) => u[key].forEach((v, i) => {
    if (key === 'fade') bytes.writeUInt32LE(v, g * 16 + 4 * i);
    else bytes.writeFloatLE(v, g * 16 + 4 * i);
  }));
  return bytes;
}
