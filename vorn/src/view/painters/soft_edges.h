#pragma once
// Whether an element reaches into the soft-edge fade band of the scroll area or clip holding it.
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::soft_edges {

// `box`, `clip` and `fade_rect` are x0, y0, x1, y1; `fades` the widths left, top, right, bottom
// (0 = no fade on that side; the sign is ignored). True when any fading side reaches the box.
bool in_fade(const render::Vec4& box, const render::Vec4& clip, const render::Vec4& fades,
             const render::Vec4& fade_rect);

}  // namespace vorn::runtime::soft_edges
