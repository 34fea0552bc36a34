// What the window host tells a runtime between frames: its size and pixel scale changed, or it
// gained or lost key focus. Nothing here commits or paints; state is set and actions queued so
// that the next frame does the work.
#include <cmath>
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

constexpr const char* kFrameKey = "vorn-frame";

}  // namespace

std::optional<size_t> Runtime::window_root() const {
  if (tree.nodes.empty()) return std::nullopt;
  if (tree.nodes[0].key == kFrameKey) return tree.nodes.size() > 1 ? std::optional<size_t>(1) : std::nullopt;
  return 0;
}

bool Runtime::change_viewport(float width, float height, float scale) {
  // Ordered equality: NaN is never equal, so a NaN size counts as a change.
  const bool same_width = width == window.viewport[0], same_scale = scale == window.pixel_scale;
  if (window.fit_height && same_width && same_scale) {
    window.viewport = {width, height};  // the content decides the height
    return false;
  }
  if (same_width && height == window.viewport[1] && same_scale) return false;
  // Flights in the air were drawn for the old scale; they are owned by the flight service.
  window.viewport = {width, height};
  window.pixel_scale = scale;
  motion.scene.set_pixel_scale(scale);
  app.layout_dirty = true;
  commits.viewport_changed = true;  // the commit's relayout road answers a resize
  return true;
}

bool Runtime::drop_content_height(float height) {
  if (!window.fit_height) return false;
  const float latched = commits.window_height.content_height.value_or(window.viewport[1]);
  if (!(std::fabs(height - latched) > 0.5f)) return false;
  commits.window_height.content_height.reset();
  app.layout_dirty = true;
  turn.relayout_mode = false;
  return true;
}

bool Runtime::set_viewport(float width, float height, float scale) {
  // A size the runtime did not ask for: the user resized the window.
  if (!turn.preset_placement && turn.first_frame_shown) drop_content_height(height);
  const bool changed = change_viewport(width, height, scale);
  if (changed) turn.relayout_mode = false;
  return changed;
}

void Runtime::window_focus(bool focused) {
  frame::TurnState& t = turn;
  if (focused) t.blur_handled = false;
  if (t.window_focused != focused) {
    if (focused && t.window_focused == false) t.window_inactive = false;
    t.window_focused = focused;
    if (app.on_window_focus) {
      el::tx::Tx focus_tx = transaction();
      states::States model = states();
      (*app.on_window_focus)(model, focused, focus_tx);
      latch_requests(focus_tx);
      action::merge(frame_input.tx, std::move(focus_tx));
      app.dirty = true;
    }
    if (!focused) cancel_pointer();
    const std::optional<size_t> root = window_root();
    if (t.commits == 0 || app.dirty || (root && tree.nodes[*root].handlers->window_focus))
      frame_input.actions.push(action::WindowFocus{focused});
    if (!focused) {
      if (!t.blur_handled) {
        t.blur_handled = true;
        frame_input.actions.push(action::Physical{std::nullopt, input::physical_input::Lost{}});  // every key still held counts as released
      }
      pointer.hover_delays.clear();
      t.window_inactive = true;
    }
  }
}

void Runtime::release_keys() {
  if (std::exchange(turn.blur_handled, true)) return;
  // Every key still held counts as released: the modifiers at once (nothing reads a stale Shift
  // before the action runs), and the handlers hear it with the next frame.
  observe_mods(input::physical_input::Lost{});
  frame_input.actions.push(action::Physical{std::nullopt, input::physical_input::Lost{}});
}

}  // namespace vorn::runtime
