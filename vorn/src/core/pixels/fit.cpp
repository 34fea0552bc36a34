#include "vorn/src/core/pixels/fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn::pixels {

namespace {

float fraction(Align a) { return a == Align::Start ? 0.0f : a == Align::Centre ? 0.5f : 1.0f; }

bool whole(float v) { return std::abs(v - std::round(v)) <= 1.0f / 512; }

// The visible part [min, max] of one axis when a fraction `f` of the image shows.
std::pair<float, float> window(float f, Align a) {
  if (a == Align::Centre) return {(1 - f) / 2, (1 + f) / 2};
  const float lo = (1 - f) * fraction(a);
  return {lo, lo + f};
}

// `from` moved a fraction `s` of the way to `to`; all the way from 1 on.
float towards(float from, float to, float s) { return s >= 1 ? to : from + (to - from) * s; }

}  // namespace

Fitted fit_in(Fit fit, bool natural, Align horizontal, Align vertical, Rect box, uint32_t image_width,
              uint32_t image_height, float snap) {
  const float x = box.x, y = box.y, w = box.width, h = box.height;
  if (fit == Fit::Fill || image_width == 0 || image_height == 0 || !(w > 0) || !(h > 0)) return {box, 0, 0, 1, 1};
  const float iw = float(image_width), ih = float(image_height);
  const float ax = fraction(horizontal), ay = fraction(vertical);
  const float s = whole(w) && whole(h) && snap > 0 ? std::min(snap, 1.0f) : 0.0f;

  if (natural) {
    const float sw = std::min(iw, w), sh = std::min(ih, h);
    const auto [u0, u1] = window(sw / iw, horizontal);
    const auto [v0, v1] = window(sh / ih, vertical);
    const float ox = (w - sw) * ax, oy = (h - sh) * ay;
    Rect rect{x + ox, y + oy, sw, sh};
    if (s > 0) {
      rect.x = towards(rect.x, x + std::round(ox), s);
      rect.y = towards(rect.y, y + std::round(oy), s);
    }
    return {rect, u0, v0, u1, v1};
  }
  if (fit == Fit::Cover) {
    const float scale = std::max(w / iw, h / ih);
    const auto [u0, u1] = window(w / (iw * scale), horizontal);
    const auto [v0, v1] = window(h / (ih * scale), vertical);
    return {box, u0, v0, u1, v1};
  }

  // Contain.
  const float scale = std::min(w / iw, h / ih);
  const float dw = std::min(w, std::max(1.0f, iw * scale)), dh = std::min(h, std::max(1.0f, ih * scale));
  const Rect plain{x + (w - dw) * ax, y + (h - dh) * ay, dw, dh};
  if (s == 0) return {plain, 0, 0, 1, 1};
  // A box under one pixel keeps its own size: there is no whole pixel to snap to inside it.
  const float sw = std::min(std::max(std::round(dw), 1.0f), w), sh = std::min(std::max(std::round(dh), 1.0f), h);
  const Rect snapped{x + std::round((w - sw) * ax), y + std::round((h - sh) * ay), sw, sh};
  return {{towards(plain.x, snapped.x, s), towards(plain.y, snapped.y, s), towards(plain.width, snapped.width, s),
           towards(plain.height, snapped.height, s)},
          0, 0, 1, 1};
}

}  // namespace vorn::pixels
