// Seeded fixtures of boxes with aspect ratios where the ratio meets what the browser resolves
// late: percentage margins and paddings (against the containing block's width, in any axis),
// grid tracks (minmax, percentages, fr) inside flex layouts, percentage sizes that refer back
// to a content-sized parent, tiny and huge ratios, and empty or zero-sized items.
import { px, rng } from './generate.mjs';

// Ratios whose results stay on 1/64 px for the even lengths drawn.
const RATIOS = ['1', '2', '1 / 2', '3 / 2', '2 / 3', '4 / 1', '1 / 4', '1 / 16', '16 / 1', '1 / 64', '64'];
const TRACKS = ['auto', '1fr', '2fr', 'minmax(20px, 1fr)', 'minmax(0, 1fr)', 'minmax(auto, 60px)', 'minmax(min-content, max-content)',
  'min-content', 'max-content', '50%', '25%', '40px', '80px', 'fit-content(60px)'];

function percentMargin(r) { return `${r.pick([0, 5, 10, 12.5, 25, 50])}%`; }

function ratioItem(r, parentDisplay) {
  const style = {};
  if (r.chance(0.8)) style['aspect-ratio'] = r.pick(RATIOS);
  const k = r.next();
  if (k < 0.25) style.width = r.chance(0.5) ? `${r.pick([25, 50, 100])}%` : px(r, 0, 120, 4);
  else if (k < 0.45) style.height = r.chance(0.5) ? `${r.pick([25, 50, 100])}%` : px(r, 0, 100, 4);
  if (r.chance(0.15)) style['min-width'] = r.chance(0.5) ? `${r.pick([10, 50])}%` : px(r, 0, 60, 4);
  if (r.chance(0.15)) style['max-width'] = r.chance(0.5) ? `${r.pick([50, 100])}%` : px(r, 8, 160, 4);
  if (r.chance(0.12)) style['min-height'] = px(r, 0, 60, 4);
  if (r.chance(0.12)) style['max-height'] = r.chance(0.3) ? `${r.pick([50, 100])}%` : px(r, 8, 120, 4);
  for (const side of ['left', 'right', 'top', 'bottom']) {
    if (r.chance(0.45)) style[`margin-${side}`] = r.chance(0.8) ? percentMargin(r) : px(r, -8, 16, 2);
    if (r.chance(0.12)) style[`padding-${side}`] = r.chance(0.5) ? `${r.pick([5, 10])}%` : px(r, 0, 12, 2);
  }
  if (parentDisplay === 'grid') {
    if (r.chance(0.3)) style['justify-self'] = r.pick(['start', 'center', 'stretch', 'end']);
    if (r.chance(0.3)) style['align-self'] = r.pick(['start', 'center', 'stretch', 'end']);
    if (r.chance(0.2)) style['grid-column'] = r.pick(['span 2', '1 / 3', '2']);
    if (r.chance(0.15)) style['grid-row'] = r.pick(['span 2', '1 / 3', '2']);
  } else if (parentDisplay === 'flex') {
    if (r.chance(0.4)) style['flex-grow'] = r.pick(['0', '1', '2']);
    if (r.chance(0.3)) style['flex-shrink'] = r.pick(['0', '1']);
    if (r.chance(0.2)) style['flex-basis'] = r.pick(['0px', '50%', '40px', 'auto']);
    if (r.chance(0.2)) style['align-self'] = r.pick(['flex-start', 'center', 'stretch']);
  }
  if (r.chance(0.08)) style.overflow = 'hidden';
  const out = { style };
  if (r.chance(0.45)) out.content = [r.int(0, 40) * 2, r.int(0, 30) * 2];
  return out;
}

function container(r, depth, parentDisplay) {
  const style = { display: depth === 1 ? 'grid' : r.pick(['grid', 'grid', 'flex', 'block']) };
  if (style.display === 'grid') {
    const cols = r.int(1, 3);
    style['grid-template-columns'] = Array.from({ length: cols }, () => r.pick(TRACKS)).join(' ');
    if (r.chance(0.6)) style['grid-template-rows'] = Array.from({ length: r.int(1, 2) }, () => r.pick(TRACKS)).join(' ');
    if (r.chance(0.3)) style['column-gap'] = px(r, 0, 10, 2);
    if (r.chance(0.3)) style['row-gap'] = px(r, 0, 10, 2);
    if (r.chance(0.2)) style['align-items'] = r.pick(['start', 'center', 'stretch']);
  } else if (style.display === 'flex' && r.chance(0.5)) {
    style['flex-direction'] = r.pick(['row', 'column']);
    if (r.chance(0.4)) style['flex-wrap'] = 'wrap';
  }
  if (parentDisplay === 'flex') {
    if (r.chance(0.5)) style['flex-grow'] = r.pick(['0', '1']);
    if (r.chance(0.2)) style['flex-basis'] = r.pick(['0px', '50%', 'auto']);
  }
  if (r.chance(0.25)) style.width = r.chance(0.5) ? `${r.pick([50, 100])}%` : px(r, 40, 240, 4);
  if (r.chance(0.2)) style.height = r.chance(0.4) ? `${r.pick([50, 100])}%` : px(r, 0, 200, 4);
  if (r.chance(0.1)) style['aspect-ratio'] = r.pick(RATIOS.slice(0, 5));
  if (r.chance(0.2)) style[`margin-${r.pick(['left', 'top', 'right', 'bottom'])}`] = percentMargin(r);
  if (r.chance(0.15)) style[`padding-${r.pick(['left', 'top'])}`] = `${r.pick([5, 10])}%`;
  const children = [];
  const n = r.int(0, 4);
  for (let i = 0; i < n; i++) children.push(depth < 2 && r.chance(0.25) ? container(r, depth + 1, style.display) : ratioItem(r, style.display));
  return children.length ? { style, children } : { style };
}

export function generateRatio(seed) {
  const r = rng(seed);
  const style = { display: r.pick(['flex', 'flex', 'block', 'grid']) };
  if (style.display === 'flex' && r.chance(0.4)) style['flex-direction'] = 'column';
  if (style.display === 'grid') style['grid-template-columns'] = r.pick(['1fr', '1fr 1fr', 'minmax(0, 1fr) 80px', 'auto']);
  const children = [];
  const n = r.int(1, 3);
  for (let i = 0; i < n; i++) children.push(r.chance(0.7) ? container(r, 1, style.display) : ratioItem(r, style.display));
  return { width: r.pick([200, 256, 320, 400]), height: r.chance(0.5) ? r.pick([200, 256, 300]) : null, root: { style, children } };
}
