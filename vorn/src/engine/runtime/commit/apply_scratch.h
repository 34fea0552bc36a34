#pragma once
// The buffers apply reuses from one commit to the next, so a steady-state apply allocates
// nothing: apply moves the record out of the runtime, uses it, and hands it back. Contents mean
// nothing between commits; only the capacities carry over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "base/src/rc.h"
#include "vorn-motion/src/props.h"

namespace vorn::runtime::apply_scratch {

using vorn_motion::props::NodeId;

// A node of the commit that carries a flight name, gathered for matching by name.
struct Keyed {
  Rc<std::string> name;
  size_t index = 0;
  bool entering = false;
};

struct ApplyScratch {
  std::vector<bool> gone;         // previous nodes unmounted at once
  std::vector<bool> reconcealed;  // new nodes hiding secret text again, with their ancestors
  std::vector<size_t> children;   // child indices of the growth stack being applied
  std::vector<NodeId> child_ids;
  std::vector<NodeId> order;       // a stack's new row order
  std::vector<float> time_scales;  // effective time scale per node
  std::vector<Keyed> keyed;
  std::vector<bool> flags_a;  // inserted in this apply
  std::vector<bool> flags_b;  // slide marks
  std::vector<float> values;  // per parent, the shift of its first child
  std::vector<NodeId> old_ids;
  std::vector<std::pair<size_t, size_t>> old_runs;  // runs of previous nodes (first index, count)
  std::vector<std::pair<size_t, size_t>> vacated_runs;  // ... whose contents moved into the new list
  std::vector<std::pair<NodeId, NodeId>> step_pairs;  // borrowed by the motion step
  // The new list's nodes whose layout flags are set, by index, sorted: installed as the
  // retained tree's `flagged`.
  std::vector<uint32_t> flagged;
  FxHashSet<NodeId> seen;
};

}  // namespace vorn::runtime::apply_scratch
