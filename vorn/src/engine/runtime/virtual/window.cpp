// Between commits a virtual list can fall out of step with its viewport: the viewport scrolled
// past the mounted rows, the visible rows changed, or other rows were drawn. These operations
// watch the last applied node list for each; none of them builds or lays out anything.
#include <algorithm>

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

using el::virtual_list::VirtualList;
using vorn_motion::scene::Phase;

// Where the node with `path` stands in the applied list, by its id; nothing when the path has
// no node there.
std::optional<size_t> applied_index(const Runtime& rt, std::string_view path) {
  auto id = rt.tree.node_ids.find(path);
  if (id == rt.tree.node_ids.end()) return std::nullopt;
  auto at = rt.tree.node_index.find(id->second);
  if (at == rt.tree.node_index.end()) return std::nullopt;
  if (at->second >= rt.tree.nodes.size()) vorn::fatal(fmt::format("node index {} past the {} applied nodes", at->second, rt.tree.nodes.size()));
  if (rt.tree.nodes[at->second].path != path) return std::nullopt;
  return at->second;
}

struct ViewportOffset {
  bool stuck = false;
  float offset = 0;
};

// The list's scroll position inside its viewport; nothing when the viewport has no scroll state.
std::optional<ViewportOffset> viewport_offset(const Runtime& rt, const VirtualList& list) {
  auto id = rt.tree.node_ids.find(list.viewport_path);
  if (id == rt.tree.node_ids.end()) return std::nullopt;
  auto state = rt.scrolling.states.find(id->second);
  if (state == rt.scrolling.states.end()) return std::nullopt;
  return ViewportOffset{state->second.stuck, std::max(float(state->second.offset_y) - list.top, 0.0f)};
}

}  // namespace

bool Runtime::wants_window(std::string_view path, VirtualList& list) {
  const std::optional<size_t> at = applied_index(*this, path);
  if (!at || subtree_exiting(*at)) return false;
  const std::optional<ViewportOffset> v = viewport_offset(*this, list);
  return v && list.needs_window(v->stuck, v->offset);
}

bool Runtime::report_visible_rows() {
  if (tree.virtual_lists.empty()) return false;
  bool pushed = false;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& node = tree.nodes[i];
    if (!node.handlers->visible_rows || subtree_exiting(i)) continue;
    auto found = tree.virtual_lists.find(node.path);
    if (found == tree.virtual_lists.end()) continue;
    VirtualList& list = found->second;
    const ViewportOffset v = viewport_offset(*this, list).value_or(ViewportOffset{});
    const std::pair<uint64_t, uint64_t> range = list.visible_range(v.stuck, v.offset);
    if (list.reported == range) continue;
    list.reported = range;
    // One report per list waits at a time: the newer range replaces one still queued.
    frame_input.actions.coalesce<action::VisibleRows>(node.path);
    frame_input.actions.push(action::VisibleRows{node.path, {uint32_t(range.first), uint32_t(range.second)}});
    pushed = true;
  }
  return pushed;
}

void Runtime::note_drawn_rows() {
  const bool boxes_match = drawn.current && drawn.boxes.size() == tree.nodes.size();
  for (auto& [path, list] : tree.virtual_lists) {
    list.kept_keys.clear();
    if (!boxes_match) continue;
    const std::optional<size_t> i = applied_index(*this, path);
    const std::optional<size_t> v = applied_index(*this, list.viewport_path);
    if (!i || !v) continue;
    const float view_top = drawn.boxes[*v][1];
    const float view_bottom = view_top + drawn.boxes[*v][3];
    for (size_t j = *i + 1; j < tree.nodes.size() && tree.nodes[j].parent && *tree.nodes[j].parent >= *i; ++j) {
      if (*tree.nodes[j].parent != *i || !tree.nodes[j].key) continue;
      const auto& box = drawn.boxes[j];
      if (box[3] > 0 && box[1] < view_bottom && box[1] + box[3] > view_top) list.kept_keys.push_back(*tree.nodes[j].key);
    }
  }
}

}  // namespace vorn::runtime
