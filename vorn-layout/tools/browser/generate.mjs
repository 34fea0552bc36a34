// Seeded random layout fixtures over the properties the engine supports.
//
// Values are chosen so that a browser's fixed-point layout units represent results exactly in
// most cases: whole-pixel lengths, small integer flex factors, percentages of round sizes.

// mulberry32: a small deterministic PRNG.
export function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

// Baseline alignment is covered by hand-written cases: a measured leaf has no baseline of its
// own, while the browser's stand-in for it (a box holding one fixed-size box) may have one.
const ITEM_ALIGN = ['normal', 'start', 'end', 'flex-start', 'flex-end', 'self-start', 'self-end', 'center', 'stretch'];
const CONTENT_ALIGN = ['normal', 'start', 'end', 'flex-start', 'flex-end', 'center', 'stretch', 'space-between',
  'space-evenly', 'space-around'];

export function px(r, lo, hi, step = 1) { return `${r.int(lo / step, hi / step) * step}px`; }

function sizeValue(r, lo, hi) {
  if (r.chance(0.25)) return `${r.pick([25, 50, 75, 100])}%`;
  return px(r, lo, hi, 2);
}

function alignValue(r, list) {
  const k = r.pick(list);
  // Overflow safety applies to positional alignment only.
  if (r.chance(0.15) && !['normal', 'stretch', 'baseline'].includes(k) && !k.startsWith('space')) {
    return `${r.pick(['safe', 'unsafe'])} ${k}`;
  }
  return k;
}

// Absolutely or fixed positioned: any mix of insets (small and larger than the containing block,
// percentages of it), auto and fixed margins.
function outOfFlow(r, style) {
  style.position = r.chance(0.8) ? 'absolute' : 'fixed';
  for (const side of ['left', 'right', 'top', 'bottom']) {
    if (r.chance(0.45)) style[side] = r.chance(0.25) ? `${r.pick([0, 10, 25, 50])}%` : r.chance(0.15) ? px(r, 100, 300, 10) : px(r, -10, 40);
    if (r.chance(0.2)) style[`margin-${side}`] = r.chance(0.5) ? 'auto' : px(r, -8, 16);
  }
}

// Explicit tracks and gaps that size a grid without items as much as one with items.
function gridTemplates(r, style) {
  if (r.chance(0.85)) style['grid-template-columns'] = trackList(r, r.int(1, 4));
  if (r.chance(0.5)) style['grid-template-rows'] = trackList(r, r.int(1, 3));
  if (r.chance(0.4)) style['column-gap'] = r.chance(0.2) ? `${r.pick([5, 10])}%` : px(r, 0, 12);
  if (r.chance(0.4)) style['row-gap'] = px(r, 0, 12);
}

// A box without children: any display type, a grid with tracks and gaps of its own.
function childlessDisplay(r, style, blockWeight = 2, grid = true) {
  const list = grid ? ['flex', 'grid', 'flow-root'] : ['flex', 'flow-root'];
  for (let i = 0; i < blockWeight; i++) list.push('block');
  style.display = r.pick(list);
  if (style.display === 'grid') gridTemplates(r, style);
}

// One node. `parentDisplay` decides which properties make sense for it.
function node(r, depth, parentDisplay, budget, opts = {}) {
  const style = {};
  const inBlock = parentDisplay === 'block';
  const hasChildren = depth < 3 && budget.count < 14 && r.chance(depth === 0 ? 1 : 0.45);
  if (hasChildren) style.display = r.chance(0.75) ? 'flex' : r.pick(['block', 'grid']);
  else childlessDisplay(r, style);
  const display = style.display;
  budget.count += 1;

  // Placement in the parent.
  const positioned = r.next();
  if (depth > 0 && positioned < 0.1) {
    outOfFlow(r, style);
  } else if (positioned < 0.25) {
    style.position = 'relative';
    if (r.chance(0.5)) style[r.pick(['left', 'right'])] = px(r, -10, 20);
    if (r.chance(0.5)) style[r.pick(['top', 'bottom'])] = px(r, -10, 20);
  }
  if (parentDisplay === 'flex') {
    if (r.chance(0.4)) style['flex-grow'] = `${r.pick([0, 1, 1, 2, 3])}`;
    if (r.chance(0.3)) style['flex-shrink'] = `${r.pick([0, 1, 2])}`;
    if (r.chance(0.3)) style['flex-basis'] = r.chance(0.2) ? `${r.pick([25, 50])}%` : r.chance(0.3) ? 'auto' : px(r, 0, 120, 4);
    if (r.chance(0.3)) style['align-self'] = r.chance(0.1) ? 'auto' : alignValue(r, ITEM_ALIGN);
  }
  if (r.chance(0.45)) style.width = sizeValue(r, 10, 160);
  if (r.chance(0.35)) style.height = sizeValue(r, 10, 120);
  if (r.chance(0.12)) style['min-width'] = sizeValue(r, 0, 80);
  if (r.chance(0.12)) style['max-width'] = sizeValue(r, 20, 200);
  if (r.chance(0.1)) style['min-height'] = sizeValue(r, 0, 60);
  if (r.chance(0.1)) style['max-height'] = sizeValue(r, 20, 160);
  for (const side of ['left', 'right', 'top', 'bottom']) {
    if (r.chance(0.18)) style[`padding-${side}`] = r.chance(0.15) ? `${r.pick([12.5, 25])}%` : px(r, 0, 12);
    if (r.chance(0.1)) style[`border-${side}-width`] = px(r, 1, 6);
    const vertical = side === 'top' || side === 'bottom';
    if (depth > 0 && r.chance(inBlock && vertical ? 0.3 : 0.12)) {
      const k = r.next();
      style[`margin-${side}`] = k < 0.15 && parentDisplay !== 'block' ? 'auto' : k < 0.25 ? `${r.pick([5, 10])}%` : px(r, -6, 16);
    }
  }
  if (r.chance(0.08)) style.overflow = r.pick(['hidden', 'clip', 'scroll']);
  if (r.chance(0.05)) style.display = 'none';
  // Ratios whose results stay on whole or half pixels for the even lengths chosen above.
  if (opts.aspect && r.chance(opts.aspect)) style['aspect-ratio'] = r.pick(['1', '2', '1 / 2', '2 / 1', '3 / 2', '1 / 1']);
  if (opts.intrinsic) intrinsicSizes(r, style, parentDisplay);

  const out = { style };
  if (hasChildren && style.display !== 'none') {
    if (display === 'grid') gridTemplates(r, style);
    if (display === 'flex') {
      if (r.chance(0.6)) style['flex-direction'] = r.pick(['row', 'column', 'row-reverse', 'column-reverse']);
      if (r.chance(0.4)) style['flex-wrap'] = r.pick(['nowrap', 'wrap', 'wrap-reverse']);
      if (r.chance(0.5)) style['justify-content'] = alignValue(r, CONTENT_ALIGN);
      if (r.chance(0.5)) style['align-items'] = alignValue(r, ITEM_ALIGN);
      if (r.chance(0.3)) style['align-content'] = alignValue(r, CONTENT_ALIGN);
      if (r.chance(0.3)) style['column-gap'] = r.chance(0.2) ? `${r.pick([12.5, 25])}%` : px(r, 0, 12);
      if (r.chance(0.3)) style['row-gap'] = px(r, 0, 12);
      // Wrapping rows are what gives a box different min-content and max-content widths here.
      if (opts.intrinsic && r.chance(0.35)) {
        style['flex-direction'] = r.pick(['row', 'row-reverse']);
        style['flex-wrap'] = 'wrap';
      }
    }
    const n = r.int(1, 5);
    out.children = [];
    for (let i = 0; i < n && budget.count < 16; i++) out.children.push(node(r, depth + 1, display, budget, opts));
  } else if (!hasChildren && display !== 'grid' && r.chance(0.7)) {
    out.content = [r.int(0, 30) * 2, r.int(0, 15) * 2];
  }
  return out;
}

// Every generator draws from the whole space the probe accepts: childless boxes of every display,
// absolutely and fixed positioned boxes with any mix of insets, auto margins and sizes,
// percentages everywhere, grids inside flex and block layouts and the reverse.
export function generate(seed, opts = {}) {
  const r = rng(seed);
  const root = node(r, 0, null, { count: 0 }, opts);
  delete root.style.position;
  delete root.style.left; delete root.style.right; delete root.style.top; delete root.style.bottom;
  if (root.style.display === 'grid') root.style.position = 'relative';
  return {
    width: r.pick([200, 240, 320, 400]),
    height: r.chance(0.6) ? r.pick([150, 200, 300]) : null,
    root,
  };
}

// Flex layouts where some boxes carry an aspect ratio.
export function generateAspect(seed, opts = {}) { return generate(seed, { ...opts, aspect: 0.35 }); }

// Sizes, limits and flex bases given by the content: min-content, max-content and fit-content.
const INTRINSIC = ['min-content', 'max-content', 'fit-content'];
function intrinsicSizes(r, style, parentDisplay) {
  if (r.chance(0.3)) style.width = r.pick(INTRINSIC);
  if (r.chance(0.12)) style.height = r.pick(INTRINSIC);
  if (r.chance(0.1)) style['min-width'] = r.pick(INTRINSIC);
  if (r.chance(0.1)) style['max-width'] = r.pick(INTRINSIC);
  if (r.chance(0.06)) style['min-height'] = r.pick(INTRINSIC);
  if (r.chance(0.06)) style['max-height'] = r.pick(INTRINSIC);
  if (parentDisplay === 'flex' && r.chance(0.12)) style['flex-basis'] = r.pick(INTRINSIC);
}

// Flex and block layouts where some boxes are sized by their content's keywords.
export function generateIntrinsic(seed, opts = {}) { return generate(seed, { ...opts, intrinsic: true }); }

// Block formatting contexts: nested blocks with vertical margins (negative ones too), empty
// boxes that margins collapse through, and the boxes that start new contexts.
function blockNode(r, depth, parentDisplay, budget) {
  const style = {};
  const hasChildren = depth < 4 && budget.count < 16 && r.chance(depth === 0 ? 1 : 0.5);
  budget.count += 1;
  if (hasChildren) {
    const d = r.next();
    style.display = d < 0.55 ? 'block' : d < 0.7 ? 'flow-root' : d < 0.88 ? 'flex' : 'grid';
  } else {
    childlessDisplay(r, style, 8);
  }

  const positioned = r.next();
  if (depth > 0 && positioned < 0.07) {
    outOfFlow(r, style);
  } else if (depth > 0 && positioned < 0.14) {
    style.position = 'relative';
    if (r.chance(0.6)) style[r.pick(['top', 'bottom'])] = px(r, -10, 20);
  }
  if (parentDisplay === 'flex' && r.chance(0.3)) style['flex-grow'] = '1';
  if (r.chance(0.3)) style.width = sizeValue(r, 20, 200);
  if (r.chance(0.2)) style.height = r.chance(0.3) ? `${r.pick([25, 50, 100])}%` : px(r, 0, 80, 2);
  if (r.chance(0.06)) style['min-width'] = sizeValue(r, 0, 80);
  if (r.chance(0.06)) style['max-width'] = sizeValue(r, 20, 200);
  const pct = () => r.chance(0.2);
  if (r.chance(0.08)) style['min-height'] = pct() ? `${r.pick([25, 50])}%` : px(r, 0, 40, 2);
  if (r.chance(0.06)) style['max-height'] = pct() ? `${r.pick([25, 50])}%` : px(r, 0, 60, 2);
  for (const side of ['left', 'right', 'top', 'bottom']) {
    const vertical = side === 'top' || side === 'bottom';
    if (r.chance(vertical ? 0.12 : 0.15)) style[`padding-${side}`] = r.chance(0.15) ? `${r.pick([12.5, 25])}%` : px(r, 0, 10);
    if (r.chance(vertical ? 0.08 : 0.08)) style[`border-${side}-width`] = px(r, 1, 4);
    if (depth > 0 && r.chance(vertical ? 0.55 : 0.15)) {
      if (vertical && r.chance(0.1)) style[`margin-${side}`] = `${r.pick([12.5, 25])}%`;
      else style[`margin-${side}`] = px(r, vertical ? -20 : -8, vertical ? 30 : 16);
    }
  }
  if (r.chance(0.06)) style.overflow = r.pick(['hidden', 'clip']);
  if (depth > 0 && r.chance(0.03)) style.display = 'none';

  const out = { style };
  if (hasChildren && style.display !== 'none') {
    if (style.display === 'flex' && r.chance(0.5)) style['flex-direction'] = 'column';
    if (style.display === 'grid') gridTemplates(r, style);
    const n = r.int(1, 5);
    out.children = [];
    for (let i = 0; i < n && budget.count < 18; i++) out.children.push(blockNode(r, depth + 1, style.display, budget));
  } else if (!hasChildren && style.display !== 'grid' && r.chance(0.55)) {
    out.content = [r.int(1, 30) * 2, r.int(0, 12) * 2];
  }
  return out;
}

export function generateBlock(seed) {
  const r = rng(seed);
  const root = blockNode(r, 0, null, { count: 0 });
  root.style.display = 'block';
  return {
    width: r.pick([200, 240, 320, 400]),
    height: r.chance(0.3) ? r.pick([200, 300]) : null,
    root,
  };
}

// Grids: explicit and implicit tracks of every sizing function, spans, definite and automatic
// placement (sparse and dense, by rows and by columns), gaps and alignment.
const TRACK_SIZES = ['auto', 'auto', 'min-content', 'max-content', '1fr', '2fr', '1fr', 'fit-content(40px)',
  'minmax(20px, 1fr)', 'minmax(auto, 60px)', 'minmax(min-content, max-content)'];
const GRID_ITEM_ALIGN = ['normal', 'start', 'end', 'center', 'stretch', 'self-start', 'self-end', 'flex-start', 'flex-end'];
// No space-evenly: over four tracks it splits the free space in fifths, which the browser's
// 1/64-px layout units truncate by up to 0.025 px after a few tracks (the hand-written cases
// cover it with free space that divides exactly). 'center' holds its place in the list so the
// seeded draws stay the same.
const GRID_CONTENT_ALIGN = ['normal', 'start', 'end', 'center', 'stretch', 'space-between', 'space-around', 'center'];

function trackSize(r) {
  const k = r.next();
  if (k < 0.25) return px(r, 10, 80, 2);
  if (k < 0.3) return `${r.pick([25, 50])}%`;
  return r.pick(TRACK_SIZES);
}

export function trackList(r, count) {
  const out = [];
  for (let i = 0; i < count; i++) out.push(trackSize(r));
  if (count >= 2 && r.chance(0.15)) return `repeat(${count}, ${out[0]})`;
  return out.join(' ');
}

function gridNode(r, depth, parentDisplay, budget) {
  const style = {};
  const hasChildren = depth < 3 && budget.count < 14 && r.chance(depth === 0 ? 1 : 0.35);
  budget.count += 1;
  if (hasChildren) style.display = depth === 0 || r.chance(0.6) ? 'grid' : r.pick(['flex', 'block']);
  else childlessDisplay(r, style, 6);

  if (depth > 0 && r.chance(0.08)) {
    outOfFlow(r, style);
  } else if (depth > 0 && r.chance(0.05)) {
    style.position = 'relative';
    style.top = px(r, -6, 10);
  }
  if (parentDisplay === 'grid') {
    const line = () => (r.chance(0.15) ? -r.int(1, 3) : r.int(1, 4));
    const axis = (name) => {
      const k = r.next();
      if (k < 0.2) style[name] = `${line()}`;
      else if (k < 0.3) style[name] = `span ${r.int(2, 3)}`;
      else if (k < 0.38) style[name] = `${r.int(1, 3)} / span ${r.int(1, 3)}`;
      else if (k < 0.43) style[name] = `${r.int(1, 2)} / ${r.int(3, 5)}`;
    };
    axis('grid-column');
    axis('grid-row');
    if (r.chance(0.25)) style['justify-self'] = r.pick(GRID_ITEM_ALIGN);
    if (r.chance(0.25)) style['align-self'] = r.pick(GRID_ITEM_ALIGN);
  }
  if (parentDisplay === 'flex' && r.chance(0.3)) style['flex-grow'] = '1';
  if (r.chance(0.2)) style.width = sizeValue(r, 10, 120);
  if (r.chance(0.15)) style.height = sizeValue(r, 10, 80);
  if (r.chance(0.08)) style['min-width'] = sizeValue(r, 0, 60);
  if (r.chance(0.06)) style['max-width'] = sizeValue(r, 20, 120);
  if (r.chance(0.08)) style['min-height'] = px(r, 0, 60, 2);
  if (r.chance(0.05)) style['max-height'] = px(r, 10, 80, 2);
  for (const side of ['left', 'right', 'top', 'bottom']) {
    if (r.chance(0.12)) style[`padding-${side}`] = r.chance(0.15) ? `${r.pick([5, 10])}%` : px(r, 0, 10);
    if (r.chance(0.06)) style[`border-${side}-width`] = px(r, 1, 4);
    if (depth > 0 && r.chance(0.1)) style[`margin-${side}`] = r.chance(0.15) && parentDisplay === 'grid' ? 'auto' : px(r, -4, 12);
  }
  if (r.chance(0.05)) style.overflow = 'hidden';
  if (depth > 0 && r.chance(0.03)) style.display = 'none';

  const out = { style };
  if (hasChildren && style.display !== 'none') {
    if (style.display === 'grid') {
      gridTemplates(r, style);
      if (r.chance(0.3)) style['grid-auto-columns'] = trackSize(r);
      if (r.chance(0.3)) style['grid-auto-rows'] = trackSize(r);
      if (r.chance(0.3)) style['grid-auto-flow'] = r.pick(['row', 'column', 'row dense', 'column dense']);
      if (r.chance(0.3)) style['justify-content'] = r.pick(GRID_CONTENT_ALIGN);
      if (r.chance(0.3)) style['align-content'] = r.pick(GRID_CONTENT_ALIGN);
      if (r.chance(0.25)) style['justify-items'] = r.pick(GRID_ITEM_ALIGN);
      if (r.chance(0.25)) style['align-items'] = r.pick(GRID_ITEM_ALIGN);
      if (r.chance(0.3)) style.position = style.position || 'relative';
    } else if (style.display === 'flex' && r.chance(0.4)) {
      style['flex-wrap'] = 'wrap';
    }
    const n = r.int(1, 7);
    out.children = [];
    for (let i = 0; i < n && budget.count < 16; i++) out.children.push(gridNode(r, depth + 1, style.display, budget));
  } else if (!hasChildren && style.display !== 'grid' && r.chance(0.75)) {
    out.content = [r.int(1, 40) * 2, r.int(1, 20) * 2];
  }
  return out;
}

export function generateGrid(seed) {
  const r = rng(seed);
  const root = gridNode(r, 0, null, { count: 0 });
  delete root.style.top;
  // A positioned root grid holds its absolutely positioned children in their grid areas, as the
  // browser's root (the containing block of everything) does.
  if (root.style.display === 'grid') root.style.position = 'relative';
  else delete root.style.position;
  return {
    width: r.pick([200, 240, 320, 400]),
    height: r.chance(0.4) ? r.pick([200, 300]) : null,
    root,
  };
}

// Constructs the engine still lays out differently from the browser, one per cluster that
// vorn-layout/README.md lists. The committed sets are drawn as the sweep draws them, then these
// are taken out of each document (the draws stay the same, so every other node is as drawn);
// the sweep keeps all of them. Deleting a name here re-admits its construct once it is fixed.
export const EXCLUDED = new Set([
  'spans-past-explicit-tracks',
]);

// The number of tracks a template lists (as `trackList` writes them).
function trackCount(list) {
  if (!list) return 0;
  const repeat = list.match(/^repeat\((\d+),/);
  if (repeat) return Number(repeat[1]);
  let depth = 0;
  let count = 1;
  for (const ch of list) {
    if (ch === '(') depth++;
    else if (ch === ')') depth--;
    else if (ch === ' ' && depth === 0) count++;
  }
  return count;
}

// Whether a placement spans several tracks and reaches past the `explicit` ones (an automatic
// start is taken to fit while the span does).
function spansPast(value, explicit) {
  if (!value) return false;
  let m = value.match(/^span (\d+)$/);
  if (m) return Number(m[1]) > 1 && Number(m[1]) > explicit;
  m = value.match(/^(-?\d+) \/ span (\d+)$/);
  if (m) {
    const start = Number(m[1]) < 0 ? explicit + 2 + Number(m[1]) : Number(m[1]);
    return Number(m[2]) > 1 && start + Number(m[2]) - 1 > explicit;
  }
  m = value.match(/^(\d+) \/ (\d+)$/);
  return m !== null && Number(m[2]) - 1 > explicit;
}

// Each takes one construct out of a node, given its parent's style (null at the root).
const EXCLUSIONS = {
  // Grid items spanning several tracks, some of them past the explicit ones.
  'spans-past-explicit-tracks': (n, parent) => {
    if (!parent || parent.display !== 'grid') return;
    if (spansPast(n.style['grid-column'], trackCount(parent['grid-template-columns']))) delete n.style['grid-column'];
    if (spansPast(n.style['grid-row'], trackCount(parent['grid-template-rows']))) delete n.style['grid-row'];
  },
};

// Takes the constructs named in `names` out of a generated document, in place; returns it.
export function exclude(doc, names = EXCLUDED) {
  (function walk(n, parent) {
    for (const name of names) EXCLUSIONS[name](n, parent);
    for (const c of n.children || []) walk(c, n.style);
  })(doc.root, null);
  return doc;
}
