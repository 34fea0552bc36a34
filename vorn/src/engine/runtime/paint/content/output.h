#pragma once
// The frame's paint output as element content painting leaves it (paint_content.cpp,
// clear_color.cpp, paints.cpp): the records in paint order, the image atlas they sample, how the
// window presents them, and what the paint probe records beside them.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/src/core/pixels/image_atlas.h"
#include "vorn/src/engine/runtime/paint/content/content_paint.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::paint_content {

struct Output {
  bool srgb = false;                // records carry sRGB-encoded colours (latched from a transaction)
  bool transparent_window = false;  // the host made the window's surface non-opaque
  bool custom_render = false;       // the application's render hook draws the frames, not these records
  std::vector<render::Instance> instances;  // the frame's paint records, in paint order
  pixels::ImageAtlas images;
  bool quantised_raster_used = false;  // some content rasterised at a quantised scale this frame
  // (uv.x, uv.y, page) of every icon drawn filtered, emptied by every paint pass; kept only while
  // the motion gate records, beside each node's place in the paint walk (indexed by node), which
  // the paint probe reports as the element's paint order.
  std::optional<std::vector<std::array<float, 3>>> filtered_icons;
  std::optional<std::vector<uint32_t>> paint_positions;
  Scratch scratch;  // reused by every content paint, emptied before use
};

}  // namespace vorn::runtime::paint_content
