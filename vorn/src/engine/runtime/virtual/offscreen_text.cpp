/*
 * Captures selectable text from virtual-list rows that are not mounted, and cuts selected pieces
 * out of those captures. Pinning and recapturing both go through `capture`, which builds the row
 * or falls back to its kept element, then walks it depth first and appends to the caller's
 * vectors. A list's `pinned` keys say which rows to hold, while its `pinned_selection` stores what
 * they yielded. Building a row runs application code, so pinning gathers into local vectors and
 * looks the list up again before storing anything.
 */
#include "vorn/src/engine/runtime/virtual/offscreen_text.h"

#include "sys/layout_engine/style.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/units.h"

namespace vorn::runtime::selectable::virtual_selection {
namespace {

// The vectors belong to the caller and may already hold other rows' texts, whereas `ordinal`
// starts at 0 for each row.
struct RowWalk {
  std::string_view list, row_key;
  size_t index = 0;
  size_t ordinal = 0;
  std::vector<OffscreenText>& pins;
  CopyHooks& hooks;
};

// Children laid out side by side: a flex row, either way round.
bool side_by_side(const el::El& e) {
  if (e.style.display_code() != vorn_layout::style::kDisplayFlex) return false;
  layout_engine::Style scratch;
  const auto direction = e.style.read(scratch).flex_direction;
  return direction == layout_engine::FlexDirection::Row || direction == layout_engine::FlexDirection::RowReverse;
}

// `path` starts at the list and `row_path` inside the row, where it is empty for the row element
// itself. `group` is passed by value, so a group set by one element reaches its descendants but
// not its siblings.
void walk_row_el(RowWalk& w, const el::El& e, const std::string& path, const std::string& row_path,
                 std::optional<std::string> group, bool inherited_off) {
  const bool off = e.rare->inert || inherited_off;
  if (e.rare->select_group) group = path;
  if (!off && e.handlers.present() && e.handlers->copy_hook) w.hooks.emplace_back(path, e.handlers->copy_hook);
  bool produced = false;
  if (!off && !e.rare->input && e.text && e.text->selectable && !e.text->secure) {
    // The text is copied first, so that applying its case leaves the element's own specification
    // alone. `offscreen_piece` later slices this copy.
    auto spec = Rc<el::text_spec::TextSpec>::make(*e.text);
    spec->apply_case();
    w.pins.push_back(OffscreenText{std::move(spec), std::string(w.list), std::string(w.row_key), row_path, path,
                                   e.key_.to_optional_string(), group, w.index, w.ordinal++, false});
    produced = true;
  }
  const bool across = side_by_side(e);
  for (const auto& [i, child] : e.all_children()) {
    // The size before the child's walk is also the index of the first text the child adds; an
    // unchanged size means it added none.
    const size_t before = w.pins.size();
    walk_row_el(w, child, flatten::node_path(path, child.key_, i), flatten::node_path(row_path, child.key_, i), group,
                off);
    if (w.pins.size() == before) continue;
    // Only a child's first text is marked, and only when this element already produced text. In a
    // flex row whose children yield one and two texts, starting from empty `pins`, the second
    // child has `before` = 1, so `pins[1]` gets the tab and `pins[2]` is left to that child's own
    // direction.
    if (produced) w.pins[before].tab_before = across;
    produced = true;
  }
}

// Row `index` of `list` as an element: built by the row builder outside any memo scope, keyed by
// its row key whatever the builder gave, inner duplicate keys repaired without a warning.
std::optional<el::El> row_element(const el::virtual_list::VirtualList& list, std::string_view key, size_t index,
                                  const states::States& states) {
  if (list.source) {
    el::El row = list.source->build_row(states, index);
    row.key_ = list.keys()[index];
    if (!memo::key_diagnostics::clean(row))
      memo::key_diagnostics::repair_at(row, std::string(key) + "/" + list.keys()[index]);
    return row;
  }
  // Without a builder the caller turns to the element kept under the row's index.
  return std::nullopt;
}

void capture(const el::virtual_list::VirtualList& list, std::string_view key, size_t index,
             const states::States& states, std::vector<OffscreenText>& pins, CopyHooks& hooks) {
  const std::string& row_key = list.keys()[index];
  if (std::optional<el::El> row = row_element(list, key, index, states)) {
    collect_virtual_row_selection(*row, key, row_key, index, list.scope_path, list.inert, pins, hooks);
  } else if (const auto kept = list.pinned_selection.rows_by_index.find(index);
             kept != list.pinned_selection.rows_by_index.end()) {
    collect_virtual_row_selection(*kept->second, key, row_key, index, list.scope_path, list.inert, pins, hooks);
  }
}

}  // namespace

void collect_virtual_row_selection(const el::El& row, std::string_view list, std::string_view row_key, size_t index,
                                   const std::optional<std::string>& group, bool inert,
                                   std::vector<OffscreenText>& pins, CopyHooks& hooks) {
  RowWalk w{list, row_key, index, 0, pins, hooks};
  std::string path(list);
  path += '/';
  path += row_key;
  walk_row_el(w, row, path, std::string(), group, inert);
}

text_selection::SelectedText offscreen_piece(const OffscreenText& t, size_t start, size_t end,
                                             std::optional<std::string_view> scope) {
  text_selection::SelectedText piece;
  piece.path = t.path;
  if (scope) {
    // The slash test stops scope `a/b` from matching `a/bc`. With scope `a/b`, path `a/b/c`
    // becomes `c`, the scope itself becomes empty, and a path outside it stays complete.
    if (t.path == *scope) piece.path.clear();
    else if (t.path.size() > scope->size() && t.path.starts_with(*scope) && t.path[scope->size()] == '/')
      piece.path = t.path.substr(scope->size() + 1);
  }
  const el::text_spec::TextSpec& spec = *t.spec;
  piece.text = spec.copy_slice(uint32_t(start), uint32_t(end)).value_or("");
  piece.key = t.key;
  piece.start = start;
  piece.end = end;
  piece.len = spec.content.size();
  std::vector<std::pair<uint32_t, uint32_t>> skip;
  for (const auto& r : spec.rare->no_copy) skip.push_back({r.start, r.end});
  // Uncopyable ranges at the ends do not prevent a piece from being whole: if trimming a text of
  // length 10 leaves 2 to 10, selecting [2, 10) is enough.
  const auto [c0, c1] = skip.empty() ? std::pair<size_t, size_t>{0, piece.len} : trim_uncopied(skip, 0, piece.len);
  piece.whole = piece.len > 0 && start < end && start <= c0 && end >= c1;
  return piece;
}

void build_unmounted_row(Runtime& rt, std::string_view list, size_t index, std::vector<OffscreenText>& pins,
                         CopyHooks& hooks) {
  const auto found = rt.tree.virtual_lists.find(list);
  if (found == rt.tree.virtual_lists.end() || index >= found->second.size()) return;
  capture(found->second, found->first, index, rt.states(), pins, hooks);
}

void pin_offscreen_row(Runtime& rt, std::string_view list, size_t index) {
  auto found = rt.tree.virtual_lists.find(list);
  if (found == rt.tree.virtual_lists.end()) return;
  const el::virtual_list::VirtualList& l = found->second;
  if ((index >= l.window_start && index < l.window_end) || index >= l.size()) return;
  // Copied, because the builder may change the list before the key is used again below.
  const std::string row_key = l.keys()[index];
  std::vector<OffscreenText> pins;
  CopyHooks hooks;
  const auto& held = l.pinned_selection.pins;
  if (std::none_of(held.begin(), held.end(), [&](const OffscreenText& t) { return t.row == row_key; }))
    build_unmounted_row(rt, list, index, pins, hooks);
  // The builder is application code: look the list up again rather than trust the reference.
  found = rt.tree.virtual_lists.find(list);
  if (found == rt.tree.virtual_lists.end()) return;
  el::virtual_list::VirtualList& after = found->second;
  // The key is recorded once, even when the row yielded no text, so that a later recapture tries
  // it again.
  if (std::find(after.pinned.begin(), after.pinned.end(), row_key) == after.pinned.end()) after.pinned.push_back(row_key);
  auto& kept = after.pinned_selection;
  std::move(pins.begin(), pins.end(), std::back_inserter(kept.pins));
  std::move(hooks.begin(), hooks.end(), std::back_inserter(kept.copy_hooks));
}

void recapture_pinned_rows(el::virtual_list::VirtualList& list, std::string_view key, const states::States& states) {
  // Only the captures are cleared; `rows_by_index` stays, since `capture` may need it for a list
  // without a builder.
  PinnedSelection& kept = list.pinned_selection;
  kept.pins.clear();
  kept.copy_hooks.clear();
  for (const std::string& row : list.pinned) {
    const std::optional<uint64_t> at = list.index_of(row);
    // Rows that are mounted or gone from the list are skipped but remain in `pinned`, so one that
    // scrolls out of the window is captured by a later call.
    if (!at || (*at >= list.window_start && *at < list.window_end)) continue;
    capture(list, key, *at, states, kept.pins, kept.copy_hooks);
  }
}

}  // namespace vorn::runtime::selectable::virtual_selection
