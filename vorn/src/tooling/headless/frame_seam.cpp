#include "vorn/src/tooling/headless/frame_seam.h"

#include "vorn/src/render/renderer.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::tooling::headless::frame_seam {

bool frame_step(runtime::Runtime&, double) { return false; }

void change_viewport(runtime::Runtime& runtime, float width, float height, float scale) {
  runtime.viewport = {width, height};
  runtime.pixel_scale = scale;
}

void window_focus(runtime::Runtime&, bool) {}

void mark_changed(runtime::Runtime&) {}

std::optional<std::array<float, 2>> find(runtime::Runtime&, const std::string&) { return std::nullopt; }

std::vector<Listed> elements(runtime::Runtime&) { return {}; }

std::optional<std::array<float, 2>> pointer(runtime::Runtime&) { return std::nullopt; }

std::array<float, 4> clear_color(runtime::Runtime&) { return {0, 0, 0, 0}; }

bool prepare_paint(runtime::Runtime&, render::Renderer&, const gpu::Device&, const gpu::Queue&, std::uint32_t,
                   std::uint32_t) {
  return false;
}

std::size_t instance_count(runtime::Runtime&) { return 0; }
std::size_t layout_node_count(runtime::Runtime&) { return 0; }
std::size_t glyph_count(runtime::Runtime&) { return 0; }

}  // namespace vorn::tooling::headless::frame_seam
