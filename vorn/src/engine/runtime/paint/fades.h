#pragma once
// Edge fades: a set of four soft edges (left, top, right, bottom), each a signed width and the
// position where its ramp starts (the fade rectangle's matching edge).
#include <array>
#include <cmath>

namespace vorn::runtime::paint {

// Merges the fade (width `w`, start `e`) into edge `k` of the set: it replaces the old fade when
// it is at least as wide, or starts at least the old width further inside. A zero or NaN width,
// or a NaN comparison, keeps the old fade. The width keeps its sign (it selects the ramp shape).
inline void merge_fade(std::array<float, 4>& fades, std::array<float, 4>& fade_rect, int k, float w, float e) {
  if (w == 0 || std::isnan(w)) return;
  const float old = std::fabs(fades[k]);
  const float inside = k < 2 ? e - fade_rect[k] : fade_rect[k] - e;
  if (std::fabs(w) >= old || inside >= old) {
    fades[k] = w;
    fade_rect[k] = e;
  }
}

}  // namespace vorn::runtime::paint
