#pragma once
// A coarse picture of the composited window: the frame's paint records rasterised into 12-point
// cells, each one OKLab colour quantised to 16-bit integers so that equal pictures compare equal.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "vorn/src/core/color/color.h"

namespace vorn::motion_gate::check::raster {

// One paint record as 32 floats: rect, radii, fill, border, params, uv, clip, fade (the
// renderer's record layout, read here without depending on the renderer).
using Record = std::array<float, 32>;
// An icon's key: the bit patterns of its uv.x, uv.y and params.z.
using IconKey = std::array<uint32_t, 3>;

struct Grid {
  std::vector<std::array<int16_t, 3>> cells;  // L, a, b × 8192; index = row × cols + column
  size_t cols = 1, rows = 1;

  // From cols × rows premultiplied linear RGBA colours, composited over black.
  static Grid make(std::span<const std::array<float, 4>> buffer, size_t cols, size_t rows);
  // The cell's colour, linear RGB with alpha 1; past the end is a broken invariant.
  color::Color color(size_t index) const;
};

// Rasterises `records` (in paint order) for a window of width × height points at `scale`
// device pixels a point.
Grid rasterize_with(std::span<const Record> records, std::span<const IconKey> icon_keys, float width, float height,
                    float scale);

}  // namespace vorn::motion_gate::check::raster
