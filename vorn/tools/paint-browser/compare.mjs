// Holds the probe's frames of the text-in-layers scenes to Chromium's goldens:
//
//   node compare.mjs BIN_DIR [OUT_DIR]
//
// Each scene (fixtures/scene-SEED.json) is drawn by paint-list-probe at scale 1 and 2, and once
// more with its text transparent, as the browser's goldens are. The text's ink is every pixel
// where the probe's picture differs from its bare picture, or the browser's from its own, by more
// than INK in a channel. Both pictures are blurred with a box of one pixel each side, which evens
// out the two rasterisers' smoothing, and an ink pixel agrees when some pixel of the browser's
// within one point of it differs from it by at most TOLERANCE in every channel: placement and
// stroke weight within a point are forgiven, text a point or more away is not. The ink's weight
// (how far it moves each picture from its bare one, summed) must also be within WEIGHT of the
// browser's, which holds colour, opacity and coverage to it. A picture agrees when both hold and
// at least AGREEING_INK of its ink agrees; the set passes when at least AGREEING_PICTURES of the
// pictures agree. Every picture's shares are listed. With OUT_DIR, each picture is written there
// as probe | browser | ink (grey: agrees, red: does not).
//
// Exit 0 pass, 1 fail, 77 when the node packages are not installed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SCALES, SEEDS } from './scenes.mjs';

const INK = 24;
const TOLERANCE = 28;
const AGREEING_INK = 0.9;
const WEIGHT = 0.15;
const AGREEING_PICTURES = 0.95;
// Text too faint to tell from its ground in either picture is listed but not counted.
const LEAST_INK = 20;

const here = path.dirname(fileURLToPath(import.meta.url));
const bin = path.resolve(process.argv[2] || path.join(here, '../../../build/bin'));
const out = process.argv[3] ? path.resolve(process.argv[3]) : null;
let PNG;
try {
  ({ PNG } = await import('pngjs'));
} catch {
  console.log(`paint-browser: skipped: its node packages are not installed (cd vorn/tools/paint-browser && npm ci)`);
  process.exit(77);
}
if (out) fs.mkdirSync(out, { recursive: true });

// The probe's picture of `doc`, as RGBA rows.
function probe(doc) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'paint-browser-')), 'frame.png');
  try {
    execFileSync(path.join(bin, 'paint-list-probe'), ['--png', file], { input: JSON.stringify(doc), stdio: ['pipe', 'ignore', 'inherit'] });
    return PNG.sync.read(fs.readFileSync(file));
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

function bare(el) {
  const copy = { ...el };
  if (el.text !== undefined) copy.paint = { ...el.paint, text_color: '#00000000' };
  if (el.children) copy.children = el.children.map(bare);
  return copy;
}

// A box blur `r` pixels each side, per channel (RGB), separable.
function blur(png, r) {
  const { width: w, height: h } = png;
  const a = new Float32Array(w * h * 3), b = new Float32Array(w * h * 3);
  for (let i = 0; i < w * h; i++) for (let c = 0; c < 3; c++) a[i * 3 + c] = png.data[i * 4 + c];
  const pass = (src, dst, along, across, stride, step) => {
    for (let j = 0; j < across; j++) {
      for (let i = 0; i < along; i++) {
        for (let c = 0; c < 3; c++) {
          let sum = 0, n = 0;
          for (let k = Math.max(0, i - r); k <= Math.min(along - 1, i + r); k++) {
            sum += src[(j * stride + k * step) * 3 + c];
            n++;
          }
          dst[(j * stride + i * step) * 3 + c] = sum / n;
        }
      }
    }
  };
  pass(a, b, w, h, w, 1);
  pass(b, a, h, w, 1, w);
  return a;
}

// The least difference, over the largest channel, between the probe's blurred pixel `i` and the
// browser's within `reach` pixels of it.
function nearestDifference(a, b, w, h, i, reach) {
  const x = i % w, y = (i - x) / w;
  let best = Infinity;
  for (let v = Math.max(0, y - reach); v <= Math.min(h - 1, y + reach); v++) {
    for (let u = Math.max(0, x - reach); u <= Math.min(w - 1, x + reach); u++) {
      const j = v * w + u;
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a[i * 3 + c] - b[j * 3 + c]));
      best = Math.min(best, d);
    }
  }
  return best;
}

// How far pixel `i` of a picture is from its bare picture, summed over the channels.
function inkMass(png, bare, i) {
  let d = 0;
  for (let c = 0; c < 3; c++) d += Math.abs(png.data[i * 4 + c] - bare.data[i * 4 + c]);
  return d;
}

function channelDifference(p, q, i) {
  let d = 0;
  for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(p.data[i * 4 + c] - q.data[i * 4 + c]));
  return d;
}

function sheet(ours, theirs, ink, agrees) {
  const { width: w, height: h } = ours;
  const pic = new PNG({ width: w * 3, height: h });
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = y * w + x;
      for (const [k, src] of [[0, ours], [1, theirs]])
        for (let c = 0; c < 4; c++) pic.data[(y * w * 3 + k * w + x) * 4 + c] = src.data[i * 4 + c];
      const o = (y * w * 3 + 2 * w + x) * 4;
      const colour = !ink[i] ? [255, 255, 255] : agrees[i] ? [190, 190, 190] : [220, 30, 30];
      pic.data.set([...colour, 255], o);
    }
  }
  return PNG.sync.write(pic);
}

const results = [];
for (const seed of SEEDS) {
  const name = `scene-${seed}`;
  const doc = JSON.parse(fs.readFileSync(path.join(here, 'fixtures', `${name}.json`), 'utf8'));
  for (const scale of SCALES) {
    const scaled = { ...doc, scale };
    const ours = probe(scaled), plain = probe({ ...scaled, root: bare(scaled.root) });
    const golden = (suffix) => PNG.sync.read(fs.readFileSync(path.join(here, 'goldens', `${name}@${scale}${suffix}.png`)));
    const theirs = golden(''), theirsPlain = golden('-bare');
    if (theirs.width !== ours.width || theirs.height !== ours.height)
      throw new Error(`${name}@${scale}: the golden is ${theirs.width}x${theirs.height}, the probe's frame ${ours.width}x${ours.height}`);
    const n = ours.width * ours.height;
    const ink = new Uint8Array(n), agrees = new Uint8Array(n);
    for (let i = 0; i < n; i++)
      ink[i] = channelDifference(ours, plain, i) > INK || channelDifference(theirs, theirsPlain, i) > INK ? 1 : 0;
    const a = blur(ours, 1), b = blur(theirs, 1);
    let inked = 0, agreeing = 0;
    const mass = [0, 0];
    for (let i = 0; i < n; i++) {
      if (!ink[i]) continue;
      inked++;
      mass[0] += inkMass(ours, plain, i);
      mass[1] += inkMass(theirs, theirsPlain, i);
      if (nearestDifference(a, b, ours.width, ours.height, i, scale) <= TOLERANCE) {
        agrees[i] = 1;
        agreeing++;
      }
    }
    const massRatio = mass[1] > 0 ? mass[0] / mass[1] : 1;
    const share = inked ? agreeing / inked : 1;
    results.push({ name: `${name}@${scale}`, share, massRatio, inked });
    if (out) fs.writeFileSync(path.join(out, `${name}@${scale}.png`), sheet(ours, theirs, ink, agrees));
  }
}
const agrees = (r) => r.share >= AGREEING_INK && Math.abs(r.massRatio - 1) <= WEIGHT;
const counted = results.filter((r) => r.inked >= LEAST_INK);
const agreeing = counted.filter(agrees);
for (const r of results) {
  if (r.inked < LEAST_INK) {
    console.log(`paint-browser: ${r.name} not counted: its text is too faint to find (${r.inked} pixels)`);
    continue;
  }
  console.log(`paint-browser: ${r.name} ${agrees(r) ? 'agrees' : 'DIFFERS'}: ${(r.share * 100).toFixed(1)}% of the ink, ${(r.massRatio * 100).toFixed(1)}% of its weight`);
}
const share = agreeing.length / counted.length;
console.log(`paint-browser: ${agreeing.length} of ${counted.length} pictures agree (${(share * 100).toFixed(1)}%)`);
process.exit(share >= AGREEING_PICTURES ? 0 : 1);
