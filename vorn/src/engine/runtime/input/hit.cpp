// Hit testing: which element a window point is over, against what the last paint drew (its hit
// boxes, top-most last), and a window point in an element's own coordinates. Boxes inside turned
// layers stay in the layer's unturned space; the point is turned back instead.
#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/input/node_traits.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using namespace node_traits;
using Point = std::array<float, 2>;
using Box = std::array<float, 4>;

constexpr Box kDefaultClip = types::Inh::kUnbounded;

bool inside(const Box& b, Point p) { return b[0] <= p[0] && b[1] <= p[1] && p[0] < b[2] && p[1] < b[3]; }

Box per_point(const Box& device, float s) { return {device[0] / s, device[1] / s, device[2] / s, device[3] / s}; }

// The turn slot (1-based) node `i` was painted in, when it names one of the last paint's turns.
std::optional<size_t> turn_of(const Runtime& rt, size_t i) {
  if (rt.paint.turns.empty() || i >= rt.paint.inherited.size()) return std::nullopt;
  const uint32_t slot = rt.paint.inherited[i].turn;
  if (slot == 0 || slot > rt.paint.turns.size()) return std::nullopt;
  return slot - 1;
}

// The point turned back into the unturned space of `t` (the inverse of the layer's mapping to
// the screen, in device pixels).
Point turned_back(const turn::Turn& t, Point p, float s) {
  const auto [xx, xy, yx, yy] = t.linear;
  const float det = xx * yy - xy * yx;
  const float dx = p[0] * s - t.offset[0], dy = p[1] * s - t.offset[1];
  return {(yy * dx - xy * dy) / det / s, (-yx * dx + xx * dy) / det / s};
}

bool press_target(const types::Node& n) {
  return pressable(n) || n.input || (std::string_view(n.role) == "button" && n.pointer_region) ||
         std::string_view(n.role) == "textbox" || n.drag_region != 0 || focusable(n) ||
         (n.handlers.present() && n.handlers->modal) || selectable_text(n);
}

// A text input that counts for the pointer: focusable or bound to the model's edit.
bool usable_input(const types::Node& n) { return n.input && (focusable(n) || n.input->edit_accessor); }

}  // namespace

bool Runtime::live_for_hit(size_t i) const { return !subtree_exiting(i) && !tree.nodes[i].inert && !behind_modal(i); }

std::optional<size_t> Runtime::hit_node(vorn_motion::props::NodeId id) const {
  const auto at = tree.node_index.find(id);
  if (at == tree.node_index.end() || at->second >= tree.nodes.size()) return std::nullopt;
  return at->second;
}

bool Runtime::box_contains(vorn_motion::props::NodeId id, const Box& box, Point p) const {
  return paint.turns.empty() ? inside(box, p) : hit_contains_turned(id, box, p);
}

bool Runtime::has_press_handler(size_t i) const { return pressable(tree.nodes[i]); }

std::optional<size_t> Runtime::top_target(Point p) const {
  for (size_t k = regions.hit_boxes.size(); k-- > 0;) {
    const HitBox& hit = regions.hit_boxes[k];
    if (!box_contains(hit.node, hit.rect, p)) continue;
    const std::optional<size_t> i = hit_node(hit.node);
    if (!i || !live_for_hit(*i)) continue;
    if (press_target(tree.nodes[*i])) return i;
  }
  return std::nullopt;
}

std::optional<size_t> Runtime::primary_target(Point p) const {
  const std::optional<size_t> t = top_target(p);
  if (!t) return std::nullopt;
  const types::Node& n = tree.nodes[*t];
  if (n.input || !selectable_text(n) || pressable(n) || link_at(*t, p)) return t;
  // Plain selectable text: a press means the nearest pressable ancestor, within the modal.
  for (std::optional<size_t> at = n.parent; at; at = tree.nodes[*at].parent) {
    const types::Node& a = tree.nodes[*at];
    if (!live_for_hit(*at) || (a.handlers.present() && a.handlers->modal)) return t;
    if (pressable(a) || focusable(a)) return at;
  }
  return t;
}

bool Runtime::hit_contains_turned(vorn_motion::props::NodeId id, const Box& box, Point p) const {
  const std::optional<size_t> i = hit_node(id);
  const std::optional<size_t> slot = i ? turn_of(*this, *i) : std::nullopt;
  if (!slot) return inside(box, p);
  const turn::Turn& t = paint.turns[*slot];
  if (!inside(per_point(t.clip, window.pixel_scale), p)) return false;
  return inside(box, turned_back(t, p, window.pixel_scale));
}

bool Runtime::node_contains(size_t node, Point p) const {
  const types::Node& n = tree.nodes.at(node);
  if (const std::optional<size_t> slot = turn_of(*this, node); slot && node < paint.turned_rects.size()) {
    const turn::Turn& t = paint.turns[*slot];
    if (!inside(per_point(t.clip, window.pixel_scale), p)) return false;
    Box clip = kDefaultClip;
    if (n.parent && *n.parent < paint.turned_rects.size() && turn_of(*this, *n.parent) == slot)
      clip = paint.turned_rects[*n.parent].clip;
    return inside(regions::intersect(paint.turned_rects[node].rect, per_point(clip, window.pixel_scale)),
                  turned_back(t, p, window.pixel_scale));
  }
  const Box box{n.layout_result[0], n.layout_result[1], n.layout_result[2], n.layout_result[3]};
  const Box clip = n.parent && *n.parent < paint.inherited.size() ? paint.inherited[*n.parent].screen_clip : kDefaultClip;
  return inside(regions::intersect(box, per_point(clip, window.pixel_scale)), p);
}

std::array<float, 2> Runtime::to_local(size_t node, Point p) const {
  const types::Node& n = tree.nodes.at(node);
  const float z = node < paint.node_zooms.size() ? std::max(paint.node_zooms[node], 0.0001f) : 1.0f;
  if (!paint.turns.empty()) {
    const auto [box, q] = unturned_box_and_point(node, p);
    return {(q[0] - box[0]) / z, (q[1] - box[1]) / z};
  }
  return {(p[0] - n.layout_result[0]) / z, (p[1] - n.layout_result[1]) / z};
}

std::pair<std::array<float, 4>, std::array<float, 2>> Runtime::unturned_box_and_point(size_t node, Point p) const {
  const types::Node& n = tree.nodes.at(node);
  if (const std::optional<size_t> slot = turn_of(*this, node); slot && node < paint.turned_rects.size())
    return {paint.turned_rects[node].rect, turned_back(paint.turns[*slot], p, window.pixel_scale)};
  return {Box{n.layout_result[0], n.layout_result[1], n.layout_result[2], n.layout_result[3]}, p};
}

std::optional<size_t> Runtime::textbox_input(size_t node) const {
  const types::Node& n = tree.nodes.at(node);
  if (n.input) return usable_input(n) && reachable(node) ? std::optional(node) : std::nullopt;
  if (std::string_view(n.role) != "textbox") return std::nullopt;
  std::optional<size_t> found;
  // Descendants follow their ancestor as one contiguous run.
  for (size_t i = node + 1; i < tree.nodes.size(); ++i) {
    bool under = false;
    for (std::optional<size_t> at = tree.nodes[i].parent; at && *at >= node; at = tree.nodes[*at].parent)
      if (*at == node) { under = true; break; }
    if (!under) break;
    if (!usable_input(tree.nodes[i]) || !reachable(i)) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace vorn::runtime
