#pragma once
// Apply's exit phase: the nodes of the previous commit that are not in the new one either leave
// the motion scene at once, start their exit transition, or go along with a leaving ancestor.
// Every node the scene still holds keeps its record: it is appended after the live nodes (the
// exiting list, the tail of the node list) so the paint pass keeps drawing it while its exit runs
// and later commits find it again.
#include <cstddef>
#include <span>
#include <vector>

#include "vorn/src/engine/runtime/commit/apply_scratch.h"
#include "vorn/src/engine/runtime/commit/clean_spans.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::apply_exits {

struct ExitInputs {
  bool all_present = false;  // every previous node is still in the tree
  bool snap_all = false;
  bool instant = false;
  const std::vector<bool>* unseen = nullptr;    // per previous node: drew nothing in the last paint
  std::span<const memo_reuse::MovedSpan> spans;  // nodes the commit carried over
};

// Drains the runtime's previous node list (`rt.tree.nodes`, left empty): appends the records of
// the nodes that leave to `fresh` (entering each in `rt.tree.node_index`) and makes the emptied
// previous buffer the spare node list (`rt.tree.measured`). `fresh` holds the live nodes on entry.
void run(Runtime& rt, std::vector<types::Node>& fresh, apply_scratch::ApplyScratch& scratch, const ExitInputs& in);

}  // namespace vorn::runtime::apply_exits
