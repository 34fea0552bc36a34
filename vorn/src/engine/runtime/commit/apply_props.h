#pragma once
// The property phase of apply, one node at a time: the travel restart of a queued flight, then
// geometry, transform and effect properties, paint colours with shadows and gradients, and the
// word-by-word reveal schedule of growing text. Runs right after the node's presence and travel.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/layout_anim.h"
#include "vorn/src/engine/runtime/commit/motion_rules.h"

namespace vorn_motion::scene { class Scene; }
namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::apply_props {

// What the steps before the property phase decided for the node.
struct NodeIn {
  size_t index = 0;
  const types::Node* previous = nullptr;  // its record in the previous list; none when new
  motion_rules::Flags flags;
  motion_rules::Specs specs;
  bool queued = false;      // a queued flight restarts instead of travelling
  float slide_amount = 0;   // how far the node is displaced before it glides back
  vorn_motion::scene::LayoutAnim travel;  // the node's travel record
  bool scales_synced = false;
  std::optional<uint32_t> scene_slot;  // the node's slot in the scene; none when it is not there
};

// Runs the property phase for `fresh[in.index]`. `slide_marks` holds one flag per new node once
// any is set (empty before).
void properties(Runtime& rt, std::vector<types::Node>& fresh, std::vector<bool>& slide_marks, const NodeIn& in);

// --- steps with rules of their own, open to tests ---
// The group rest of a node: `rest` is the value it asks for (none: released). Returns whether
// the rest is gliding back to 1 after being released.
bool group_rest(vorn_motion::scene::Scene& scene, vorn_motion::props::NodeId node, std::optional<float> rest, bool land,
                const vorn_motion::curve::Anim& curve);

// The reveal step's inputs besides the node and the runtime.
struct RevealIn {
  bool was_present = false;
  bool paint_instant = false;
  bool scales_synced = false;
};
// Keeps the node's word-by-word reveal schedule: words that begin in text added since the last
// commit get appearance times.
void reveal(Runtime& rt, const types::Node& node, const RevealIn& in);

// The spacing between revealed words: from 0.02 s down to 0.0055 s as the backlog reaches 24.
float reveal_step(size_t backlog);

}  // namespace vorn::runtime::apply_props
