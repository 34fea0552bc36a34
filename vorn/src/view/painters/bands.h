#pragma once
// Large shadows under opaque boxes and large rings are split into four bands around their hidden
// interior, so the GPU shades only what can be seen. A band is a kind-0 or kind-1 record whose
// uv.z is negative: the vertex stage clamps its grown quad to (rect.xy + uv.xy) … (rect.x − uv.z,
// rect.y + uv.w). Neighbouring bands share edges exactly, so they meet without a seam.
#include <vector>

#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::bands {

// How far a corner reaches along its edges: a continuous corner (negative radius) 1.5286648 times
// its magnitude, a circular one its radius.
float corner_extent(float radius);

// Appends `record` whole, or as four bands around `window` (x0, y0, x1, y1 relative to the record's
// origin) when that hidden interior is at least 96 pixels each way. `extent` is how far the record's
// quad reaches beyond its rect.
void push(std::vector<render::Instance>& out, const render::Instance& record, const render::Vec4& window,
          float extent);

// A kind-0 ring (transparent fill, solid border): bands around the inside of the border.
void push_ring(std::vector<render::Instance>& out, const render::Instance& record);

}  // namespace vorn::runtime::bands
