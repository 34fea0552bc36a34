// Seeded scenes of text inside composed layers: opacity groups (one or two deep), rounded clips
// the text runs out of, turned and scaled cards, and text over and beside gradients, in the sans
// face and the Chinese fallback from 11 to 40 points, in colours with and without alpha.
//
// Each scene is a paint-list-probe document at scale 1 (the comparison draws it at 1 and 2),
// blending in sRGB-encoded space and setting glyphs without the lightness-driven emboldening, as
// the browser does.

import { rng } from '../../../vorn-layout/tools/browser/generate.mjs';

// The committed scenes' seeds (four of each kind) and the scales each is drawn at.
export const SEEDS = Array.from({ length: 36 }, (_, i) => 100 + i);
export const SCALES = [1, 2];

const LATIN = ['Natural', 'Write it', 'Fix', 'Lesson 4', 'Clear wording', 'Review', 'Aa Bb Gg', 'quick'];
const CHINESE = ['自然的英文', '修改', '你好 world', '课程', '写作 Draft', '中文'];
const INKS = ['#ffffff', '#111827', '#0f172a', '#fef08a', '#1e3a8a', '#7f1d1d', '#ecfeff'];
const CARDS = ['#2563eb', '#f97316', '#16a34a', '#e11d48', '#f8fafc', '#334155', '#a855f7'];
const PAGES = ['#ffffff', '#f1f5f9', '#1f2937', '#fef3c7'];

// The kinds of layer a scene puts its text in.
export const KINDS = ['opacity', 'nested-opacity', 'clip', 'rotation', 'scale', 'gradient', 'beside-gradient',
                      'turned-group', 'scaled-clip'];

const hex2 = (x) => Math.round(x * 255).toString(16).padStart(2, '0');

export function scene(seed) {
  const { next: rnd, pick } = rng(seed);
  const between = (lo, hi) => lo + rnd() * (hi - lo);
  const kind = KINDS[seed % KINDS.length];

  const text = (key) => {
    const chinese = rnd() < 0.4;
    const size = Math.round(between(11, 40));
    const words = chinese ? CHINESE : LATIN;
    // Large sizes take the shorter words, so the scene stays small.
    let word = pick(words);
    while (word.length * size * (chinese ? 1 : 0.55) > 230) word = pick(words);
    const alpha = rnd() < 0.5 ? '' : hex2(between(0.45, 0.95));
    return { key, text: word, style: { 'flex-shrink': '0' },
             paint: { text_color: pick(INKS) + alpha, font_size: size } };
  };
  const card = (key, paint, children, style = {}) => ({
    key,
    style: { display: 'flex', 'flex-direction': 'column', 'align-items': 'flex-start', 'padding-left': '10px',
             'padding-right': '10px', 'padding-top': '8px', 'padding-bottom': '8px', 'row-gap': '4px', ...style },
    paint: { fill: pick(CARDS), radius: Math.round(between(0, 12)), ...paint },
    children,
  });
  const texts = () => (rnd() < 0.5 ? [text('a')] : [text('a'), text('b')]);

  let body;
  switch (kind) {
    case 'opacity':
      body = [card('group', { opacity: +between(0.3, 0.85).toFixed(2) }, texts())];
      break;
    case 'nested-opacity':
      body = [card('outer', { opacity: +between(0.5, 0.9).toFixed(2) },
                   [card('inner', { opacity: +between(0.4, 0.9).toFixed(2) }, [text('a')])])];
      break;
    case 'clip': {
      // A narrow card the text runs past: the clip cuts it at the rounded edge.
      const r = Math.round(between(4, 16));
      body = [card('clip', { clip_rounded: r, radius: r }, [text('a'), text('b')],
                   { width: `${Math.round(between(50, 110))}px`, overflow: 'hidden' })];
      break;
    }
    case 'rotation':
      body = [card('turned', { rotation: +between(-0.6, 0.6).toFixed(3) }, texts())];
      break;
    case 'scale':
      body = [card('scaled', { scale: +between(0.6, 1.5).toFixed(2) }, texts())];
      break;
    case 'gradient': {
      const paint = rnd() < 0.5
        ? { gradient: { top: pick(CARDS), bottom: pick(CARDS) } }
        : { linear_gradient: { angle: +between(0, 3.1).toFixed(3), stops: [[0, pick(CARDS)], [1, pick(CARDS) + '99']] } };
      body = [card('shaded', paint, texts())];
      break;
    }
    case 'beside-gradient':
      body = [card('shaded', { gradient: { top: pick(CARDS), bottom: pick(CARDS) + 'cc' } }, [],
                   { width: '40px', height: '60px' }),
              text('a')];
      break;
    case 'turned-group':
      body = [card('turned', { rotation: +between(-0.4, 0.4).toFixed(3), opacity: +between(0.4, 0.9).toFixed(2) },
                   texts())];
      break;
    case 'scaled-clip': {
      const r = Math.round(between(4, 12));
      body = [card('scaled', { scale: +between(0.7, 1.4).toFixed(2) },
                   [card('clip', { clip_rounded: r, radius: r }, [text('a')],
                         { width: `${Math.round(between(50, 100))}px`, overflow: 'hidden' })])];
      break;
    }
  }
  return {
    width: 260, height: 140, scale: 1, srgb_blend: true, dilate: false,
    root: { key: 'page',
            style: { display: 'flex', 'align-items': 'center', 'justify-content': 'center', 'column-gap': '12px',
                     width: '260px', height: '140px' },
            paint: { fill: pick(PAGES) }, children: body },
  };
}
