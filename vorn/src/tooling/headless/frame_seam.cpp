#include "vorn/src/tooling/headless/frame_seam.h"

#include "vorn/src/render/renderer.h"
#include "vorn/src/runtime/elements/elements.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"

namespace vorn::tooling::headless::frame_seam {

// The headless runner's frames advance the clock only after their input and commits: all of the
// elapsed time is the post part.
bool frame_step(runtime::Runtime& runtime, frame::clock::FrameClock& clock, frame::Instant at, double elapsed) {
  return clock.advance_by(runtime, at, elapsed).first;
}

std::optional<double> next_wake(const runtime::Runtime& runtime) {
  std::optional<double> next;
  if (!runtime.timers.empty()) next = runtime.timers.front();
  if (runtime.clock_catch_up && (!next || runtime.clock_catch_up->first < *next)) next = runtime.clock_catch_up->first;
  return next;
}

void change_viewport(runtime::Runtime& runtime, float width, float height, float scale) {
  runtime.change_viewport(width, height, scale);
}

void window_focus(runtime::Runtime& runtime, bool focused) { runtime.window_focus(focused); }

// An update ran outside `update_if`: its changes reach the screen with the next commit.
void mark_changed(runtime::Runtime& runtime) { runtime.dirty = true; }

void set_transparent(runtime::Runtime& runtime, bool transparent) {
  if (runtime.transparent_window == transparent) return;
  runtime.transparent_window = transparent;
  runtime.dirty = true;
}

void show_scroll_bars(runtime::Runtime& runtime, std::uint8_t shown) {
  if (runtime.scroll_bars.style[2] == shown) return;
  runtime.scroll_bars.style[2] = shown;
  runtime.dirty = true;
}

void set_window_origin(runtime::Runtime& runtime, float x, float y) { runtime.set_window_origin(x, y); }

void set_fit_height(runtime::Runtime& runtime, bool fit) {
  if (runtime.fit_height == fit) return;
  runtime.fit_height = fit;
  runtime.dirty = true;
}

float content_height(runtime::Runtime& runtime) { return runtime.content_height(); }

void drop_content_height(runtime::Runtime& runtime, float height) { runtime.drop_content_height(height); }

void open_popups(runtime::Runtime& runtime) { runtime.open_popup_headless(); }

std::optional<std::string> resolve_popup(runtime::Runtime& runtime, const std::optional<std::string>& pick) {
  auto answered = runtime.resolve_popup(pick);
  if (!answered) return answered.error().display();
  return std::nullopt;
}

bool srgb_blend(runtime::Runtime& runtime) { return runtime.srgb_blend; }

std::optional<std::array<float, 2>> find(runtime::Runtime& runtime, const std::string& key) {
  return runtime::elements::find(runtime, key);
}

// Every node the motion scene shows, where the last paint drew it (its presented rectangle while
// no paint belongs to the applied list).
std::vector<Listed> elements(runtime::Runtime& runtime) {
  std::vector<Listed> out;
  const bool drawn = runtime.boxes_current && runtime.drawn_boxes.size() == runtime.nodes.size();
  for (size_t i = 0; i < runtime.nodes.size(); ++i) {
    const runtime::types::Node& n = runtime.nodes[i];
    const std::optional<vorn_motion::scene::Presented> shown = runtime.scene.presented(n.id);
    if (!shown) continue;
    Listed e;
    e.path = n.path;
    e.key = n.key;
    e.role = n.role;
    e.opacity = drawn && i < runtime.drawn_opacity.size() ? runtime.drawn_opacity[i] : shown->opacity;
    if (drawn) {
      const auto& b = runtime.drawn_boxes[i];
      e.x = b[0], e.y = b[1], e.w = b[2], e.h = b[3];
    } else {
      e.x = shown->rect.x, e.y = shown->rect.y, e.w = shown->rect.width, e.h = shown->rect.height;
    }
    e.exiting = runtime.subtree_exiting(i);
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::array<float, 2>> pointer(runtime::Runtime& runtime) { return runtime.pointer; }

std::array<float, 4> clear_color(runtime::Runtime& runtime) { return runtime.clear_color(); }

bool prepare_paint(runtime::Runtime& runtime, render::Renderer& renderer, const gpu::Device& device,
                   const gpu::Queue& queue, std::uint32_t width, std::uint32_t height) {
  if (!runtime.text) return false;
  renderer.prepare_surfaces(device, queue, runtime.surface_draws, width, height);
  renderer.prepare(device, queue, runtime.text->atlas(), runtime.instances, width, height);
  return !runtime.instances.empty();
}

std::size_t instance_count(runtime::Runtime& runtime) { return runtime.instances.size(); }
std::size_t layout_node_count(runtime::Runtime& runtime) { return runtime.layout.map.size(); }
std::size_t glyph_count(runtime::Runtime& runtime) { return runtime.glyph_count; }

}  // namespace vorn::tooling::headless::frame_seam
