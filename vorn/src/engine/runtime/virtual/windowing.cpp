// Windowing of virtual lists inside each measure iteration: before flattening, every list is
// brought in step with its rows and viewport, picks the rows to mount and is padded for the
// rest; after the solve, the measured row heights are stored and the pass is told whether a
// window no longer covers its viewport.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "base/src/quoted.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/virtual/offscreen_text.h"
#include "vorn/src/engine/runtime/virtual/remount.h"
#include "vorn/src/engine/runtime/virtual/virtual_inputs.h"

namespace vorn::runtime::commit {

namespace {

using el::virtual_list::VirtualList;
namespace kd = memo::key_diagnostics;
namespace vs = selectable::virtual_selection;

// Row keys may be written text; a warning quotes at most this many bytes of one.
constexpr size_t kQuotedKeyBytes = 32;

// The cut steps back from byte 32 to the start of a character. If a three-byte character begins at
// byte 31, byte 32 is a continuation byte, so 31 bytes are kept and the ellipsis is added on top.
std::string capped_key(std::string_view key) {
  if (key.size() <= kQuotedKeyBytes) return std::string(key);
  size_t end = kQuotedKeyBytes;
  while (end > 0 && (uint8_t(key[end]) & 0xC0) == 0x80) --end;  // never split a character
  return std::string(key.substr(0, end)) + "…";
}

// Duplicate keys found while windowing go where the pass's other duplicates go.
void report(Measurement& m, std::vector<kd::Duplicate> found) {
  if (found.empty()) return;
  if (m.duplicate_report && *m.duplicate_report) {
    for (auto& d : found) (*m.duplicate_report)->push_back(std::move(d.message));
  } else {
    kd::warn_once(found);
  }
}

// The padding is added to row offsets as a plain number, so a value in another unit cannot be
// used.
float points_padding(const layout_engine::Dim& d) {
  if (d.kind != layout_engine::DimKind::Points) vorn::fatal("virtual stack padding must be in points");
  return d.value;
}

// The node with `path` in a freshly placed list, by id.
std::optional<size_t> placed_index(const Measurement& m, const std::vector<types::Node>& nodes, std::string_view path) {
  auto id = m.node_ids->find(path);
  if (id == m.node_ids->end()) return std::nullopt;
  auto at = m.node_index->find(id->second);
  // The index may not match the given list, so an entry counts only if it lies in range and its
  // node has the same path.
  if (at == m.node_index->end() || at->second >= nodes.size() || nodes[at->second].path != path) return std::nullopt;
  return at->second;
}

}  // namespace

// Works from parent to child. A list replaces its children with the mounted rows before the loop
// descends, so lists nested in mounted rows are windowed in the same walk, and unmounted rows are
// not visited.
void Measurement::window_tree(el::El& el, std::string_view parent_path, size_t index, const ViewportContext& viewport_cx,
                              float bound, const el::tx::Tx& tx, bool mount_all, bool inert,
                              std::optional<std::string_view> scope_path) {
  if (!el.subtree_flag) return;
  const float child_bound = el::virtual_list::height_bound(bound, el.style);
  inert = inert || el.rare->inert;
  const std::string path = flatten::node_path(parent_path, el.key_, index);
  if (el.rare->virtual_stack) window_list(el, path, viewport_cx, tx, mount_all, inert, scope_path);

  // Taken after window_list, because that call changes both the children and the padding.
  const el::virtual_list::ChildBounds bounds =
      el::virtual_list::child_bounds(el.style, el.rare->scroll.has_value(), el.children_, child_bound);
  if (el.rare->select_group) scope_path = path;
  const ViewportContext inner{path, el.rare->scroll, child_bound};
  for (size_t i = 0; i < el.children_.size(); ++i) {
    el::El& child = el.children_[i];
    if (child.subtree_flag) window_tree(child, path, i, inner, bounds.of(child), tx, mount_all, inert, scope_path);
  }
}

// The steps depend on each other: the list first learns its viewport, padding and gap, then its
// keys, then the anchor correction is applied, and only then is a window chosen and turned into
// padding and children.
void Measurement::window_list(el::El& el, const std::string& path, const ViewportContext& viewport_cx,
                              const el::tx::Tx& tx, bool mount_all, bool inert,
                              std::optional<std::string_view> scope_path) {
  if (!el.rare->growth)
    vorn::fatal(fmt::format("`.virtualize(..)` at {} needs `.growth(GrowthSpec)` on the same element", vorn::quoted(path)));
  if (!viewport_cx.stick) vorn::fatal("virtual stack must be the direct child of a scroll viewport");

  // Where the viewport is scrolled to, and whether it holds at its end.
  types::ScrollState* state = nullptr;
  if (auto id = node_ids->find(viewport_cx.path); id != node_ids->end()) {
    if (auto s = scroll_states->find(id->second); s != scroll_states->end()) state = &s->second;
  }
  // A forced stick counts only where the viewport's setting allows it. Otherwise the saved scroll
  // state decides, and the setting itself serves for a viewport that has no state yet.
  const bool stick = (tx.force_stick && *viewport_cx.stick) || (state ? state->stuck : *viewport_cx.stick);
  float offset = state ? float(state->offset_y) : 0.0f;

  // The height is a guess until the viewport has been committed once: its finite bound, else the
  // height of the whole view. A committed height replaces either.
  float extent = std::isfinite(viewport_cx.bound) ? viewport_cx.bound : viewport[1];
  if (auto [found, v] = committed_node(viewport_cx.path); found) extent = last_nodes[v].layout_result[7];

  VirtualList& list = (*virtual_lists)[path];
  list.set_estimate(*el.rare->virtual_stack);
  list.viewport_path = std::string(viewport_cx.path);
  // On a rerun the list keeps the height that measure_virtuals stored from the solve, which is
  // newer than the committed one.
  if (!rerun) list.viewport = extent;

  layout_engine::Style scratch;
  const layout_engine::Style& style = el.style.read(scratch);
  list.top_padding = points_padding(style.padding.top);
  list.bottom_padding = points_padding(style.padding.bottom);
  list.set_gap(el::virtual_list::gap_y(el.style));
  // From here on the offset counts from the top of the list: scrolled to 300 with the list 80 down
  // gives 220. A list still below the scroll position gives a negative value, raised to 0 further
  // on.
  offset -= list.top;

  Rc<el::virtual_rows::RowSource> source = std::move(el.rare.deref_mut().rows);
  el.rare.deref_mut().rows.reset();
  if (source && !el.children_.empty())
    vorn::fatal(fmt::format("`.virtual_rows(..)` at {} builds its own rows; it takes no children", vorn::quoted(path)));
  list.has_source = bool(source);
  list.incremental = list.has_source;  // a source's rows join a few at a time
  offset = std::max(offset, 0.0f);

  const size_t count = source ? source->count() : el.children_.size();
  // Compared before the new revision is stored on the next line; the other way round the revision
  // would match itself and changed keys would go unread.
  const bool unchanged = keys_unchanged(el, list, source.get(), count);
  list.revision = el.rare->rows_revision;
  if (unchanged) {
    list.anchor = stick ? std::nullopt : list.first_visible(offset);
  } else {
    std::vector<std::string> keys = row_keys(el, path, source.get(), count);
    bool anchor_rows = false;
    // An equal count with no unknown key is treated as a reorder of the same rows.
    const bool any_new = keys.size() != list.size() ||
                         std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return !list.has(k); });
    if (any_new) {
      anchor_rows = !stick;
    } else if (tx.force_stick || tx.re_anchor[0] || tx.re_anchor[1] || reduce_motion) {
      // The same rows came back in another order: keep the first visible one still.
      anchor_rows = !stick;
    }
    list.anchor = list.set_keys(std::move(keys), generation, anchor_rows, offset);
  }

  // Rows above the viewport changed height or number: keep the visible rows where they were.
  const float delta = list.anchor_delta();
  offset += delta;
  // The saved offset counts from the viewport and the local one from the list, but both move by
  // the same amount: a delta of 20 turns 180 into 200 and 100 into 120. A stuck viewport's saved
  // offset is left alone.
  if (!stick && state) state->offset_y = std::max(state->offset_y + double(delta), 0.0);
  offset = std::max(offset, 0.0f);

  // The held keys are taken out of the list, may be lent to select, and are put back below.
  FxHashSet<std::string> mounted = std::move(list.held_keys);
  // The current window is held only on a first run with the same keys, no request to mount
  // everything and a window that still serves the offset. Anything else selects anew.
  if (!rerun && unchanged && !mount_all && !list.needs_window(stick, offset)) {
    list.hold(stick, offset);
  } else {
    const bool lend = !rerun && list.has_source && !tx.force_stick;
    list.select(stick, lend ? &mounted : nullptr, offset);
  }
  // Select first, so the anchor is taken at the offset the rows are shown at, then widen.
  if (mount_all) list.place(0, list.size());

  for (const std::string& key : mounted) {
    const std::optional<uint64_t> at = list.index_of(key);
    // Checked against the final window, after any widening. With a window of 10 to 20, a held key
    // at row 7 is noted and one at row 12 is not; a key that has left the list is skipped.
    if (at && (*at < list.window_start || *at >= list.window_end)) quiet_rows->insert(path + "/" + key);
  }
  list.held_keys = std::move(mounted);

  // Padding stands in for the unmounted rows, so the list keeps its full height. Own padding of 8
  // and 600 of space above give 608.
  el.style.set_pad_top(list.top_padding + list.space_above);
  el.style.set_pad_bottom(list.bottom_padding + list.space_below);
  populate_virtual_children(el, path, std::move(source), inert, scope_path);
}

// Decides whether the stored keys can stay. A source whose revision is set and equal to the stored
// one is not asked for its keys, so it must change the revision whenever its keys change.
bool Measurement::keys_unchanged(const el::El& el, VirtualList& list, const el::virtual_rows::RowSource* source,
                                 size_t count) const {
  if (count != list.size()) return false;
  const std::vector<std::string>& stored = list.keys();
  if (!source) {
    for (size_t i = 0; i < count; ++i)
      if (el.children_[i].key_ != stored[i]) return false;
    return true;
  }
  if (keys_settled || (el.rare->rows_revision && el.rare->rows_revision == list.revision)) return true;
  for (size_t i = 0; i < count; ++i)
    if (source->key(i) != stored[i]) return false;
  return true;
}

// Gathers the keys in row order and renames repeats, since the list finds rows by key.
std::vector<std::string> Measurement::row_keys(el::El& el, const std::string& path,
                                               const el::virtual_rows::RowSource* source, size_t count) {
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (source) {
      keys.push_back(source->key(i));
    } else {
      if (!el.children_[i].key_) vorn::fatal("virtual rows require stable keys");
      keys.emplace_back(*el.children_[i].key_);
    }
  }
  std::vector<kd::Duplicate> found;
  for (auto& [at, before] : kd::rename_duplicates(keys)) {
    found.push_back({before, fmt::format("duplicate virtual row key {} under {}; give rows unique keys",
                                         vorn::quoted(capped_key(before)), vorn::quoted(path))});
    // A child element takes the new name itself. A source cannot, which is why its rows are later
    // built with the key from the list instead of the source's own.
    if (!source) el.children_[at].key_ = keys[at];
  }
  report(*this, std::move(found));
  return keys;
}

// Leaves the element with just the rows of the chosen window, either built from the source or
// moved out of the given children. The window must be selected first.
void Measurement::populate_virtual_children(el::El& el, const std::string& path, Rc<el::virtual_rows::RowSource> source,
                                            bool inert, std::optional<std::string_view> scope_path) {
  auto found = virtual_lists->find(path);
  if (found == virtual_lists->end()) vorn::fatal(fmt::format("no virtual list state at {}", vorn::quoted(path)));
  VirtualList& list = found->second;
  // A selection group on the list itself takes precedence over the one inherited from an ancestor.
  list.scope_path = el.rare->select_group ? std::optional<std::string>(path)
                                    : scope_path ? std::optional<std::string>(*scope_path) : std::nullopt;
  list.inert = inert;

  if (source) {
    const states::States states = runtime->states();
    auto build = [&](uint64_t i) {
      return remount::build_indexed_row(*source, states, path, list.keys()[i], i, duplicate_report);
    };
    std::vector<bool> quiet;
    quiet.reserve(list.window_end - list.window_start);
    for (uint64_t i = list.window_start; i < list.window_end; ++i) quiet.push_back(list.mounts_quietly(i, generation));
    // The focused row outside the window is built but not mounted, so keys still reach its input.
    if (list.focus_key && focus_path && focus_path->size() > path.size() && focus_path->starts_with(path) &&
        (*focus_path)[path.size()] == '/') {
      // The slash test above keeps focus under "/a/list2" from being taken for focus under
      // "/a/list".
      const std::optional<uint64_t> at = list.index_of(*list.focus_key);
      if (at && (*at < list.window_start || *at >= list.window_end))
        measure::collect_virtual_inputs(build(*at), path, *at, inert, *input_specs);
    }
    std::vector<el::El> rows;
    rows.reserve(list.window_end - list.window_start);
    for (uint64_t i = list.window_start; i < list.window_end; ++i) {
      el::El row = build(i);
      // quiet counts from the window's start: with a window of 20 to 25, row 20 reads entry 0.
      row.set_rare(&el::ElCold::quiet_mount, quiet[i - list.window_start]);
      rows.push_back(std::move(row));
    }
    el.children_ = std::move(rows);
    // The list now owns the source that window_list took from the element.
    list.source = std::move(source);
    vs::recapture_pinned_rows(list, path, states);
    return;
  }

  list.source.reset();
  std::vector<el::El> kept;
  kept.reserve(list.window_end - list.window_start);
  // Rows given as children have no builder to ask again: the unmounted ones are kept for the
  // selection to read their text.
  auto& by_index = list.pinned_selection.rows_by_index;
  // emplace does not replace an existing entry, so a row left from an earlier pass would otherwise
  // hide the new one at its index.
  by_index.clear();
  for (uint64_t i = 0; i < el.children_.size(); ++i) {
    if (i < list.window_start || i >= list.window_end) {
      // Not mounted, but a focused input inside still takes keys.
      measure::collect_virtual_inputs(el.children_[i], path, i, inert, *input_specs);
      // Comes after the inputs are collected, because the move empties the child.
      by_index.emplace(size_t(i), Rc<el::El>::make(std::move(el.children_[i])));
      continue;
    }
    el::El& row = el.children_[i];
    row.set_rare(&el::ElCold::quiet_mount, list.mounts_quietly(i, generation));
    kept.push_back(std::move(row));
  }
  el.children_ = std::move(kept);
  vs::recapture_pinned_rows(list, path, runtime->states());
}

// Stores what the solve measured and returns true when at least one list needs another window. The
// loop does not stop at the first such list, since the others still need their heights stored.
bool Measurement::measure_virtuals(FxHashMap<NodeId, types::ScrollState>& states,
                                   FxHashMap<std::string, VirtualList>& lists, const std::vector<types::Node>& nodes,
                                   bool force_stick) {
  bool changed = false;
  for (auto& [path, list] : lists) {
    const std::optional<size_t> li = placed_index(*this, nodes, path);
    if (!li) continue;
    for (size_t j = *li + 1; j < nodes.size() && nodes[j].parent && *nodes[j].parent >= *li; ++j) {
      // The walk covers the list's whole subtree, but only direct children are rows.
      if (*nodes[j].parent != *li) continue;
      if (!nodes[j].key) vorn::fatal(fmt::format("row {} of the virtual list {} has no key", j, vorn::quoted(path)));
      list.set_height(*nodes[j].key, nodes[j].layout_result[7]);
    }
    const std::optional<size_t> vi = placed_index(*this, nodes, list.viewport_path);
    if (!vi) continue;
    const types::Node& view = nodes[*vi];
    list.viewport = view.layout_result[7];
    // The next window_list call subtracts this distance from the scroll offset.
    list.top = std::max(nodes[*li].layout_result[1] - view.layout_result[1], 0.0f);

    const std::optional<uint8_t> setting = view.cold->scroll;
    if (!setting) vorn::fatal(fmt::format("the viewport {} of a virtual list has no scroll setting", vorn::quoted(view.path)));
    auto state = states.find(view.id);
    bool stuck;
    float offset;
    if (force_stick && (*setting & 1)) {
      stuck = true;
      offset = state != states.end() ? float(state->second.offset_y) : 0.0f;
    } else if (state != states.end()) {
      stuck = state->second.stuck;
      // Estimated heights above the anchor may have been replaced by measured ones, so the saved
      // offset moves along and the visible rows stay put. This needs the heights stored above.
      if (!stuck) state->second.offset_y = std::max(state->second.offset_y + double(list.anchor_delta()), 0.0);
      offset = float(state->second.offset_y);
    } else {
      stuck = *setting & 1;
      offset = 0;
    }

    const float max = list.max_offset();
    // NaN compares false, so it would pass the tests below unnoticed.
    if (std::isnan(max)) vorn::fatal(fmt::format("the virtual list {} has no finite height", vorn::quoted(path)));
    const float end_y = list.row_end(list.window_end);
    bool again;
    if (stuck) {
      // At the end, the mounted rows must fill the viewport. With end_y 1000 and space_above 700
      // they cover 300, too little for a viewport of 400, so earlier rows are needed if there are
      // some.
      again = list.window_start > 0 && list.viewport > std::max(end_y - list.space_above, 0.0f);
    } else {
      const float o = std::min(std::max(offset - list.top, 0.0f), max);
      // Asks again when padding would show where rows exist. With space_above 200 and padding 10,
      // an offset of 150 lies above the first mounted row. With end_y 600, an offset of 250 and a
      // viewport of 400, the view ends at 650, past 610. The window bounds tests stop this once no
      // rows remain on that side.
      again = (list.window_start > 0 && list.space_above + list.top_padding > o) ||
              (list.window_end < list.size() && o + list.viewport > end_y + list.top_padding);
    }
    changed = changed || again;
  }
  return changed;
}

}  // namespace vorn::runtime::commit
