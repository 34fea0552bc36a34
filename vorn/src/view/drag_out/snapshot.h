#pragma once
// A picture of an element as drawn: the window's current frame rendered off screen, the
// element's pixels read back and encoded as a drag image placed exactly over it.
#include <array>
#include <cstdint>
#include <optional>

#include "vorn/src/view/drag_out/drag_out.h"

namespace vorn::render {
struct Gpu;
class Renderer;
}  // namespace vorn::render

namespace vorn::drag_out {

// None for a format without four 8-bit channels, an element clipped away, or a failed read.
std::optional<DragImage> snapshot(const render::Gpu& gpu, render::Renderer& renderer, uint32_t width, uint32_t height,
                                  const std::array<float, 4>& clear_color, float scale,
                                  const std::array<float, 4>& visible);

}  // namespace vorn::drag_out
