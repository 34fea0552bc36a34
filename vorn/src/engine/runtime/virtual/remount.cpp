// Remounting virtual rows after a scroll. Every list is planned first (its new window, the rows
// that enter it), then the entering rows are built, and only then is the applied list touched:
// a row that holds a list of its own gives up before anything moved. The splice walks the
// applied list once, moving whole subtrees except along the paths down to the lists, and the
// solved result is checked: a window the new heights moved undoes every move.
#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/engine/runtime/commit/flatten.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/virtual/offscreen_text.h"
#include "vorn/src/engine/runtime/virtual/remount.h"
#include "vorn/src/engine/runtime/virtual/virtual_inputs.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/phase_timing.h"

namespace vorn::runtime::commit {

namespace remount {

el::El build_indexed_row(const el::virtual_rows::RowSource& source, const states::States& states,
                         std::string_view list_key, const std::string& row_key, uint64_t index,
                         std::optional<std::vector<std::string>>* duplicate_report) {
  namespace kd = memo::key_diagnostics;
  const uint64_t tag = memo::virtual_row_tag(list_key, row_key);
  el::El row = memo::in_virtual_row(tag, [&] { return source.build_row(states, index); });
  row.key_ = row_key;
  if (kd::clean(row)) return row;
  std::vector<kd::Duplicate> found = kd::repair_at(row, std::string(list_key) + "/" + row_key);
  if (duplicate_report && *duplicate_report) {
    for (kd::Duplicate& d : found) (*duplicate_report)->push_back(std::move(d.message));
  } else if (!found.empty()) {
    kd::warn_once(found);
  }
  return row;
}

}  // namespace remount

namespace {

using el::virtual_list::VirtualList;
using remount::ListPlan;
using vorn_layout::store::LayoutStore;
using vorn_layout::store::SlotId;

// The applied node at `path`; the commit checked that every list and viewport has one.
size_t applied_node(const Measurement& m, const std::string& path) {
  const auto id = m.node_ids->find(path);
  if (id == m.node_ids->end()) vorn::fatal(el::virtual_list::kNoEntryForKey);
  const auto at = m.node_index->find(id->second);
  if (at == m.node_index->end()) vorn::fatal(el::virtual_list::kNoEntryForKey);
  if (at->second >= m.last_nodes.size()) vorn::fatal("remount: node index past the applied list");
  return at->second;
}

bool outside(uint64_t row, const ListPlan& plan) { return row < plan.window.first || row >= plan.window.second; }

// Chooses the list's new window for its viewport's scroll offset, as windowing in a full pass
// does with unchanged keys, and records what the rows that enter it need.
ListPlan plan_list(Measurement& m, const std::string& key, VirtualList& list) {
  ListPlan plan;
  plan.list_key = key;
  plan.list_node = applied_node(m, key);
  plan.list_end = remount::subtree_end(m.last_nodes, plan.list_node);
  for (size_t c = plan.list_node + 1; c < plan.list_end;) {
    const size_t end = remount::subtree_end(m.last_nodes, c);
    if (m.last_nodes[c].key) plan.old_spans.insert_or_assign(*m.last_nodes[c].key, std::pair{c, end});
    c = end;
  }

  const types::Node& view = m.last_nodes[applied_node(m, list.viewport_path)];
  if (!view.cold.present() || !view.cold->scroll)
    vorn::fatal(fmt::format("the viewport {} of a virtual list has no scroll setting", view.path));
  bool stuck = *view.cold->scroll & 1;
  float offset = 0;
  types::ScrollState* state = nullptr;
  if (auto s = m.scroll_states->find(view.id); s != m.scroll_states->end()) {
    state = &s->second;
    stuck = state->stuck;
    offset = float(state->offset_y);
  }
  list.viewport = view.layout_result[7];
  float relative = std::max(offset - list.top, 0.0f);

  list.anchor = stuck ? std::nullopt : list.first_visible(relative);
  const float delta = list.anchor_delta();
  if (state && !stuck) state->offset_y = std::max(state->offset_y + double(delta), 0.0);
  relative = std::max(relative + delta, 0.0f);

  FxHashSet<std::string> held = std::move(list.held_keys);
  if (!list.needs_window(stuck, relative)) list.hold(stuck, relative);
  else list.select(stuck, &held, relative);
  plan.window = {list.window_start, list.window_end};
  for (const std::string& k : held) {
    const std::optional<uint64_t> at = list.index_of(k);
    if (at && outside(*at, plan)) m.quiet_rows->insert(key + "/" + k);
  }
  list.held_keys = std::move(held);

  plan.scope_path = list.scope_path;
  plan.inert = list.inert;
  if (!list.source) vorn::fatal(fmt::format("the virtual list {} has no row source", key));
  plan.source = list.source;
  if (list.focus_key && m.focus_path && m.focus_path->size() > key.size() && m.focus_path->starts_with(key) &&
      (*m.focus_path)[key.size()] == '/') {
    const std::optional<uint64_t> at = list.index_of(*list.focus_key);
    if (at && outside(*at, plan)) plan.focus_row = *at;
  }
  for (const std::string& k : list.pinned) {
    const std::optional<uint64_t> at = list.index_of(k);
    if (at && outside(*at, plan)) plan.pinned_rows.push_back(*at);
  }
  plan.pads = {list.top_padding + list.space_above, list.bottom_padding + list.space_below};
  // Rows holding a selection end outside the new window keep their text, captured outside any
  // memo scope: they are not mounted.
  selectable::virtual_selection::recapture_pinned_rows(list, key, m.runtime->states());
  return plan;
}

// The memo tags of the rows that stay mounted: their memo entries live on although no row body
// runs for them.
FxHashSet<uint64_t> kept_row_tags(Measurement& m, const std::vector<ListPlan>& plans) {
  FxHashSet<uint64_t> tags;
  for (const ListPlan& plan : plans) {
    const std::vector<std::string>& keys = m.virtual_lists->at(plan.list_key).keys();
    for (uint64_t r = plan.window.first; r < plan.window.second; ++r)
      if (plan.old_spans.contains(keys[r])) tags.insert(memo::virtual_row_tag(plan.list_key, keys[r]));
  }
  return tags;
}

// Builds the rows that enter each window, and the focused row when it lies outside, in a memo
// scope that keeps the memos of the rows staying mounted. False when an entering row holds a
// virtual list of its own.
bool build_rows(Measurement& m, std::vector<ListPlan>& plans) {
  const FxHashSet<uint64_t> kept = kept_row_tags(m, plans);
  memo::Guard scope = m.enter_memo_scope(&kept);
  const std::optional<std::chrono::steady_clock::time_point> started =
      diagnostics::phase_timing::wanted() ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
  const states::States states = m.runtime->states();
  bool nested = false;
  for (ListPlan& plan : plans) {
    VirtualList& list = m.virtual_lists->at(plan.list_key);
    const std::vector<std::string>& keys = list.keys();
    auto build = [&](uint64_t row) {
      return remount::build_indexed_row(*plan.source, states, plan.list_key, keys[row], row, m.duplicate_report);
    };
    // The focused row is built but not mounted, so keys still reach its input.
    if (plan.focus_row)
      measure::collect_virtual_inputs(build(*plan.focus_row), plan.list_key, *plan.focus_row, plan.inert,
                                      *m.input_specs);
    for (uint64_t r = plan.window.first; r < plan.window.second && !nested; ++r) {
      if (plan.old_spans.contains(keys[r])) continue;
      el::El row = build(r);
      if (row.subtree_flag) nested = true;
      else plan.new_rows.emplace_back(r - plan.window.first, std::move(row));
    }
    if (nested) break;
  }
  auto [cache, replayed] = std::move(scope).finish();
  *m.memo = std::move(cache);
  if (started) diagnostics::phase_timing::add_since(0, *started);
  if (nested) return false;
  // Reused memos did not run their bodies; the layout reads those bodies made count all the same.
  m.read_layout = m.read_layout || replayed.read_layout;
  for (const layout_read::LayoutRead& read : replayed.reads) layout_read::note_read_at(m.reads, read.key, read.same, read.extra);
  return true;
}

// The splice: one walk over the applied list that fills the new one.
struct Splice {
  Measurement& m;
  LayoutStore& store;
  std::vector<types::Node>& fresh;
  std::vector<uint32_t> index_map;
  std::vector<bool> on_path;  // list nodes and their ancestors: moved one node at a time
  std::vector<memo_reuse::MovedSpan> moved;
  std::vector<memo_reuse::PendingFlat> pending;  // memos flattened in entering rows
  std::string path;

  void run(std::vector<ListPlan>& plans) {
    std::span<types::Node> last = m.last_nodes;
    index_map.assign(last.size(), remount::kNotMoved);
    on_path.assign(last.size(), false);
    for (const ListPlan& plan : plans) {
      for (std::optional<size_t> i = plan.list_node; i && !on_path[*i]; i = last[*i].parent) on_path[*i] = true;
    }
    size_t next = 0;
    for (size_t i = 0; i < last.size();) {
      if (next < plans.size() && plans[next].list_node == i) {
        splice_list(plans[next]);
        i = plans[next++].list_end;
      } else {
        const size_t end = on_path[i] ? i + 1 : remount::subtree_end(last, i);
        remount::move_slice(last, i, end, fresh, index_map, store, moved, remount::kQuietNone);
        i = end;
      }
    }
  }

  // The list node moves alone without claiming its slot: syncing it with its new children does.
  void splice_list(ListPlan& plan) {
    std::span<types::Node> last = m.last_nodes;
    const size_t li = plan.list_node;
    const size_t ni = fresh.size();
    index_map[li] = static_cast<uint32_t>(ni);
    {
      types::Node node = std::move(last[li]);
      last[li] = types::Node::vacated_from(node);
      node.text_layout.reset();
      node.elided_range.reset();
      node.clear_run_layout();
      node.layout_flags = {};
      node.quiet_mount = 0;
      if (node.parent) node.parent = index_map.at(*node.parent);
      node.layout_result = {};
      fresh.push_back(std::move(node));
    }
    moved.push_back(memo_reuse::MovedSpan{static_cast<uint32_t>(ni), static_cast<uint32_t>(li), 1, true, true});

    const types::Node& list_node = fresh[ni];
    vorn_layout::style::CompactStyle style = store.slot(list_node.slot).style.clone_cold();
    style.set_pad_top(plan.pads.first);
    style.set_pad_bottom(plan.pads.second);
    layout_engine::Style scratch;
    const layout_engine::FlexDirection direction = style.read(scratch).flex_direction;

    // Rows inherit what flattening hands a child of the list node (its parent, a viewport,
    // never grows, so the rows take the list's own growth tag).
    flatten::Inputs in;
    in.parent = ni;
    in.growth = list_node.growth_tag;
    in.motion = list_node.motion;
    in.pixel_scale = m.pixel_scale;
    in.row = direction == layout_engine::FlexDirection::Row || direction == layout_engine::FlexDirection::RowReverse;
    flatten::FlattenCtx ctx;
    ctx.node_ids = m.node_ids;
    ctx.next_node_id = m.next_node_id;
    ctx.foreground = m.paint_defaults.foreground;
    ctx.pending = std::move(pending);
    path = list_node.path;

    const std::vector<std::string>& keys = m.virtual_lists->at(plan.list_key).keys();
    std::vector<SlotId> rows;
    rows.reserve(plan.window.second - plan.window.first);
    bool changed_inside = false;
    size_t next_new = 0;
    for (uint64_t r = plan.window.first; r < plan.window.second; ++r) {
      const uint64_t o = r - plan.window.first;
      if (next_new < plan.new_rows.size() && plan.new_rows[next_new].first == o) {
        in.index = o;
        const flatten::Flattened flat = flatten::flatten_owned(plan.new_rows[next_new++].second, in, path, store, fresh, ctx);
        rows.push_back(flat.slot);
        changed_inside = changed_inside || flat.changed;
        continue;
      }
      const auto span = plan.old_spans.find(keys[r]);
      if (span == plan.old_spans.end()) vorn::fatal(el::virtual_list::kNoEntryForKey);
      rows.push_back(last[span->second.first].slot);
      remount::move_slice(last, span->second.first, span->second.second, fresh, index_map, store, moved,
                          plan.quiet_flags[o] ? remount::kQuietYes : remount::kQuietNo);
    }
    pending = std::move(ctx.pending);

    const size_t children_start = store.stack.size();
    store.stack.insert(store.stack.end(), rows.begin(), rows.end());
    const LayoutStore::Synced synced = store.sync_node(fresh[ni].id.value, static_cast<uint32_t>(ni), std::move(style),
                                                       false, nullptr, false, children_start, changed_inside);
    fresh[ni].slot = synced.slot;
    if (!synced.changed) return;
    for (std::optional<size_t> p = fresh[ni].parent; p; p = fresh[*p].parent) {
      vorn_layout::store::RetainedSlot& slot = store.slot(fresh[*p].slot);
      if (!slot.cache.any_valid()) break;
      slot.cache.clear();
    }
  }
};

void index_nodes(FxHashMap<NodeId, size_t>& index, std::span<const types::Node> list) {
  index.clear();
  for (size_t i = 0; i < list.size(); ++i) index[list[i].id] = i;
}

}  // namespace

std::variant<Measured, Measurement::RemountFallback> Measurement::remount_virtuals() && {
  // 1-2. Plan every list.
  quiet_rows->clear();
  input_specs->clear();
  std::vector<ListPlan> plans;
  plans.reserve(virtual_lists->size());
  for (auto& [key, list] : *virtual_lists) plans.push_back(plan_list(*this, key, list));
  std::sort(plans.begin(), plans.end(), [](const ListPlan& a, const ListPlan& b) { return a.list_node < b.list_node; });

  // 3. Build the entering rows; nothing of the applied list has moved yet.
  if (!build_rows(*this, plans)) return RemountFallback::NestedList;

  // 4. Which rows show without their enter transition.
  for (ListPlan& plan : plans) {
    VirtualList& list = virtual_lists->at(plan.list_key);
    plan.quiet_flags.reserve(plan.window.second - plan.window.first);
    for (uint64_t r = plan.window.first; r < plan.window.second; ++r)
      plan.quiet_flags.push_back(list.mounts_quietly(r, generation));
    for (auto& [offset, row] : plan.new_rows) row.set_rare(&el::ElCold::quiet_mount, plan.quiet_flags[offset]);
  }

  // 5-6. Splice into a new list over the taken store.
  LayoutStore store = std::move(*layout);
  *layout = LayoutStore::with_capacity(0);
  // The last tree's size is the best estimate of this one's.
  store.begin_flatten(last_nodes.size());
  std::vector<types::Node> fresh = std::move(*node_buffer);
  node_buffer->clear();
  fresh.clear();
  fresh.reserve(std::max<size_t>(32, last_nodes.size()));
  // The memo cache lends its work lists, emptied, for the moved runs and the memos flattened.
  Splice splice{*this, store, fresh, {}, {}, std::exchange(memo->moved_spans, {}), std::exchange(memo->pending, {}), {}};
  splice.moved.clear();
  splice.pending.clear();
  splice.run(plans);

  // 7. Release the slots of rows that left, solve, and check the windows.
  store.finish_flatten();
  if (fresh.empty()) vorn::fatal("remount: the new node list is empty");
  solve(store, fresh.front().slot, fresh);
  if (measure_virtuals(*scroll_states, *virtual_lists, fresh, false)) {
    memo_reuse::restore_moved_nodes(last_nodes, fresh, splice.moved, {});
    index_nodes(*node_index, last_nodes);
    fresh.clear();
    *node_buffer = std::move(fresh);
    *layout = std::move(store);
    memo->moved_spans = std::move(splice.moved);
    memo->moved_spans.clear();
    memo->pending = std::move(splice.pending);
    memo->pending.clear();
    return RemountFallback::Rewindow;
  }
  // Apply re-maps the memo spans the moved runs carry and records those flattened here.
  Measured out = fast_measured(std::move(store), std::move(fresh), std::move(splice.moved));
  out.pending = std::move(splice.pending);
  return out;
}

}  // namespace vorn::runtime::commit
