#pragma once
// Glyph atlas pages a frame must keep: flying text is drawn after the paint pass from the pages
// its glyphs were rasterised into, so those pages are pinned while the pass rasterises.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::paint {

// The mask bit of an atlas page: the page value saturated to an unsigned 32-bit integer (negative
// or NaN give 0); pages 31 and above share the last bit.
inline uint32_t pin_bit(float page) {
  uint32_t p = 0;
  if (page >= 4294967040.0f) p = 4294967295u;
  else if (page > 0) p = uint32_t(page);
  return 1u << std::min<uint32_t>(p, 31);
}

// The pages of every glyph record (kind 2) among `records`, added to `mask`.
inline uint32_t pin_pages(std::span<const render::Instance> records, uint32_t mask) {
  for (const auto& r : records)
    if (r.params[1] == render::kind::GLYPH) mask |= pin_bit(r.params[2]);
  return mask;
}

}  // namespace vorn::runtime::paint
