/*
 * Appends a shadow or ring record either whole or as four copies that differ only in `uv`;
 * `push_ring` works out the window inside a border and leaves the decision to `push`.
 */
#include "vorn/src/view/painters/bands.h"

#include <algorithm>

namespace vorn::runtime::bands {

float corner_extent(float radius) { return radius < 0.0f ? -1.5286648f * radius : radius; }

void push(std::vector<render::Instance>& out, const render::Instance& record, const render::Vec4& window,
          float extent) {
  const float x0 = window[0], y0 = window[1], x1 = window[2], y1 = window[3];
  const float w = record.rect[2], h = record.rect[3], e = extent;
  // The left band stores -x0 as its uv.z, so x0 must be at least 1 to keep the sign that marks a
  // band.
  bool split = x1 - x0 >= 96.0f && y1 - y0 >= 96.0f && record.uv == render::Vec4{} && x1 < w + e && y1 < h + e &&
               y0 > -e && x0 >= 1.0f;
  if (!split) {
    out.push_back(record);
    return;
  }
  const render::Vec4 pieces[4] = {
      {-e, -e, -(w + e), y0},     // top: full width down to the window
      {-e, y0, -x0, y1},          // left
      {x1, y0, -(w + e), y1},     // right
      {-e, y1, -(w + e), h + e},  // bottom: full width below the window
  };
  for (const render::Vec4& uv : pieces) {
    out.push_back(record);
    out.back().uv = uv;
  }
}

void push_ring(std::vector<render::Instance>& out, const render::Instance& record) {
  float corners = 0.0f;
  for (float r : record.radii) corners = std::max(corners, corner_extent(r));
  const float softness = record.params[2];
  // With a zero `uv`, a 200 by 200 ring of circular radius 10, params[0] of 2 and softness 0 gets
  // pad 13.5: the window runs from 13.5 to 186.5 and the ring is split.
  const float pad = 1.0f + corners + record.params[0] + std::max(softness, 0.5f);
  const float w = record.rect[2], h = record.rect[3];
  push(out, record, {pad, pad, w - pad, h - pad}, 2.0f * softness + 1.0f);
}

}  // namespace vorn::runtime::bands
