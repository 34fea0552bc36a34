#pragma once
// The values every step of one content paint shares, and the steps themselves (content painting
// is split by step: shape, image and icon here; text in its own file).
#include <array>

#include "vorn/src/core/color/color.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/engine/runtime/paint/content/content_paint.h"

namespace vorn::pixels { struct Placement; }
namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::paint_content {

struct Common {
  const ContentPaint& paint;
  const types::Node& node;
  float s = 1;  // device pixels per point
  float z = 1;  // the zoom; 1 in box-fit mode
  float r = 1;  // the raster scale
  float f = 1;  // the inset factor
  bool box_fit = false;
  color::Color base;  // the content colour before hover
  render::Vec4 clip{};
  render::Vec4 fades{};
  std::array<float, 2> outer{}, content{};  // box sizes, device pixels
  size_t index = 0;                          // the node's index
  const WindowSelection* selection = nullptr;
};

// The content colour mixed toward the node's hover colour by the hover amount.
color::Color hovered(const Common& c);

// An image record (kind 7) drawing a whole atlas placement over `rect` at opacity `alpha`; image
// pixels are kept with straight alpha.
render::Instance image_record(const pixels::Placement& placed, const render::Vec4& rect, float alpha,
                              const render::Vec4& clip, const render::Vec4& fades);

void paint_text(Runtime& rt, const Common& c, uint64_t& glyphs);

}  // namespace vorn::runtime::paint_content
