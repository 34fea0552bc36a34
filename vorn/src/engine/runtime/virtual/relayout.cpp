// Relayout: after a viewport change the element tree would come out the same, so the applied
// nodes are laid out again instead. Nodes move into the new list (a vacated entry stays behind)
// except those holding text input or secret text, which are copied so that their state never
// lives in a vacated slot; the root takes the new viewport size and the solve recomputes what
// it reaches. When a virtual list's rows no longer cover its viewport every move is undone and
// the commit measures fully.
#include <algorithm>
#include <tuple>

#include "base/src/fatal.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn/src/engine/runtime/virtual/relayout.h"

namespace vorn::runtime::relayout {

void build_relayout_spans(std::span<const types::Node> previous, std::span<const types::Node> fresh,
                          const FxHashMap<std::string, el::virtual_list::VirtualList>& lists,
                          const FxHashMap<std::string, vorn_motion::props::NodeId>& path_ids,
                          const FxHashMap<vorn_motion::props::NodeId, size_t>& node_index, std::vector<uint8_t>& marks,
                          std::vector<memo_reuse::MovedSpan>& spans) {
  const size_t n = fresh.size();
  if (previous.size() < n) vorn::fatal("relayout spans: the applied list is shorter than the new one");
  spans.clear();
  marks.assign(n, 0);
  auto mark_up = [&](size_t i) {
    std::optional<size_t> at = i;
    while (at) {
      if (*at >= n) vorn::fatal("relayout spans: parent index out of range");
      if (marks[*at]) break;
      marks[*at] = 1;
      at = fresh[*at].parent;
    }
  };
  for (const auto& [path, list] : lists) {
    const auto id = path_ids.find(path);
    if (id == path_ids.end()) continue;
    const auto at = node_index.find(id->second);
    if (at != node_index.end() && at->second < n) mark_up(at->second);
  }
  // Nodes that stayed behind split the spans above them; so do shallow nodes with children.
  auto depth_at_most_2 = [&](size_t i) {
    if (i == 0) return true;
    const std::optional<size_t> p = fresh[i].parent;
    if (!p) return false;
    return *p == 0 || fresh[*p].parent == std::optional<size_t>(0);
  };
  for (size_t i = 0; i < n; ++i) {
    if (!previous[i].vacated) {
      mark_up(i);
    } else {
      const bool has_child = i + 1 < n && fresh[i + 1].parent == std::optional<size_t>(i);
      if (has_child && depth_at_most_2(i)) marks[i] = 1;
    }
  }
  for (size_t k = 0; k < n;) {
    if (!previous[k].vacated) {
      ++k;
      continue;
    }
    size_t len = 1;
    if (!marks[k])
      while (k + len < n && fresh[k + len].parent && *fresh[k + len].parent >= k) ++len;
    spans.push_back(memo_reuse::MovedSpan{static_cast<uint32_t>(k), static_cast<uint32_t>(k),
                                          static_cast<uint32_t>(len), true, true});
    k += len;
  }
}

bool keeps_its_node(const types::Node& n) {
  return n.input || (n.cold.present() && n.cold->a11y.secure) || (n.text && n.text->secure);
}

}  // namespace vorn::runtime::relayout

namespace vorn::runtime::commit {

namespace {

using vorn_layout::store::LayoutStore;

// Every list's first visible row, taken at its current scroll offset, so that measuring the
// rows afterwards keeps that row where it is.
void re_anchor(Measurement& m) {
  for (auto& [path, list] : *m.virtual_lists) {
    std::optional<float> offset;
    const auto id = m.node_ids->find(list.viewport_path);
    const auto state = id == m.node_ids->end() ? m.scroll_states->end() : m.scroll_states->find(id->second);
    if (state != m.scroll_states->end()) {
      if (!state->second.stuck) offset = float(state->second.offset_y);
    } else {
      const auto view = std::find_if(m.last_nodes.begin(), m.last_nodes.end(),
                                     [&](const types::Node& n) { return n.path == list.viewport_path; });
      const bool stuck = view != m.last_nodes.end() && view->cold.present() && view->cold->scroll &&
                         (*view->cold->scroll & 1);
      if (!stuck) offset = 0.0f;
    }
    list.anchor = offset ? list.first_visible(std::min(list.max_offset(), std::max(*offset - list.top, 0.0f)))
                         : std::nullopt;
  }
}

// Whether a full pass at this scroll offset would mount the rows mounted now. With unchanged
// keys it keeps the window until the view nears its margins, and then chooses again, mounted
// rows coming free, which may widen the window. Relayout stands in for the full pass only where
// both mount the same rows.
bool full_pass_keeps_window(const Measurement& m, el::virtual_list::VirtualList& list) {
  const auto id = m.node_ids->find(list.viewport_path);
  const auto state = id == m.node_ids->end() ? m.scroll_states->end() : m.scroll_states->find(id->second);
  bool stuck = false;
  float offset = 0;
  if (state != m.scroll_states->end()) {
    stuck = state->second.stuck;
    offset = std::max(float(state->second.offset_y) - list.top, 0.0f);
  } else {
    const auto view = std::find_if(m.last_nodes.begin(), m.last_nodes.end(),
                                   [&](const types::Node& n) { return n.path == list.viewport_path; });
    stuck = view != m.last_nodes.end() && view->cold.present() && view->cold->scroll && (*view->cold->scroll & 1);
  }
  if (!list.needs_window(stuck, offset)) return true;
  const auto before = std::tuple{list.window_start, list.window_end, list.space_above, list.space_below, list.anchor};
  list.select(stuck, list.has_source ? &list.held_keys : nullptr, offset);
  const bool same = list.window_start == std::get<0>(before) && list.window_end == std::get<1>(before);
  std::tie(list.window_start, list.window_end, list.space_above, list.space_below, list.anchor) = before;
  return same;
}

// Gives the root the viewport's size: its width, and its height unless the window follows its
// content.
void size_root(const Measurement& m, LayoutStore& store, vorn_layout::store::SlotId root) {
  vorn_layout::style::CompactStyle style = store.slot(root).style.clone_cold();
  style.set_width(layout_engine::Dim::points(m.viewport[0]));
  style.set_height(m.fit_height ? layout_engine::Dim::auto_() : layout_engine::Dim::points(m.viewport[1]));
  store.set_style_and_mark_ancestors(root, std::move(style), {});
}

// Whether some list's mounted rows no longer suit its viewport at the current offset.
bool windows_moved(Measurement& m) {
  for (auto& [path, list] : *m.virtual_lists) {
    const auto id = m.node_ids->find(list.viewport_path);
    if (id == m.node_ids->end()) continue;
    const auto state = m.scroll_states->find(id->second);
    if (state == m.scroll_states->end()) continue;
    const bool stuck = state->second.stuck;
    const float o = std::max(float(state->second.offset_y) - list.top, 0.0f);
    if (list.needs_window(stuck, o) || list.spare(stuck, o).first > list.viewport) return true;
  }
  return false;
}

}  // namespace

std::optional<Measured> Measurement::relayout() && {
  // A commit before any apply may take this road with nothing to lay out: a full pass builds it.
  if (last_nodes.empty()) return std::nullopt;
  for (auto& [path, list] : *virtual_lists)
    if (!full_pass_keeps_window(*this, list)) return std::nullopt;
  re_anchor(*this);

  LayoutStore store = std::move(*layout);
  *layout = LayoutStore::with_capacity(0);
  std::vector<types::Node> fresh = std::move(*node_buffer);
  node_buffer->clear();
  fresh.clear();
  fresh.reserve(last_nodes.size());

  for (types::Node& old : last_nodes) {
    if (relayout::keeps_its_node(old)) {
      old.text_layout.reset();
      fresh.push_back(old.clone());
    } else {
      fresh.push_back(std::move(old));
      old = types::Node::vacated_from(fresh.back());
    }
    types::Node& node = fresh.back();
    node.text_layout.reset();
    node.elided_range.reset();
    node.clear_run_layout();
    node.quiet_mount = 0;
  }

  // Mounted rows show quietly as the full pass would mount them.
  for (auto& [path, list] : *virtual_lists) {
    const auto id = node_ids->find(path);
    if (id == node_ids->end()) continue;
    const auto at = node_index->find(id->second);
    if (at == node_index->end() || at->second >= fresh.size()) continue;
    const size_t r = at->second;
    for (size_t j = r + 1; j < fresh.size() && fresh[j].parent && *fresh[j].parent >= r; ++j) {
      if (*fresh[j].parent != r || !fresh[j].key) continue;
      const std::optional<uint64_t> row = list.index_of(*fresh[j].key);
      fresh[j].quiet_mount = row && list.mounts_quietly(*row, generation);
    }
  }

  std::vector<memo_reuse::MovedSpan> spans;
  std::vector<uint8_t> marks;
  relayout::build_relayout_spans(last_nodes, fresh, *virtual_lists, *node_ids, *node_index, marks, spans);

  const vorn_layout::store::SlotId root = fresh.front().slot;
  size_root(*this, store, root);
  // Secret text is never kept laid out: its chain is laid out anew.
  for (const types::Node& node : fresh) {
    if (!node.text || !node.text->secure) continue;
    store.clear_cache(node.slot);
    for (std::optional<size_t> p = node.parent; p; p = fresh[*p].parent) {
      vorn_layout::store::RetainedSlot& slot = store.slot(fresh[*p].slot);
      if (!slot.cache.any_valid()) break;
      slot.cache.clear();
    }
  }
  solve(store, root, fresh);

  if (measure_virtuals(*scroll_states, *virtual_lists, fresh, false) || windows_moved(*this)) {
    memo_reuse::restore_moved_nodes(last_nodes, fresh, spans, {});
    fresh.clear();
    *node_buffer = std::move(fresh);
    *layout = std::move(store);
    return std::nullopt;
  }
  quiet_rows->clear();
  return fast_measured(std::move(store), std::move(fresh), std::move(spans));
}

Measured Measurement::fast_measured(LayoutStore store, std::vector<types::Node> nodes,
                                    std::vector<memo_reuse::MovedSpan> moved) {
  Measured out;
  out.layout = std::move(store);
  out.nodes = std::move(nodes);
  out.inputs = std::move(placed_inputs);
  out.reads = std::move(reads);
  out.moved_spans = std::move(moved);
  out.paint_defaults = paint_defaults;
  out.titlebar = titlebar;
  out.time_scale = time_scale;
  out.reduce_motion = reduce_motion;
  out.read_layout = read_layout;
  return out;
}

}  // namespace vorn::runtime::commit
