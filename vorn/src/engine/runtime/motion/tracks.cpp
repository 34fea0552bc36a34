/*
 * Answers whether paint properties are still animating, supplies animated colours with a fallback,
 * and clears the group-rest flag once its fade has landed. Colour reads accept a track only while
 * it has a running slot, so a finished one yields the caller's fallback. Landing works from the
 * store's settle events, so it must run while those are still listed.
 */
#include "vorn/src/engine/runtime/motion/tracks.h"

#include <algorithm>
#include <variant>

#include "vorn-motion/src/scene/property.h"
#include "vorn-motion/src/store/typed.h"
#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;
namespace store = vorn_motion::store;

namespace {


bool live_track(const store::AnimationStore& s, NodeId node, PropId prop) {
  const auto track = s.find(node, prop);
  return track && s.running_slot[*track] != store::NONE;
}

}  // namespace

float tracks::ease_out(float x) {
  const float c = std::clamp(x, 0.0f, 1.0f);
  const float inv = 1.0f - c;
  // Cubic ease-out: x = 0.5 gives 1 - 0.125 = 0.875, so most of the change comes early.
  return 1.0f - inv * inv * inv;
}

bool props::paint_pose_springing(const store::AnimationStore& s, NodeId node) {
  if (!s.tracks.empty()) {
    for (const uint16_t prop : {88, 69, 70, 71, 72, 90})
      if (live_track(s, node, PropId{prop})) return true;
  }
  for (const uint16_t prop : {91, 92, 93})
    if (store::is_animating(s, node, PropId{prop})) return true;
  return false;
}

color::Color Runtime::color(NodeId node, PropId prop, uint8_t, color::Color fallback) const {
  if (!live_track(motion.scene.store, node, prop)) return fallback;
  return motion.scene.get<color::Color>(node, prop).value_or(fallback);
}

void Runtime::land_group_fades() {
  // Nodes are collected first and changed afterwards, so no track is unlinked or freed while the
  // store's events are being walked.
  std::vector<size_t> landed;
  for (const store::MotionEvent& event : motion.scene.store.events) {
    const auto* settled = std::get_if<store::Settled>(&event);
    if (!settled || settled->prop != vorn_motion::props::PaintProp::GroupRest) continue;
    const auto at = tree.node_index.find(settled->node);
    if (at == tree.node_index.end()) continue;
    if (at->second >= tree.nodes.size()) fatal("land_group_fades: node index outside the node list");
    // A settle event alone is not enough: if the property is animating again, the flag and track
    // must stay for the new fade.
    if (tree.nodes[at->second].layout_flags.group_rest && !store::is_animating(motion.scene.store, settled->node, vorn_motion::props::PaintProp::GroupRest))
      landed.push_back(at->second);
  }
  for (const size_t i : landed) {
    types::Node& node = tree.nodes[i];
    node.layout_flags.group_rest = false;
    if (const auto track = motion.scene.store.find(node.id, vorn_motion::props::PaintProp::GroupRest)) {
      motion.scene.store.unlink_node(node.id, *track);
      motion.scene.store.free_track(*track);
    }
  }
}

}  // namespace vorn::runtime
