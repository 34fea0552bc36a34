// A paint-list-probe document as an HTML page with the same boxes: its layout style as CSS, its
// paint keys as the CSS that draws the same thing, its text in the same faces.
import path from 'node:path';

const RADIANS_TO_DEGREES = 180 / Math.PI;

function paintCss(paint, css) {
  for (const [key, v] of Object.entries(paint || {})) {
    if (key === 'fill') css.push(`background-color: ${v}`);
    else if (key === 'radius') css.push(`border-radius: ${Array.isArray(v) ? v.map((r) => `${r}px`).join(' ') : `${v}px`}`);
    else if (key === 'opacity') css.push(`opacity: ${v}`);
    else if (key === 'clip_rounded') css.push(`overflow: hidden`, `border-radius: ${v}px`);
    else if (key === 'gradient') css.push(`background-image: linear-gradient(${v.top}, ${v.bottom})`);
    else if (key === 'linear_gradient') {
      const stops = v.stops.map(([at, c]) => `${c} ${at * 100}%`).join(', ');
      css.push(`background-image: linear-gradient(${v.angle * RADIANS_TO_DEGREES}deg, ${stops})`);
    } else if (key === 'text_color') css.push(`color: ${v}`);
    else if (key === 'font_size') css.push(`font-size: ${v}px`, `line-height: ${1.25 * v}px`);
    else if (key !== 'scale' && key !== 'rotation') throw new Error(`paint key "${key}" has no CSS here`);
  }
  // The element's scale and turn apply about its centre.
  const transforms = [];
  if (paint?.rotation) transforms.push(`rotate(${paint.rotation}rad)`);
  if (paint?.scale !== undefined && paint.scale !== 1) transforms.push(`scale(${paint.scale})`);
  if (transforms.length) css.push(`transform: ${transforms.join(' ')}`);
}

const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function elementHtml(el, { bare }) {
  // A text leaf: one line at the text system's default size and line height (1.25 em), never
  // wrapped; its paint keys come after and override these.
  const css = el.text !== undefined ? ['display: block', 'white-space: pre', 'font-size: 13px', 'line-height: 16.25px'] : [];
  css.push(...Object.entries(el.style || {}).map(([k, v]) => `${k}: ${v}`));
  paintCss(el.paint, css);
  let inner = '';
  if (el.text !== undefined) {
    if (bare) css.push('color: transparent');
    inner = escape(el.text);
  }
  for (const child of el.children || []) inner += elementHtml(child, { bare });
  return `<div style="${css.join('; ').replace(/"/g, '&quot;')}">${inner}</div>`;
}

// `bare`: the same page with every text transparent, which shows what the text covers.
export function pageHtml(doc, { fonts, bare = false }) {
  const sans = path.join(fonts, 'geist-sans/Geist-Regular.ttf');
  return '<!doctype html><html lang="en"><head><meta charset="utf-8"><style>' +
    `@font-face { font-family: "Geist"; src: url("file://${sans}"); }` +
    '* { box-sizing: border-box } body { margin: 0 }' +
    'div { font-family: "Geist", "Noto Sans CJK SC"; font-weight: 400 }' +
    `</style></head><body style="width: ${doc.width}px; height: ${doc.height}px">` +
    `${elementHtml(doc.root, { bare })}</body></html>`;
}
