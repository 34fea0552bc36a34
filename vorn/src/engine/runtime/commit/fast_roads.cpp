/*
 * Prepares a commit's measurement from what the last view left in the runtime, then lays the
 * applied nodes out again or remounts virtual rows with it. Both roads start from the same
 * prepared measurement and count their outcome in the thread-local COUNTS. A separate check walks
 * the tree's maps to tell whether its lists suit a remount in place.
 */
#include "vorn/src/engine/runtime/commit/fast_roads.h"

#include <utility>

#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::fast_roads {

namespace {

// No view runs on a fast road: the reads the last view registered and its layout-read flag
// stand for this commit's.
commit::Measurement fast_measurement(Runtime& rt) {
  commit::Measurement m = rt.measurement(true);
  m.reads = rt.measure.layout_seen.reads;
  m.read_layout = rt.app.read_layout;
  return m;
}

// The applied node at `path`, when its id and path agree.
const types::Node* applied(const Runtime& rt, const std::string& path) {
  // The index is checked against the node list and the node against both id and path, so an entry
  // that no longer fits gives null, not another element's node.
  const auto id = rt.tree.node_ids.find(path);
  if (id == rt.tree.node_ids.end()) return nullptr;
  const auto at = rt.tree.node_index.find(id->second);
  if (at == rt.tree.node_index.end() || at->second >= rt.tree.nodes.size()) return nullptr;
  const types::Node& n = rt.tree.nodes[at->second];
  return n.id == id->second && n.path == path ? &n : nullptr;
}

}  // namespace

std::optional<commit::Measured> relayout(Runtime& rt) {
  std::optional<commit::Measured> out = fast_measurement(rt).relayout();
  ++(out ? COUNTS.relaid : COUNTS.declined);
  return out;
}

std::pair<Remount, std::optional<commit::Measured>> remount_virtuals(Runtime& rt) {
  commit::Measurement m = fast_measurement(rt);
  // The rows' memos are keyed as the applied view's were.
  m.blends_srgb = rt.commits.applied_srgb_blend.value_or(rt.commits.srgb_blend);
  auto result = std::move(m).remount_virtuals();
  if (auto* measured = std::get_if<commit::Measured>(&result)) {
    ++COUNTS.remounted;
    return {Remount::Measured, std::move(*measured)};
  }
  // Rewindow is the one fallback told apart; the other outcome is counted as nested.
  if (std::get<commit::Measurement::RemountFallback>(result) == commit::Measurement::RemountFallback::Rewindow) {
    ++COUNTS.rewindowed;
    return {Remount::MeasureFully, std::nullopt};
  }
  ++COUNTS.nested;
  return {Remount::MeasureAgain, std::nullopt};
}

bool lists_steady(const Runtime& rt) {
  // With no virtual lists the loop is skipped and the answer is true.
  for (const auto& [path, list] : rt.tree.virtual_lists) {
    if (!list.has_source || !list.source || list.source->count() != list.size()) return false;
    const types::Node* stack = applied(rt, path);
    if (!stack || !stack->cold.present() || !stack->cold->growth) return false;
    const types::Node* view = applied(rt, list.viewport_path);
    if (!view || !view->cold.present() || !view->cold->scroll || view->cold->scroll_x != 0 || view->cold->growth)
      return false;
    // The prefix must end at a path separator: for a list at "a/list", "a/list/3/rows" lies inside
    // it, while "a/list2" does not. The length test skips the list itself and keeps the index in
    // range.
    for (const auto& [other, unused] : rt.tree.virtual_lists) {
      if (other.size() > path.size() && other.starts_with(path) && other[path.size()] == '/') return false;
    }
  }
  return true;
}

}  // namespace vorn::runtime::fast_roads
