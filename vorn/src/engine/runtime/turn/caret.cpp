/*
 * Brings the focused input's caret into view by adjusting scroll offsets directly. `follow_caret`
 * finds the focused node by path and takes its caret rectangle, then for each axis looks up the
 * nearest viewport above it. `visible_start` supplies that viewport's edge in window coordinates,
 * `caret_delta` turns the positions into a distance, and `scroll_by` applies it to the shared
 * scroll states.
 */
#include "vorn/src/engine/runtime/turn/caret.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/turn/scroll_requests.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::frame {

namespace {

constexpr uint8_t kScrollNone = 2, kScrollSticks = 1, kAxisHorizontalOnly = 1, kAxisVerticalOnly = 0;
constexpr double kCaretEndSlack = 0.5;

enum class Axis { kVertical, kHorizontal };

// A `scroll_x` value other than the two axis-only constants makes the node a viewport on both
// axes.
bool viewport_on(const types::Node& node, Axis axis) {
  const auto& scroll = node.cold->scroll;
  if (!scroll || *scroll == kScrollNone) return false;
  return axis == Axis::kVertical ? node.cold->scroll_x != kAxisHorizontalOnly : node.cold->scroll_x != kAxisVerticalOnly;
}

// The nearest viewport on `axis` above node `i`; an anchored node ends the walk (after being
// tested itself), since what is placed against an anchor does not scroll with the page.
std::optional<size_t> axis_viewport_above(const Runtime& rt, size_t i, Axis axis) {
  if (!rt.tree.nodes[i].parent || anchor::anchor_of(rt.tree.nodes[i])) return std::nullopt;
  for (std::optional<size_t> p = rt.tree.nodes[i].parent; p; p = rt.tree.nodes[*p].parent) {
    if (viewport_on(rt.tree.nodes[*p], axis)) return p;
    if (anchor::anchor_of(rt.tree.nodes[*p])) return std::nullopt;
  }
  return std::nullopt;
}

// Where the viewport's visible range starts in the window: its laid-out edge moved by the
// scrolls of the viewports around it, as the caret's own position is.
double visible_start(const Runtime& rt, size_t viewport, Axis axis) {
  const types::Node& v = rt.tree.nodes[viewport];
  double start = axis == Axis::kVertical ? v.layout_result[1] : v.layout_result[0];
  if (anchor::anchor_of(v)) return start;
  // The walk begins at the parent because a viewport's own offset moves its content, not its edge.
  for (std::optional<size_t> p = v.parent; p; p = rt.tree.nodes[*p].parent) {
    if (const auto s = rt.scrolling.states.find(rt.tree.nodes[*p].id); s != rt.scrolling.states.end())
      start -= axis == Axis::kVertical ? s->second.offset_y : s->second.offset_x;
    if (anchor::anchor_of(rt.tree.nodes[*p])) break;
  }
  return start;
}

bool scroll_by(Runtime& rt, size_t viewport, Axis axis, double delta) {
  const auto found = rt.scrolling.states.find(rt.tree.nodes[viewport].id);
  if (found == rt.scrolling.states.end()) return false;
  types::ScrollState& s = found->second;
  if (axis == Axis::kVertical) {
    s.offset_y = clamp_offset(s.offset_y + delta, s.max_y);
    // A glide or velocity left running would carry the view away from the caret again.
    s.glide_velocity_y.reset();
    s.glide_target_y.reset();
    s.velocity_y = 0;
    // Within half a unit of the end counts as the end: with `max_y` 300, an offset of 299.6 sticks
    // and 299.4 does not.
    s.stuck = rt.tree.nodes[viewport].cold->scroll == kScrollSticks && s.offset_y >= s.max_y - kCaretEndSlack;
  } else {
    s.offset_x = clamp_offset(s.offset_x + delta, s.max_x);
  }
  s.input_moved = true;
  return true;
}

}  // namespace

std::optional<double> caret_delta(double caret_position, double caret_size, double origin, double extent,
                                  float reveal_margin) {
  // The cap keeps caret and margins within the extent: for extent 100, caret 20 and margin 60 it
  // gives 40, and 40 + 20 + 40 fills the viewport exactly.
  const double margin = std::min(double(reveal_margin), std::max((extent - caret_size) * 0.5, 0.0));
  const double start = caret_position - origin - margin;
  const double end = caret_position - origin + caret_size + margin;
  if (start <= 0 && end >= extent) return std::nullopt;
  // With origin 100, extent 200 and no margin, a caret of size 20 at 290 ends at 210, giving 10;
  // one at 90 starts at -10, giving -10.
  double delta = 0;
  if (start < 0) delta = start;
  else if (end > extent) delta = end - extent;
  if (delta == 0) return std::nullopt;
  return delta;
}

bool follow_caret(Runtime& rt) {
  if (!rt.focus.path) return false;
  std::optional<size_t> input;
  for (size_t i = 0; i < rt.tree.nodes.size() && !input; ++i)
    if (rt.tree.nodes[i].path == *rt.focus.path) input = i;
  if (!input) return false;
  const auto caret = rt.caret_rect(rt.tree.nodes, *input);
  if (!caret) return false;
  bool moved = false;
  // One caret rectangle serves both passes, since the vertical pass changes `offset_y` and the
  // horizontal one measures only x.
  for (const Axis axis : {Axis::kVertical, Axis::kHorizontal}) {
    const auto viewport = axis_viewport_above(rt, *input, axis);
    if (!viewport) continue;
    const bool vertical = axis == Axis::kVertical;
    const auto& r = rt.tree.nodes[*viewport].layout_result;
    const double extent = vertical ? r[3] - r[1] : r[2] - r[0];
    // Scrolling has no reveal margin of its own yet: the caret is brought just inside the edge.
    const auto delta = caret_delta(vertical ? (*caret)[1] : (*caret)[0], vertical ? (*caret)[3] : (*caret)[2],
                                   visible_start(rt, *viewport, axis), extent, 0.0f);
    // `scroll_by` stands left of `||` so that it still runs when the first axis has already moved.
    if (delta) moved = scroll_by(rt, *viewport, axis, *delta) || moved;
  }
  return moved;
}

}  // namespace vorn::runtime::frame
