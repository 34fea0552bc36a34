#pragma once
// A vector shape's operations as render records: one kind-5 segment per polyline edge, one kind-6
// triangle per triangle of a filled polygon, in operation order.
#include <array>
#include <span>
#include <vector>

#include "vorn/src/view/el/shape.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::shape_paint {

// A shape point p lands at p · scale + origin (frame pixels). Stroke widths are multiplied by
// `stroke_scale`. Operations whose alpha · opacity is 0.0005 or less are skipped.
void push_shape(std::vector<render::Instance>& out, std::span<const shape::Op> ops, std::array<float, 2> origin,
                std::array<float, 2> scale, bool srgb, const render::Vec4& clip, float stroke_scale, float opacity,
                const render::Vec4& fades);

}  // namespace vorn::runtime::shape_paint
