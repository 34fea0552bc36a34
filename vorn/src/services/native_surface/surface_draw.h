#pragma once
// One native surface in a frame's paint list: where its picture goes and at which point of the
// instance stream it is drawn, so that it stacks with everything painted around it.
#include <array>
#include <cstdint>

#include "vorn/src/services/native_surface/native_surface.h"

namespace vorn::native_surface {

struct SurfaceDraw {
  std::array<float, 4> clip = {-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};  // x0, y0, x1, y1
  std::array<uint32_t, 4> fade{};  // the renderer's packed soft edges and clip radius
  float opacity = 1.0f;
  uint32_t at = 0;  // paint instances written before this surface
  std::array<float, 4> rect{};   // x, y, width, height in target pixels
  std::array<float, 4> radii{};  // top left, top right, bottom right, bottom left; negative = continuous
  NativeSurface surface;         // with the element's placement
  bool fill = false;             // cover the box, cropping, instead of fitting inside it
};

}  // namespace vorn::native_surface
