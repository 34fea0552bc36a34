/*
 * Keeps a text selection attached to its text while virtual rows mount, unmount and move. An end
 * is either a mounted node or a text captured from an unmounted row, and `resolve_end` turns the
 * held path or row record into one of them. `tree_order` ranks both kinds on one scale, which the
 * range tests and the hash of what lies between the ends build on. `prune_text_selection` rechecks
 * the held selection against the current tree and drops or refreshes it; `sync_selection_pins`
 * then makes each list pin just the rows that hold an end.
 */
#include "vorn/src/engine/runtime/virtual/selection.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/fatal.h"

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::selectable::virtual_selection {
namespace {

using types::Node;

// Path and content both enter the hash, so a text that moved to another path counts as a change
// even when its words are the same.
void write_node(FxState& h, const Node& n) {
  h.write_str(n.path);
  h.write_str(n.text ? std::string_view(n.text->content) : std::string_view());
}

// The list's own node must be live and the list not inert; a key with no list in the map is judged
// by its node alone.
bool list_allowed(const Runtime& rt, std::string_view key) {
  if (!live(rt, key)) return false;
  const auto list = rt.tree.virtual_lists.find(key);
  return list == rt.tree.virtual_lists.end() || !list->second.inert;
}

// List `a`, row `r3` and path `t` give `a/r3/t`. An empty path means the row node is itself the
// text, giving `a/r3`.
std::string full_path(const VirtualEnd& v) { return v.path.empty() ? v.list + "/" + v.row : v.list + "/" + v.row + "/" + v.path; }

// The list at position `p` of the runtime's list map, in the map's own order.
const std::pair<const std::string, el::virtual_list::VirtualList>* list_entry(const Runtime& rt, size_t p) {
  // Positions follow the map's iteration order, so an end that names a list this way holds only
  // until the map changes.
  if (p >= rt.tree.virtual_lists.size()) return nullptr;
  return &*std::next(rt.tree.virtual_lists.begin(), ptrdiff_t(p));
}

void write_pin(FxState& h, const OffscreenText& t) {
  h.write_str(t.path);
  h.write_str(pin_content(t));
}

bool in_window(const el::virtual_list::VirtualList& l, uint64_t r) { return r >= l.window_start && r < l.window_end; }

// The selectable texts of group `group` in the subtree of the mounted row node `row`.
uint64_t row_subtree_hash(const Runtime& rt, size_t row, std::string_view group) {
  // The walk stops at the first node outside the row, which relies on a subtree being one unbroken
  // run of nodes. Groups are compared by path, the form in which ends report theirs.
  FxState h;
  for (size_t j = row; j < rt.tree.nodes.size() && in_subtree(rt, j, row); ++j) {
    if (!is_selectable(rt.tree.nodes[j]) || !live_at(rt, j)) continue;
    const auto g = group_of(rt, j);
    if (g && rt.tree.nodes[*g].path == group) write_node(h, rt.tree.nodes[j]);
  }
  return h.finish();
}

std::string_view focus_text(const Held& held) { return held.focus ? std::string_view(held.focus->second) : std::string_view(); }

}  // namespace

// The nearest group above the node wins. The search starts at the parent, so a node that is a
// group itself is not its own group.
std::optional<size_t> group_of(const Runtime& rt, size_t i) {
  for (auto at = rt.tree.nodes[i].parent; at; at = rt.tree.nodes[*at].parent) {
    if (rt.tree.nodes[*at].select_group) return at;
  }
  return std::nullopt;
}

// Text in a nested group belongs to the inner group only, since `group_of` stops at the nearest
// one.
bool member(const Runtime& rt, size_t j, size_t group) {
  return is_selectable(rt.tree.nodes[j]) && group_of(rt, j) == group && live_at(rt, j);
}

// Climbs the parents from `j`; the root counts as part of its own subtree.
bool in_subtree(const Runtime& rt, size_t j, size_t root) {
  for (std::optional<size_t> at = j; at; at = rt.tree.nodes[*at].parent) {
    if (*at == root) return true;
  }
  return false;
}

// Inputs and secure text are refused even when their text is marked selectable.
bool is_selectable(const Node& n) { return !n.input && n.text && n.text->selectable && !n.text->secure; }

bool live_at(const Runtime& rt, size_t i) {
  if (rt.tree.nodes[i].inert || rt.subtree_exiting(i)) return false;
  return !rt.behind_modal(i);
}

// A node with the right path that is inert, exiting or behind a modal is passed over, so a live
// one later in the list can still answer.
std::optional<size_t> live(const Runtime& rt, std::string_view path) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (rt.tree.nodes[i].path == path && live_at(rt, i)) return i;
  }
  return std::nullopt;
}

std::string_view pin_content(const OffscreenText& t) {
  return t.spec ? std::string_view(t.spec->content) : std::string_view();
}

// The position and pin index must come from the current lists: a stale end is fatal here rather
// than read as some other text.
const OffscreenText& offscreen_text(const Runtime& rt, size_t list, size_t pin) {
  const auto* entry = list_entry(rt, list);
  if (!entry || pin >= entry->second.pinned_selection.pins.size())
    vorn::fatal(fmt::format("a selection end names pin {} of list {}, which no longer exists", pin, list));
  return entry->second.pinned_selection.pins[pin];
}

// Ordinary node n ranks as {2n, 0, 0}, and a text in a row of the list at node m as {2m + 1, row,
// place in the row}. With a list at node 4, the list node gives 8, its rows 2 and 70 give 9 with 2
// and 70 second, and node 5 outside it would give 10. Mounted and captured rows thus compare by
// row index.
TreeOrder tree_order(const Runtime& rt, EndAt end) {
  if (end.offscreen) {
    const OffscreenText& t = offscreen_text(rt, end.list, end.pin);
    const auto node = live(rt, t.list);
    uint64_t row = t.index;
    // The row is looked up by key again because rows may have shifted since the capture; the
    // captured index serves only when the key is gone.
    if (const auto l = rt.tree.virtual_lists.find(t.list); l != rt.tree.virtual_lists.end())
      row = l->second.index_of(t.row).value_or(t.index);
    return {node ? 2 * uint64_t(*node) + 1 : 1, row, t.ordinal};
  }
  const size_t n = end.node;
  if (!rt.tree.virtual_lists.empty()) {
    // `child` trails one step behind `at`, so when `at` reaches a list, `child` is the row node
    // and its key gives the row index.
    size_t child = n;
    for (auto at = rt.tree.nodes[n].parent; at; child = *at, at = rt.tree.nodes[*at].parent) {
      const auto list = rt.tree.virtual_lists.find(rt.tree.nodes[*at].path);
      if (list == rt.tree.virtual_lists.end()) continue;
      const auto& key = rt.tree.nodes[child].key;
      const auto row = key ? list->second.index_of(*key) : std::nullopt;
      return {2 * uint64_t(*at) + 1, row.value_or(0), n};
    }
  }
  return {2 * uint64_t(n), 0, 0};
}

// The view points into the node or the captured text, so copy it before anything changes the tree
// or the pins.
std::string_view end_path(const Runtime& rt, EndAt end) {
  return end.offscreen ? std::string_view(offscreen_text(rt, end.list, end.pin).path) : rt.tree.nodes[end.node].path;
}

std::string_view end_content(const Runtime& rt, EndAt end) {
  if (end.offscreen) return pin_content(offscreen_text(rt, end.list, end.pin));
  const Node& n = rt.tree.nodes[end.node];
  return n.text ? std::string_view(n.text->content) : std::string_view();
}

// A captured text carries its group's path with it, since it has no node whose parents could be
// climbed.
std::optional<std::string_view> end_group_path(const Runtime& rt, EndAt end) {
  if (end.offscreen) {
    const OffscreenText& t = offscreen_text(rt, end.list, end.pin);
    return t.group ? std::optional<std::string_view>(*t.group) : std::nullopt;
  }
  const auto g = group_of(rt, end.node);
  return g ? std::optional<std::string_view>(rt.tree.nodes[*g].path) : std::nullopt;
}

std::optional<EndAt> resolve_end(const Runtime& rt, std::string_view path, const std::optional<VirtualEnd>& virtual_end) {
  // An end in a list's row is found by its row key, wherever the row sits now: its live node
  // while the row is mounted, else the row's captured text.
  if (virtual_end && !rt.tree.virtual_lists.empty()) {
    // Counts every list passed, matching or not, because `EndAt::pinned` names a list by its place
    // in the map.
    size_t position = 0;
    for (const auto& [key, list] : rt.tree.virtual_lists) {
      if (key == virtual_end->list && list_allowed(rt, key)) {
        const auto r = list.index_of(virtual_end->row);
        // A row key the list no longer has ends this search, and the plain path lookup below gets
        // its turn.
        if (!r) break;
        // Inside the window only the live node will do: a captured text of the same row could be
        // out of date.
        if (in_window(list, *r)) {
          const auto n = live(rt, full_path(*virtual_end));
          if (n && is_selectable(rt.tree.nodes[*n])) return EndAt{*n};
          break;
        }
        const auto& pins = list.pinned_selection.pins;
        for (size_t i = 0; i < pins.size(); ++i)
          if (pins[i].row == virtual_end->row && pins[i].row_path == virtual_end->path) return EndAt::pinned(position, i);
        break;
      }
      ++position;
    }
  }
  // Without a usable row record the path decides: first a live node, then a captured text with
  // that path whose row still lies outside its list's window.
  const auto n = live(rt, path);
  if (n && is_selectable(rt.tree.nodes[*n])) return EndAt{*n};
  size_t position = 0;
  for (const auto& [key, list] : rt.tree.virtual_lists) {
    const auto& pins = list.pinned_selection.pins;
    if (!pins.empty() && list_allowed(rt, key)) {
      for (size_t i = 0; i < pins.size(); ++i) {
        if (pins[i].path != path) continue;
        const auto r = list.index_of(pins[i].row);
        if (r && !in_window(list, *r)) return EndAt::pinned(position, i);
      }
    }
    ++position;
  }
  return std::nullopt;
}

// Finds the anchor and accepts it only if its text still holds up to the furthest byte the
// selection uses. With an 11-byte text and the anchor at 6, that is 9 for a focus at 9 in the same
// text, 11 for a focus in a later text and 6 for one in an earlier text.
std::optional<EndAt> selection_holder_end(const Runtime& rt) {
  const Held& held = rt.selection.held;
  if (!held.anchor_path) return std::nullopt;
  const auto a = resolve_end(rt, *held.anchor_path, held.anchor_virtual);
  if (!a) return std::nullopt;
  size_t upto = std::max(held.anchor_index, held.focus_index);
  if (held.focus) {
    const auto f = resolve_end(rt, held.focus->first, held.focus_virtual);
    // A focus after the anchor selects the anchor's node to its end.
    upto = f && tree_order(rt, *f) > tree_order(rt, *a) ? held.anchor_text.size() : held.anchor_index;
  }
  // The unit the selection began with can reach past both indices, and its text has to hold as
  // well.
  upto = std::max(upto, held.unit_end);
  if (!kept(held.anchor_text, end_content(rt, *a), upto)) return std::nullopt;
  return a;
}

// The mirror of the anchor's check. A focus after the anchor uses its text up to `focus_index`,
// one before it uses the text from there to the end, so the full length is checked. With no
// separate focus the anchor serves as both ends.
std::optional<EndAt> focus_holder_end(const Runtime& rt, EndAt anchor) {
  const Held& held = rt.selection.held;
  if (!held.focus) return anchor;
  const auto f = resolve_end(rt, held.focus->first, held.focus_virtual);
  if (!f) return std::nullopt;
  const size_t upto = tree_order(rt, *f) > tree_order(rt, anchor) ? held.focus_index : held.focus->second.size();
  const auto fg = end_group_path(rt, *f), ag = end_group_path(rt, anchor);
  // The two ends must share a group: an end outside any group, or in another one, makes the focus
  // unresolvable.
  if (!fg || !ag || *fg != *ag) return std::nullopt;
  if (!kept(held.focus->second, end_content(rt, *f), upto)) return std::nullopt;
  return f;
}

// Searches for a held end that now lives under another path: a candidate must match in keyed path
// and in text up to `upto`.
std::optional<size_t> rebound(const Runtime& rt, std::string_view held_path, std::string_view held_text, size_t upto) {
  std::optional<size_t> found;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const Node& n = rt.tree.nodes[i];
    if (!is_selectable(n) || !live_at(rt, i) || !same_keyed_path(held_path, n.path)) continue;
    if (!kept(held_text, n.text->content, upto)) continue;
    if (found) return std::nullopt;  // two candidates: neither is the end
    found = i;
  }
  return found;
}

// Describes an end by list, row key and path inside the row, so it can be found again after its
// row unmounts. Empty for an end that is not in a virtual row.
std::optional<VirtualEnd> virtual_end_of(const Runtime& rt, EndAt end, size_t index) {
  if (end.offscreen) {
    const OffscreenText& t = offscreen_text(rt, end.list, end.pin);
    size_t row = t.index;
    if (const auto l = rt.tree.virtual_lists.find(t.list); l != rt.tree.virtual_lists.end())
      row = l->second.index_of(t.row).value_or(t.index);
    return VirtualEnd{t.list, t.row, t.row_path, row, index};
  }
  if (rt.tree.virtual_lists.empty()) return std::nullopt;
  const size_t n = end.node;
  size_t child = n;
  for (auto at = rt.tree.nodes[n].parent; at; child = *at, at = rt.tree.nodes[*at].parent) {
    const auto list = rt.tree.virtual_lists.find(rt.tree.nodes[*at].path);
    if (list == rt.tree.virtual_lists.end()) continue;
    const Node& row = rt.tree.nodes[child];
    // An unkeyed row could not be found again later, so it gets no record.
    if (!row.key) return std::nullopt;
    const auto r = list->second.index_of(*row.key);
    if (!r) return std::nullopt;
    std::string in_row;
    // When the text is the row node itself the inner path stays empty, as `full_path` expects.
    // Otherwise row `l/r1` and node `l/r1/body/t` give `body/t`, and the slash test keeps `l/r10`
    // from passing as part of `l/r1`.
    if (child != n) {
      const std::string& p = rt.tree.nodes[n].path;
      if (p.size() <= row.path.size() || !p.starts_with(row.path) || p[row.path.size()] != '/') return std::nullopt;
      in_row = p.substr(row.path.size() + 1);
    }
    return VirtualEnd{rt.tree.nodes[*at].path, *row.key, std::move(in_row), size_t(*r), index};
  }
  return std::nullopt;
}

// Names the list whose rows the selection crosses and the first and last row touched, both
// inclusive. The ends may come in either order.
std::optional<std::tuple<std::string, size_t, size_t>> is_cross_row_virtual(const Runtime& rt, EndAt a, EndAt b) {
  const bool in_order = tree_order(rt, a) <= tree_order(rt, b);
  const EndAt first = in_order ? a : b, last = in_order ? b : a;
  const auto vf = virtual_end_of(rt, first, 0), vl = virtual_end_of(rt, last, 0);
  // Neither end is in a row, but a whole list may lie between them. Ends at nodes 3 and 30 rank 6
  // and 60; a list at node 5 covers 10 and 11, so all its rows are crossed. The first such list in
  // map order is the one returned.
  if (!vf && !vl) {
    const TreeOrder kf = tree_order(rt, first), kl = tree_order(rt, last);
    for (const auto& [key, list] : rt.tree.virtual_lists) {
      if (list.size() == 0) continue;
      const auto n = live(rt, key);
      if (!n) continue;
      const uint64_t twice = 2 * uint64_t(*n);
      const bool before_last = kl[1] || kl[2] ? twice < kl[0] : twice + 1 < kl[0];
      if (kf[0] <= twice && before_last) return std::tuple{key, size_t(0), list.size() - 1};
    }
    return std::nullopt;
  }
  // With only the last end in a row, the selection enters the list from above and takes its rows
  // from 0; with only the first, it runs on to the list's last row.
  if (!vf) return std::tuple{vl->list, size_t(0), vl->row_index};
  if (!vl) {
    const auto list = rt.tree.virtual_lists.find(vf->list);
    if (list == rt.tree.virtual_lists.end() || list->second.size() == 0) return std::nullopt;
    return std::tuple{vf->list, vf->row_index, list->second.size() - 1};
  }
  // Ends in one row cross no row boundary, and ends in two different lists give no single range.
  if (vf->list != vl->list || vf->row_index == vl->row_index) return std::nullopt;
  return std::tuple{vf->list, std::min(vf->row_index, vl->row_index), std::max(vf->row_index, vl->row_index)};
}

std::optional<uint64_t> mounted_row_hash(const Runtime& rt, std::string_view list, std::string_view row,
                                         std::string_view group) {
  const auto m = live(rt, list);
  if (!m) return std::nullopt;
  std::optional<size_t> c;
  // Looks among the list node's direct children for the path `list/row`, comparing by parts so
  // that no string is built.
  for (size_t i = *m + 1; i < rt.tree.nodes.size() && !c; ++i) {
    const Node& n = rt.tree.nodes[i];
    if (n.parent == m && n.path.size() == list.size() + 1 + row.size() && n.path.starts_with(list) &&
        n.path[list.size()] == '/' && n.path.ends_with(row))
      c = i;
  }
  if (!c) return std::nullopt;
  return row_subtree_hash(rt, *c, group);
}

// Hashes what lies strictly between the ends, so a change there shows although both ends still
// match. The result is 0 when there is no group or both ends are the same.
uint64_t between_hash_ends(const Runtime& rt, EndAt a, EndAt b) {
  const auto group = end_group_path(rt, a);
  if (!group || a == b) return 0;
  const bool in_order = tree_order(rt, a) < tree_order(rt, b);
  const EndAt first = in_order ? a : b, last = in_order ? b : a;
  FxState h;
  const auto cross = is_cross_row_virtual(rt, first, last);
  if (!cross) {
    // Both ends are captured and no row is crossed, so they share one row; the texts between them
    // are found by ordinal among the list's captures.
    if (first.offscreen && last.offscreen && first.list == last.list) {
      const auto& pins = list_entry(rt, first.list)->second.pinned_selection.pins;
      const OffscreenText &tf = pins[first.pin], &tl = pins[last.pin];
      for (const OffscreenText& t : pins)
        if (t.row == tf.row && tf.ordinal < t.ordinal && t.ordinal < tl.ordinal && t.group == *group) write_pin(h, t);
      return h.finish();
    }
    if (first.offscreen || last.offscreen) return 0;
    const auto g = group_of(rt, first.node);
    if (!g) return 0;
    for (size_t j = first.node + 1; j < last.node; ++j) {
      if (member(rt, j, *g)) write_node(h, rt.tree.nodes[j]);
    }
    return h.finish();
  }
  const auto& [key, lo, hi] = *cross;
  const auto g = live(rt, *group), ln = live(rt, key);
  if (g && ln) {
    const TreeOrder kf = tree_order(rt, first), kl = tree_order(rt, last);
    for (size_t j = *g + 1; j < rt.tree.nodes.size(); ++j) {
      // Texts inside the crossed list are left out here because their presence depends on the
      // scroll position; they enter by row key below.
      if (in_subtree(rt, j, *ln) || !member(rt, j, *g)) continue;
      const TreeOrder kj = tree_order(rt, EndAt{j});
      if (kf < kj && kj < kl) write_node(h, rt.tree.nodes[j]);
    }
  }
  // Rows between the ends count by key, so scrolling them in and out changes nothing.
  if (const auto list = rt.tree.virtual_lists.find(key); list != rt.tree.virtual_lists.end() && hi < list->second.size()) {
    // The count includes both end rows, so rows 3 to 7 add 5. Keys say nothing of what the rows
    // contain; `between_matches` checks that for mounted rows.
    h.add(hi - lo + 1);
    h.add(list->second.keys_hash(lo, hi));
  }
  return h.finish();
}

// Checks the contents of the mounted rows strictly between the ends against the hashes held for
// them, recording a hash for each row met for the first time. With nothing mounted to compare, the
// answer is true.
bool between_matches(Runtime& rt, std::string_view list_key, size_t lo, size_t hi, std::string_view group) {
  const auto list = rt.tree.virtual_lists.find(list_key);
  if (list == rt.tree.virtual_lists.end()) return true;
  const auto& l = list->second;
  const auto m = live(rt, list_key);
  if (!m) return true;
  // One walk over the list's mounted row nodes (the first node of each row key), rather than a
  // search of the node list for every row: the rows between the ends are most of the window.
  const uint64_t from = std::max<uint64_t>(lo + 1, l.window_start);
  const uint64_t to = std::min<uint64_t>({hi, l.window_end, l.size()});
  if (from >= to) return true;
  std::vector<std::optional<size_t>> row_nodes(to - from);
  for (size_t i = *m + 1; i < rt.tree.nodes.size(); ++i) {
    const Node& n = rt.tree.nodes[i];
    if (n.parent != m || n.path.size() <= list_key.size() + 1 || !n.path.starts_with(list_key) ||
        n.path[list_key.size()] != '/')
      continue;
    const auto r = l.index_of(std::string_view(n.path).substr(list_key.size() + 1));
    if (r && *r >= from && *r < to && !row_nodes[*r - from]) row_nodes[*r - from] = i;
  }
  for (uint64_t r = from; r < to; ++r) {
    if (!row_nodes[r - from]) continue;
    const uint64_t h = row_subtree_hash(rt, *row_nodes[r - from], group);
    // An entry already present is not overwritten, so a row that changed while unmounted is
    // noticed when it scrolls back in. `clear_held` empties the record.
    const auto [at, fresh] = rt.selection.held.row_hashes.try_emplace(l.keys()[r], h);
    if (!fresh && at->second != h) return false;
  }
  return true;
}

// Selects from the start of `a` to the end of `b`. `a` must not come after `b`: a focus before its
// anchor would turn the range around and leave both end texts unselected.
void select_span_ends(Runtime& rt, EndAt a, EndAt b) {
  Held& h = rt.selection.held;
  std::string path(end_path(rt, a)), text(end_content(rt, a));
  const bool same = a == b;
  std::optional<std::pair<std::string, std::string>> focus;
  size_t focus_index = text.size();
  if (!same) {
    focus = std::pair{std::string(end_path(rt, b)), std::string(end_content(rt, b))};
    focus_index = focus->second.size();
  }
  h.anchor_virtual = virtual_end_of(rt, a, 0);
  h.focus_virtual = same ? std::nullopt : virtual_end_of(rt, b, focus_index);
  h.anchor_path = std::move(path);
  h.anchor_text = std::move(text);
  h.anchor_index = 0;
  h.focus_index = focus_index;
  h.unit_start = 0;
  // For a single text the starting unit is the whole text; across two texts it is empty, so it
  // adds nothing to what the anchor's check requires.
  h.unit_end = same ? focus_index : 0;
  h.unit = 0;
  h.focus = std::move(focus);
  h.selecting = false;
  rt.seal_between();
}

bool selection_spans_unmounted(const Runtime& rt) {
  const auto a = selection_holder_end(rt);
  const auto f = a ? focus_holder_end(rt, *a) : std::nullopt;
  if (!a || !f) return false;
  // A captured end is itself in an unmounted row, which settles the question.
  if (a->offscreen || f->offscreen) return true;
  if (a->node == f->node) return false;
  const TreeOrder lo = tree_order(rt, EndAt{std::min(a->node, f->node)});
  const TreeOrder hi = tree_order(rt, EndAt{std::max(a->node, f->node)});
  for (const auto& [key, list] : rt.tree.virtual_lists) {
    const uint64_t k = list.size(), s = list.window_start, e = list.window_end;
    // An empty list, or one whose window covers every row, hides nothing.
    if (k == 0 || (s == 0 && e >= k)) continue;
    const auto n = live(rt, key);
    if (!n) continue;
    const uint64_t twice = 2 * uint64_t(*n), q = twice + 1;
    // `before` asks whether hidden rows above the window are selected, `after` the same for those
    // below. Take a list at node 4 with 100 rows and window 20 to 40: from node 2 to row 25 only
    // `before` holds, and from row 25 to node 90 only `after` does.
    const bool before = s > 0 && (q > lo[0] || (q == lo[0] && lo[1] == 0)) && twice < hi[0];
    const bool after = e < k && (q > lo[0] || (q == lo[0] && lo[1] <= k - 1)) &&
                       (q == hi[0] ? k - 1 <= hi[1] : twice < hi[0]);
    if (before || after) return true;
  }
  return false;
}

// The texts and indices stay as they were: `selection_holder_end` stops at the missing
// `anchor_path` before it reads them.
void clear_held(Held& held) {
  held.anchor_path.reset();
  held.focus.reset();
  held.anchor_virtual.reset();
  held.focus_virtual.reset();
  held.row_hashes.clear();
  held.selecting = false;
}

// Brings the row records and each list's pinned rows in line with the held selection. Without one,
// every list gives up its pins, captured texts and copy hooks.
void sync_selection_pins(Runtime& rt) {
  Held& held = rt.selection.held;
  if (!held.anchor_path) {
    for (auto& [key, list] : rt.tree.virtual_lists) {
      list.pinned.clear();
      list.pinned_selection.pins.clear();
      list.pinned_selection.copy_hooks.clear();
    }
    return;
  }
  // While an end cannot be resolved its row record stays, so it can be found again by row key.
  if (const auto a = selection_holder_end(rt)) {
    held.anchor_virtual = virtual_end_of(rt, *a, held.anchor_index);
    const auto f = held.focus ? focus_holder_end(rt, *a) : std::nullopt;
    held.focus_virtual = f ? virtual_end_of(rt, *f, held.focus_index) : std::nullopt;
  }
  for (auto& [key, list] : rt.tree.virtual_lists) {
    // Rebuilt from nothing each time, so a list pins at most two rows, and a row holding both ends
    // is pinned once.
    list.pinned.clear();
    if (held.anchor_virtual && held.anchor_virtual->list == key) list.pinned.push_back(held.anchor_virtual->row);
    if (held.focus_virtual && held.focus_virtual->list == key &&
        std::find(list.pinned.begin(), list.pinned.end(), held.focus_virtual->row) == list.pinned.end())
      list.pinned.push_back(held.focus_virtual->row);
    // Texts of rows that no longer hold an end go (their copy hooks stay until the next capture).
    const auto held_row = [&](const OffscreenText& t) {
      return std::find(list.pinned.begin(), list.pinned.end(), t.row) != list.pinned.end();
    };
    std::erase_if(list.pinned_selection.pins, [&](const OffscreenText& t) { return !held_row(t); });
  }
}

// Rebinds ends whose path changed, checks both ends and what lies between them, then either drops
// the selection or refreshes its stored paths and texts.
void prune_text_selection(Runtime& rt) {
  Held& held = rt.selection.held;
  if (!held.anchor_path) return;
  bool refound = false;
  // The anchor's element remounted under another key path: the one node that can carry it.
  if (!selection_holder_end(rt) && !held.anchor_virtual) {
    const size_t upto = std::max({held.anchor_index, held.focus_index, held.unit_end});
    if (const auto n = rebound(rt, *held.anchor_path, held.anchor_text, upto)) {
      // Selections reported under the old path and its prefixes move to the node and its
      // ancestors, level by level.
      std::string_view old = *held.anchor_path;
      std::optional<size_t> at = *n;
      for (;;) {
        if (!at) break;
        if (const auto seen = rt.selection.heard.seen.find(old); seen != rt.selection.heard.seen.end()) {
          SharedSelection moved = std::move(seen->second);
          rt.selection.heard.seen.erase(seen);
          rt.selection.heard.seen.insert_or_assign(rt.tree.nodes[*at].path, std::move(moved));
        }
        const size_t cut = old.rfind('/');
        if (cut == std::string_view::npos) break;
        old = old.substr(0, cut);
        at = rt.tree.nodes[*at].parent;
      }
      held.anchor_path = rt.tree.nodes[*n].path;
      refound = true;
    }
  }
  // Comes after the anchor's turn because the focus can be checked only against an anchor that
  // resolves.
  if (const auto a = selection_holder_end(rt); a && held.focus && !held.focus_virtual && !focus_holder_end(rt, *a)) {
    if (const auto n = rebound(rt, held.focus->first, held.focus->second, held.focus_index)) {
      held.focus->first = rt.tree.nodes[*n].path;
      refound = true;
    }
  }
  const auto a = selection_holder_end(rt);
  const auto f = a ? focus_holder_end(rt, *a) : std::nullopt;
  // The hash covers paths, which a remount may have changed for the texts between as well. Without
  // a new one, the comparison below could drop a selection that was just found again.
  if (refound && a && f) held.between_hash = between_hash_ends(rt, *a, *f);

  // A selection within one text needs only its ends to resolve; with a separate focus, the hash
  // and then the contents of mounted rows in between must match too.
  bool keep = a && f;
  if (keep && held.focus) {
    keep = between_hash_ends(rt, *a, *f) == held.between_hash;
    const auto group = keep ? end_group_path(rt, *a) : std::nullopt;
    const auto cross = group ? is_cross_row_virtual(rt, *a, *f) : std::nullopt;
    if (cross && rt.tree.virtual_lists.contains(std::get<0>(*cross)))
      keep = between_matches(rt, std::get<0>(*cross), std::get<1>(*cross), std::get<2>(*cross), *group);
  }
  if (!keep) {
    clear_held(held);
    // Run after clearing, so that the lists release the rows pinned for the dropped selection.
    sync_selection_pins(rt);
    return;
  }
  // The ends are stored as they read now, so the next check compares against the current path and
  // text.
  if (end_path(rt, *a) != *held.anchor_path) held.anchor_path = std::string(end_path(rt, *a));
  if (end_content(rt, *a) != held.anchor_text) held.anchor_text = std::string(end_content(rt, *a));
  if (*f != *a && held.focus) {
    if (end_path(rt, *f) != held.focus->first) held.focus->first = std::string(end_path(rt, *f));
    if (end_content(rt, *f) != focus_text(held)) held.focus->second = std::string(end_content(rt, *f));
  }
  sync_selection_pins(rt);
}

}  // namespace vorn::runtime::selectable::virtual_selection
