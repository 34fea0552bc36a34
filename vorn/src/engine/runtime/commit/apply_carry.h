#pragma once
// State that outlives the node records of one commit: every scroll viewport's state with its
// stick-to-bottom slack, and the latched state of each live binding, carried to the new node of
// the same id. Runs after matching and launching.
#include <span>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/node_states.h"

namespace vorn_motion::scene { class Scene; }

namespace vorn::runtime::apply_carry {

struct ScrollCarry {
  std::array<float, 2> viewport{};
  bool snap = false, instant = false, hold_end = false;
  const std::vector<bool>* reconcealed = nullptr;  // per new node: hides a secret again, or holds one that does
  // The rare nodes of `fresh`, when known: only its viewports are looked at.
  const list_traits::Traits* traits = nullptr;
};
// Gives every viewport of `fresh` a scroll state and keeps its slack landed for the viewport.
void carry_scroll_states(std::span<const types::Node> fresh,
                         FxHashMap<vorn_motion::props::NodeId, types::ScrollState>& states, const ScrollCarry& in);

// Moves each binding's latched state from the previous node to the new node of the same id and
// resets in the scene what bindings that went away drove. `index` maps ids to new indexes. With
// `previous_traits` (the rare nodes of `previous`) only the previous nodes with a live source are
// looked at.
void carry_bindings(std::span<const types::Node> previous, std::vector<types::Node>& fresh,
                    const FxHashMap<vorn_motion::props::NodeId, size_t>& index, vorn_motion::scene::Scene& scene,
                    bool instant, const list_traits::Traits* previous_traits = nullptr);

}  // namespace vorn::runtime::apply_carry
