// Direct wheel and fling scrolling of the vertical viewport under a point, and the cursor the
// window shows for the pointer.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using Point = std::array<float, 2>;

constexpr uint8_t kScrollOff = 2, kScrollFollowsEnd = 1;

bool vertical_viewport(const types::Node& n) {
  return n.cold->scroll && *n.cold->scroll != kScrollOff && n.cold->scroll_x != 1;
}

// The innermost, last-drawn live vertical viewport containing the point.
std::optional<size_t> viewport_under(const Runtime& rt, Point p) {
  for (size_t i = rt.tree.nodes.size(); i-- > 0;)
    if (vertical_viewport(rt.tree.nodes[i]) && rt.live_for_hit(i) && rt.node_contains(i, p)) return i;
  return std::nullopt;
}

}  // namespace

// A press whose element the scroll moved away under the pointer ends without a click; a
// draggable element keeps its press.
void Runtime::scrolled_press(vorn_motion::props::NodeId viewport) {
  Runtime& rt = *this;
  if (!rt.pointer.capture) return;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (rt.tree.nodes[i].path != rt.pointer.capture->key_path) continue;
    const types::Node& e = rt.tree.nodes[i];
    bool inside = false;
    for (std::optional<size_t> at = e.parent; at && !inside; at = rt.tree.nodes[*at].parent) inside = rt.tree.nodes[*at].id == viewport;
    if (inside && !(e.handlers.present() && e.handlers->drag)) {
      rt.pointer.press_scrolled = true;
      rt.pointer.click_armed = rt.pointer.double_press_pending = false;
    }
    return;
  }
}

namespace {

// What every wheel or fling does first (the hover hold, kept positions and the help tag give
// way), then the viewport under the point and its scroll state; no state without a viewport.
std::pair<size_t, types::ScrollState*> scroll_input_at(Runtime& rt, float x, float y) {
  rt.release_hover_hold();
  rt.drop_scroll_holds();
  rt.dismiss_help();
  const std::optional<size_t> v = viewport_under(rt, {x, y});
  if (!v) return {0, nullptr};
  const auto state = rt.scrolling.states.find(rt.tree.nodes[*v].id);
  if (state == rt.scrolling.states.end()) return {0, nullptr};
  return {*v, &state->second};
}

}  // namespace

void Runtime::dismiss_help() {
  if (!help.owner) return;
  help.dismissed = true;
  help.shown.reset();
}

void Runtime::wheel(float x, float y, float dy) {
  // A delta that is not finite (a script's 1e39 narrows to infinity) would leave the offset NaN.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dy)) return;
  const auto [v, state] = scroll_input_at(*this, x, y);
  if (!state) return;
  const types::Node& n = tree.nodes[v];
  const bool follow = n.cold->scroll == kScrollFollowsEnd;
  const double old = state->offset_y;
  const double fresh = std::clamp(old - double(dy), 0.0, state->max_y);
  state->offset_y = fresh;
  state->velocity_y = 0;
  state->glide_velocity_y.reset();
  state->glide_target_y.reset();
  state->input_moved = true;
  state->stuck = follow && fresh >= state->max_y - 0.5;
  log_event(fmt::format("wheel {:.1f}", dy));
  if (fresh != old) scrolled_press(n.id);
}

void Runtime::fling(float x, float y, float v) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(v)) return;
  const auto [at, state] = scroll_input_at(*this, x, y);
  if (!state) return;
  state->velocity_y = -v;
  state->stuck = false;
  state->glide_velocity_y.reset();
  state->glide_target_y.reset();
  log_event(fmt::format("fling {}", v));
  if (v != 0) scrolled_press(tree.nodes[at].id);
}

el::Cursor Runtime::cursor() const {
  const el::Cursor arrow;
  if (!pointer.position) return arrow;
  const auto [x, y] = *pointer.position;
  if (!(x >= 0 && y >= 0 && x < window.viewport[0] && y < window.viewport[1])) return arrow;
  std::optional<size_t> n;
  if (pointer.capture && selection.held.selecting) {
    n = selection_cursor_node();
  } else if (pointer.capture) {
    n = pressed_element();
    if (n && (tree.nodes[*n].inert || behind_modal(*n))) return arrow;
  } else if (pointer.hover_held && !pointer.secondary_capture && pointer.hovered && hover_live(*pointer.hovered).first) {
    n = hover_live(*pointer.hovered).second;
  } else {
    const std::optional<size_t> top = top_target(*pointer.position);
    if (top && !tree.nodes[*top].input && tree.nodes[*top].text && tree.nodes[*top].text->selectable && !tree.nodes[*top].text->secure) n = top;
    else n = primary_target(*pointer.position);
  }
  if (!n) return arrow;
  const types::Node& t = tree.nodes[*n];
  const bool own = t.handlers.present() && t.handlers->cursor;
  if (!own && (t.input || std::string_view(t.role) == "textbox")) return el::Cursor{el::Cursor::kText, {}};
  if (!(own && t.input) && t.text && t.text->selectable && !t.text->secure && !selection.held.selecting && link_at(*n, *pointer.position))
    return el::Cursor{el::Cursor::kPointingHand, {}};
  for (std::optional<size_t> at = n; at; at = tree.nodes[*at].parent)
    if (tree.nodes[*at].handlers.present() && tree.nodes[*at].handlers->cursor) return *tree.nodes[*at].handlers->cursor;
  return arrow;
}

}  // namespace vorn::runtime
