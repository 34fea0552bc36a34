#pragma once
// Two trims that follow the node list whenever it shrinks: apply runs them at the end of each
// commit, and removing the nodes whose exits finished runs them too.
namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::prune_rules {

// Drops every virtual list whose key is no node's key path (all of them for an empty list).
void keep_present_lists(Runtime& rt);
// Keeps, in order, the travel rectangles of nodes in the node index.
void keep_present_travels(Runtime& rt);

// The frame turn's removal step: when the scene lists removed nodes and some of them are still
// in the node list, removes them (`Runtime::prune_exited`). True when any left.
bool prune_if_removed(Runtime& rt);

}  // namespace vorn::runtime::prune_rules
