/*
 * Turns text decorations into rectangle records appended to the output, optionally reordering them
 * first, then mapping each from its laid-out position to the zoomed text position.
 */
#include "vorn/src/engine/runtime/paint/content/deco_paint.h"

#include <algorithm>

#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/paint_helpers.h"

namespace vorn::runtime::paint_content {

void paint_decorations(std::vector<render::Instance>& out, std::vector<text::decorations::PaintedDeco>& decos,
                       bool sort, const DecoPaint& p) {
  using text::decorations::PaintedDeco;
  if (sort && decos.size() > 1) {
    // Rounded fills come first, then rounded rings, then everything with zero radius, ring or not.
    // The stable sort keeps the given order within a group, and the caller's list stays reordered.
    auto group = [](const PaintedDeco& d) { return d.radius == 0.0f ? 2 : d.ring ? 1 : 0; };
    std::stable_sort(decos.begin(), decos.end(),
                     [&](const PaintedDeco& a, const PaintedDeco& b) { return group(a) < group(b); });
  }
  const float z = p.zoom;
  const bool remap = p.deco_origin != p.text_origin || z != 1.0f;
  for (const PaintedDeco& d : decos) {
    render::Vec4 rect{d.x, d.y, d.width, d.height};
    float radius = d.radius, border = d.ring_width;
    if (remap) {
      // With zoom 2, deco origin 10 and text origin 30, an x of 14 becomes 38.
      rect = {(d.x - p.deco_origin[0]) * z + p.text_origin[0], (d.y - p.deco_origin[1]) * z + p.text_origin[1],
              d.width * z, d.height * z};
      radius *= z;
      border *= z;
    }
    // Added after the zoom, so the phase is not scaled, and it applies even without a remap.
    rect[0] += p.phase[0];
    rect[1] += p.phase[1];
    // Only rings follow the reveal, through their last position; fill and border share this alpha.
    const float alpha = d.ring ? p.opacity * p.reveal.alpha(d.last) : p.opacity;
    render::Instance r =
        paint_helpers::rect_inst(rect, blend::premul_vec(d.color, p.srgb, alpha), p.clip, p.fades, radius);
    if (d.ring) {
      r.border = blend::premul_vec(d.ring_color, p.srgb, alpha);
      r.params[0] = border;
    }
    out.push_back(r);
  }
}

}  // namespace vorn::runtime::paint_content
