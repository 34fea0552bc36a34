// Seeded fixtures of absolutely positioned boxes between insets: both insets of an axis with a
// size, limits, auto or fixed margins (over-constrained: the end inset gives way across the
// lines, the bottom one down the page), a ratio that meets the insets, and the degenerate
// containing blocks (empty, zero-sized, smaller than the insets).
import { px, rng } from './generate.mjs';

function inset(r) {
  const k = r.next();
  if (k < 0.2) return `${r.pick([0, 10, 25, 50, 75])}%`;
  if (k < 0.3) return px(r, 100, 400, 10);
  if (k < 0.4) return 'auto';
  return px(r, -20, 60, 2);
}

function size(r, lo, hi) {
  const k = r.next();
  if (k < 0.2) return `${r.pick([0, 25, 50, 100, 150])}%`;
  if (k < 0.28) return '0px';
  return px(r, lo, hi, 2);
}

function margin(r) {
  const k = r.next();
  if (k < 0.35) return 'auto';
  if (k < 0.5) return `${r.pick([5, 10, 25])}%`;
  return px(r, -12, 24, 2);
}

// One axis of a positioned box: mostly both insets with a size or auto margins, the case where
// the browser must decide what gives way.
function axis(r, style, [start, end], [dimension, minKey, maxKey], [startMargin, endMargin], lo, hi) {
  const k = r.next();
  if (k < 0.7) {
    style[start] = inset(r);
    style[end] = inset(r);
  } else if (k < 0.85) {
    style[r.chance(0.5) ? start : end] = inset(r);
  }
  if (r.chance(0.6)) style[dimension] = size(r, lo, hi);
  if (r.chance(0.15)) style[minKey] = size(r, 0, hi);
  if (r.chance(0.15)) style[maxKey] = size(r, lo, hi);
  if (r.chance(0.5)) style[startMargin] = margin(r);
  if (r.chance(0.5)) style[endMargin] = margin(r);
}

function positioned(r) {
  const style = { position: r.chance(0.85) ? 'absolute' : 'fixed' };
  axis(r, style, ['left', 'right'], ['width', 'min-width', 'max-width'], ['margin-left', 'margin-right'], 0, 200);
  axis(r, style, ['top', 'bottom'], ['height', 'min-height', 'max-height'], ['margin-top', 'margin-bottom'], 0, 160);
  for (const side of ['left', 'right', 'top', 'bottom']) {
    if (r.chance(0.15)) style[`padding-${side}`] = r.chance(0.2) ? `${r.pick([10, 25])}%` : px(r, 0, 30, 2);
    if (r.chance(0.1)) style[`border-${side}-width`] = px(r, 1, 8);
  }
  if (r.chance(0.2)) style['aspect-ratio'] = r.pick(['1', '2', '1 / 2', '3 / 2', '2 / 3']);
  if (r.chance(0.2)) style['justify-self'] = r.pick(['start', 'end', 'center', 'stretch', 'normal']);
  if (r.chance(0.2)) style['align-self'] = r.pick(['start', 'end', 'center', 'stretch', 'normal']);
  if (r.chance(0.1)) style.overflow = 'hidden';
  style.display = r.pick(['block', 'block', 'flex', 'flow-root']);
  const out = { style };
  const c = r.next();
  if (c < 0.45) out.content = [r.int(0, 50) * 2, r.int(0, 40) * 2];
  else if (c < 0.65) {
    // A child whose percentages resolve against the positioned box.
    const child = { style: { width: r.pick(['50%', '100%', '40px', 'auto']), height: r.pick(['50%', '100%', '30px', 'auto']) } };
    if (r.chance(0.5)) child.content = [r.int(0, 40) * 2, r.int(0, 30) * 2];
    out.children = [child];
  }
  return out;
}

export function generateAbsolute(seed) {
  const r = rng(seed);
  const style = { display: r.pick(['block', 'block', 'flex', 'grid']), position: 'relative' };
  // Degenerate containing blocks now and then: zero-sized, or smaller than the insets.
  const k = r.next();
  if (k < 0.1) { style.width = '0px'; style.height = '0px'; }
  else if (k < 0.2) { style.width = px(r, 0, 40, 2); style.height = px(r, 0, 30, 2); }
  else {
    if (r.chance(0.6)) style.width = px(r, 80, 360, 4);
    if (r.chance(0.6)) style.height = px(r, 60, 280, 4);
  }
  for (const side of ['left', 'right', 'top', 'bottom']) {
    if (r.chance(0.3)) style[`padding-${side}`] = px(r, 0, 20, 2);
    if (r.chance(0.2)) style[`border-${side}-width`] = px(r, 1, 6);
  }
  if (style.display === 'grid' && r.chance(0.5)) style['grid-template-columns'] = r.pick(['50px 1fr', '1fr 1fr', '100px']);
  const children = [];
  // In-flow boxes beside them, which the positioned boxes ignore but an empty root lacks.
  const inFlow = r.int(0, 2);
  for (let i = 0; i < inFlow; i++) children.push({ style: { height: px(r, 0, 60, 2) }, content: [r.int(0, 40) * 2, r.int(0, 20) * 2] });
  const n = r.int(1, 3);
  for (let i = 0; i < n; i++) children.splice(r.int(0, children.length), 0, positioned(r));
  return { width: r.pick([200, 320, 400]), height: r.chance(0.6) ? r.pick([200, 300]) : null, root: { style, children } };
}
