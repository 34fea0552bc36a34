// The drawn-layout and visibility reports (runtime operations), run by the motion step after the
// paint pass.
#include "vorn/src/engine/runtime/visible.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/scene/node.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;

// Tracks that move a node's drawn rectangle: frame, travel, presence, offset, scale, press scale,
// the paint scale and rotation.
constexpr PropId kMovingTracks[] = {vorn_motion::scene::kFrame,    vorn_motion::scene::kTravel,
                                    vorn_motion::scene::kPresence, vorn_motion::scene::kOffset,
                                    vorn_motion::scene::kScale,    vorn_motion::props::PaintProp::PressScale,
                                    vorn_motion::props::PaintProp::Zoom, vorn_motion::scene::kRotation};

// min/max where a NaN limit yields the other operand.
float lower(float a, float b) { return std::fmin(a, b); }
float upper(float a, float b) { return std::fmax(a, b); }

bool growth_moving(const growth::GrowTrack& t) {
  return std::abs(t.current - t.target) > 0.0078125f || std::abs(t.velocity) > 0.5f;
}

// The node, or anything it hangs on (parents and anchors, to the top), still moves.
bool moving(const Runtime& rt, size_t i) {
  const types::Node& node = rt.tree.nodes[i];
  const std::optional<std::string_view> key = node.key ? std::optional<std::string_view>(*node.key) : std::nullopt;
  for (const flight::TextFlight& f : rt.flights.text) {
    if (f.lands(node.path, key)) return true;
  }
  for (std::optional<size_t> at = i; at; at = anchor::step_up(rt.tree.nodes, *at)) {
    if (*at >= rt.tree.nodes.size()) return false;
    const NodeId id = rt.tree.nodes[*at].id;
    for (const PropId prop : kMovingTracks) {
      if (vorn_motion::store::is_animating(rt.motion.scene.store, id, prop)) return true;
    }
    if (const auto t = rt.motion.grow_tracks.find(id); t != rt.motion.grow_tracks.end() && growth_moving(t->second)) return true;
    if (const auto s = rt.motion.stacks.find(id); s != rt.motion.stacks.end() && s->second.moving) return true;
    if (const auto s = rt.scrolling.states.find(id); s != rt.scrolling.states.end() && (s->second.slack_amount() > 0 || s->second.glide_velocity_y))
      return true;
  }
  return false;
}

// Four numbers that change when the node's layout box or a transform above it changes.
visible::Box layout_signature(const Runtime& rt, size_t i) {
  const auto& box = rt.tree.nodes[i].layout_result;
  float s = 1, o = 0;
  for (std::optional<size_t> at = i; at && *at < rt.tree.nodes.size(); at = rt.tree.nodes[*at].parent) {
    const types::Node& n = rt.tree.nodes[*at];
    s *= n.zoom;
    if (n.visual.cold.present() && n.visual.cold->origin) {
      const auto& origin = *n.visual.cold->origin;
      o += (origin[0] - 0.5f) + (origin[1] - 0.5f);
    }
  }
  return {box[0] * s + o, box[1] * s + o, (box[2] - box[0]) * s, (box[3] - box[1]) * s};
}

}  // namespace

bool visible::half_shown(const Box& r, float width, float band_top, float band_height) {
  const float seen_w = lower(r[0] + r[2], width) - upper(r[0], 0);
  const float y = r[1] - band_top;
  const float seen_h = lower(y + r[3], band_height) - upper(y, 0);
  return seen_w > 0 && seen_h > 0 && seen_w * seen_h >= 0.5f * std::min(r[2] * r[3], width * band_height);
}

std::optional<visible::Box> Runtime::drawn_rect(size_t i) const {
  // Per-node lists are length-checked: a node beyond them was not drawn this frame.
  if (!drawn.current || i >= drawn.boxes.size()) return std::nullopt;
  return drawn.boxes[i];
}

void Runtime::report_drawn() {
  if (!reports.layout_watched && reports.memories.drawn.empty()) return;
  auto old = std::exchange(reports.memories.drawn, {});
  auto& next = reports.memories.drawn;
  next.reserve(old.size());
  const uint32_t settles = turn.settle_counter;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& node = tree.nodes[i];
    if (!node.handlers.present() || !node.handlers->drawn_layout) continue;
    const auto r = drawn_rect(i);
    if (!r || subtree_exiting(i)) continue;
    const auto before = old.find(node.id);
    if (moving(*this, i)) {
      if (before != old.end()) next.emplace(node.id, before->second);
      continue;
    }
    const visible::Box b = layout_signature(*this, i);
    const bool had = before != old.end();
    if (!layout_read::moved(had ? layout_read::Answer{before->second.rect} : std::nullopt, *r)) {
      next.emplace(node.id, had ? before->second : visible::DrawnMemory{*r, b});
      continue;
    }
    bool report = true, flag = false;
    if (!had) {
      // While the layout is still settling, a new element is only noted: reports must not feed an
      // endless relayout loop.
      report = settles <= 3;
    } else {
      const bool relaid = layout_read::moved(before->second.signature, b);
      report = !(settles >= 4 && relaid);
      flag = !relaid;
    }
    next.emplace(node.id, visible::DrawnMemory{*r, b});
    if (!report) continue;
    frame_input.actions.coalesce<action::DrawnLayout>(node.path);
    frame_input.actions.push(action::DrawnLayout{node.path, *r, flag});
    reports.queued = true;
  }
}

void Runtime::report_visible() {
  if (!reports.layout_watched && reports.memories.visible.empty()) return;
  auto old = std::exchange(reports.memories.visible, {});
  auto& next = reports.memories.visible;
  next.reserve(old.size());
  float band_top = 0, band_height = window.viewport[1];
  if (reports.visible_band) {
    band_top = reports.visible_band->from - reports.visible_band->less;
    if (reports.visible_band->height > 0) band_height = reports.visible_band->height;
  }
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& node = tree.nodes[i];
    if (!node.handlers.present() || !node.handlers->visible) continue;
    const auto r = drawn_rect(i);
    if (!r || subtree_exiting(i)) continue;
    const bool shown = visible::half_shown(*r, window.viewport[0], band_top, band_height);
    next.emplace(node.id, shown);
    const auto before = old.find(node.id);
    if (before == old.end() ? !shown : before->second == shown) continue;
    frame_input.actions.coalesce<action::Visible>(node.path);
    frame_input.actions.push(action::Visible{node.path, shown});
    reports.queued = true;
  }
}

}  // namespace vorn::runtime
