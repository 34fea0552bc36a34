/*
 * Keeps the runtime's tree in step with its virtual lists in two independent steps: one walks the
 * node list for rows to remove, the other rebuilds each list's key set from its window bounds.
 */
#include "vorn/src/engine/runtime/virtual/applied_rows.h"

#include <vector>

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::applied_rows {

void unmount_left_rows(Runtime& rt) {
  if (rt.tree.quiet_rows.empty()) return;
  auto leave = [&](vorn_motion::props::NodeId id) {
    rt.motion.scene.unmount(id);
    rt.motion.grow_tracks.erase(id);
  };
  // Parents come before their children, so one pass takes whole subtrees.
  std::vector<bool> gone(rt.tree.nodes.size(), false);
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    // Also guards the lookup in `gone` below: a parent index under `i` is in range and its mark is
    // already final.
    if (n.parent && *n.parent >= i) vorn::fatal("apply: parent index out of range");
    if (!rt.tree.quiet_rows.contains(n.path) && !(n.parent && gone[*n.parent])) continue;
    gone[i] = true;
    leave(n.id);
  }
  // Rows no longer in the previous list (already leaving, or no longer rows) go by path.
  for (const std::string& path : rt.tree.quiet_rows) {
    // A row taken by the pass above may be found again here, so `leave` has to bear a second call
    // with the same id.
    if (const auto id = rt.tree.node_ids.find(path); id != rt.tree.node_ids.end()) leave(id->second);
  }
}

void refresh_held_keys(Runtime& rt) {
  for (auto& [path, list] : rt.tree.virtual_lists) {
    // The end is exclusive and may equal the row count. An end below the start would wrap the
    // unsigned subtraction in `reserve`.
    if (list.window_end < list.window_start || list.window_end > list.size())
      vorn::fatal(fmt::format("the window [{}, {}) of the virtual list {} lies outside its {} rows", list.window_start,
                              list.window_end, path, list.size()));
    // A fresh set drops keys that left the window: [3, 6) holds exactly rows 3, 4 and 5.
    FxHashSet<std::string> held;
    held.reserve(list.window_end - list.window_start);
    for (uint64_t i = list.window_start; i < list.window_end; ++i) held.insert(list.keys()[i]);
    list.held_keys = std::move(held);
  }
}

}  // namespace vorn::runtime::applied_rows
