#include "vorn/src/engine/runtime/virtual/selection_collect.h"

#include <algorithm>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/read.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/engine/runtime/virtual/offscreen_text.h"

namespace vorn::runtime::selectable::virtual_selection {

using text_selection::SelectedText;
using text_selection::TextSelection;

namespace {

// One collection's growing text and pieces.
struct Collected {
  TextSelection out;
  std::optional<size_t> previous_node;  // the last piece's node, when it came from a mounted node
  size_t rebuilt = 0;

  // No separator for the first piece, nor after text that already ends a line.
  std::optional<char> newline_or_none() const {
    if (!out.text.empty() && out.text.ends_with('\n')) return std::nullopt;
    return '\n';
  }
  // Adds a piece; true when the cap was reached (the collection then ends).
  bool push(SelectedText piece, std::optional<char> separator) {
    if (out.pieces.empty()) separator.reset();
    const bool cut = push_capped(out.text, piece.text, separator, kCopyCap);
    out.pieces.push_back(std::move(piece));
    out.truncated = out.truncated || cut;
    return cut;
  }
};

struct Bounds {
  TreeOrder first_key, last_key;
  EndAt first, last;
  size_t first_index = 0, last_index = 0;
};

// Node `n`'s piece when it lies between the ends; true when the cap was reached.
bool push_mounted(const Runtime& rt, Collected& c, const Bounds& b, size_t n, std::optional<size_t> scope) {
  const TreeOrder key = tree_order(rt, EndAt{n});
  if (key < b.first_key || b.last_key < key) return false;
  const size_t len = content_of(rt, n).size();
  const size_t start = !b.first.offscreen && b.first.node == n ? std::min(len, b.first_index) : 0;
  const size_t end = !b.last.offscreen && b.last.node == n ? std::min(len, b.last_index) : len;
  if (start >= end) return false;
  SelectedText piece = selected_piece(rt, n, start, end, scope.has_value(), scope.value_or(n));
  std::optional<char> separator = c.newline_or_none();
  if (c.previous_node && continues_line(corner_box(rt, *c.previous_node), corner_box(rt, n))) separator = '\t';
  const bool cut = c.push(std::move(piece), separator);
  c.previous_node = n;
  return cut;
}

// A captured text's piece when it lies between the ends; true when the cap was reached.
bool push_pin(Collected& c, const Bounds& b, const OffscreenText& t, const TreeOrder& key, bool first_of_row,
              std::optional<std::string_view> scope) {
  if (key < b.first_key || b.last_key < key) return false;
  const size_t len = pin_content(t).size();
  const size_t start = key == b.first_key ? std::min(len, b.first_index) : 0;
  const size_t end = key == b.last_key ? std::min(len, b.last_index) : len;
  if (start >= end) return false;
  const std::optional<char> separator = !first_of_row && t.tab_before ? std::optional<char>('\t') : c.newline_or_none();
  return c.push(offscreen_piece(t, start, end, scope), separator);
}

TextSelection single(SelectedText piece, bool backward) {
  TextSelection s;
  s.text = piece.text;
  s.pieces.push_back(std::move(piece));
  s.backward = backward;
  return s;
}

std::optional<TextSelection> finish(Collected& c, bool backward) {
  if (c.out.text.empty()) return std::nullopt;
  c.out.backward = backward;
  return std::move(c.out);
}

}  // namespace

bool push_capped(std::string& text, std::string_view piece, std::optional<char> separator, size_t cap) {
  if (separator) {
    if (text.size() + 1 > cap) return true;
    text += *separator;
  }
  if (text.size() + piece.size() <= cap) {
    text += piece;
    return false;
  }
  size_t k = cap > text.size() ? cap - text.size() : 0;
  k = floor_boundary(piece, k);
  text += piece.substr(0, k);
  return true;
}

std::optional<TextSelection> collect_virtual_selection(Runtime& rt, std::optional<size_t> scope) {
  const std::optional<EndAt> a = selection_holder_end(rt);
  const std::optional<EndAt> f = a ? focus_holder_end(rt, *a) : std::nullopt;
  if (!a || !f) return std::nullopt;
  const Held& held = rt.selection.held;
  const bool backward = rt.selection_backward();
  std::optional<std::string> scope_path;
  if (scope) scope_path = rt.tree.nodes[*scope].path;
  const size_t lo = std::min(held.anchor_index, held.focus_index), hi = std::max(held.anchor_index, held.focus_index);
  if (*a == *f) {
    if (a->offscreen) {
      const OffscreenText& t = offscreen_text(rt, a->list, a->pin);
      if (lo >= hi || hi > pin_content(t).size()) return std::nullopt;
      return single(offscreen_piece(t, lo, hi, scope_path), backward);
    }
    if (lo >= hi || !rt.tree.nodes[a->node].text || hi > content_of(rt, a->node).size()) return std::nullopt;
    return single(selected_piece(rt, a->node, lo, hi, scope.has_value(), scope.value_or(a->node)), backward);
  }
  Bounds b;
  const TreeOrder ka = tree_order(rt, *a), kf = tree_order(rt, *f);
  if (ka < kf) b = {ka, kf, *a, *f, held.anchor_index, held.focus_index};
  else b = {kf, ka, *f, *a, held.focus_index, held.anchor_index};
  const std::optional<std::string_view> group_view = end_group_path(rt, *a);
  if (!group_view) return std::nullopt;  // only a group's selection runs across rows
  const std::string group(*group_view);
  Collected c;

  // Both ends in one captured row: its texts alone.
  if (b.first.offscreen && b.last.offscreen && b.first.list == b.last.list) {
    const auto& pins = std::next(rt.tree.virtual_lists.begin(), ptrdiff_t(b.first.list))->second.pinned_selection.pins;
    if (pins[b.first.pin].row == pins[b.last.pin].row) {
      const std::string row = pins[b.first.pin].row;
      for (size_t i = 0; i < pins.size(); ++i) {
        const OffscreenText& t = pins[i];
        if (t.row != row || t.group != group) continue;
        if (push_pin(c, b, t, tree_order(rt, EndAt::pinned(b.first.list, i)), c.out.pieces.empty(), scope_path)) break;
      }
      return finish(c, backward);
    }
  }

  const std::optional<VirtualEnd> vf = virtual_end_of(rt, b.first, 0), vl = virtual_end_of(rt, b.last, 0);
  const std::optional<size_t> g = live(rt, group);
  if (!g) return std::nullopt;
  std::string list_key;
  if (vf) list_key = vf->list;
  else if (vl) list_key = vl->list;
  else {
    for (size_t j = *g; j < rt.tree.nodes.size() && in_subtree(rt, j, *g) && list_key.empty(); ++j)
      if (rt.tree.virtual_lists.contains(rt.tree.nodes[j].path)) list_key = rt.tree.nodes[j].path;
    if (list_key.empty()) return std::nullopt;
  }
  const std::optional<size_t> ln = live(rt, list_key);
  if (!ln || !rt.tree.virtual_lists.contains(list_key)) return std::nullopt;

  for (size_t j = *g + 1; j < *ln; ++j)
    if (in_subtree(rt, j, *g) && member(rt, j, *g) && push_mounted(rt, c, b, j, scope)) return finish(c, backward);

  size_t list_end = *ln;
  while (list_end + 1 < rt.tree.nodes.size() && in_subtree(rt, list_end + 1, *ln)) ++list_end;
  // A list without rows has nothing to add, but the text after it still counts.
  if (const size_t rows = rt.tree.virtual_lists.find(list_key)->second.size(); rows > 0) {
    const size_t start_row = vf && vf->list == list_key ? vf->row_index : 0;
    const size_t end_row = std::min(rows - 1, vl && vl->list == list_key ? vl->row_index : rows - 1);
    FxHashMap<std::string_view, size_t> row_roots;
    for (size_t j = *ln + 1; j <= list_end; ++j)
      if (rt.tree.nodes[j].parent == *ln) row_roots.emplace(rt.tree.nodes[j].path, j);
    const uint64_t slot = 2 * uint64_t(*ln) + 1;
    std::vector<OffscreenText> built;
    CopyHooks hooks;
    for (size_t r = start_row; r <= end_row; ++r) {
      const auto& list = rt.tree.virtual_lists.find(list_key)->second;
      const std::string& row_key = list.keys()[r];
      if (r >= list.window_start && r < list.window_end) {
        const auto root = row_roots.find(list_key + "/" + row_key);
        if (root == row_roots.end()) continue;
        for (size_t j = root->second; j < rt.tree.nodes.size() && in_subtree(rt, j, root->second); ++j)
          if (member(rt, j, *g) && push_mounted(rt, c, b, j, scope)) return finish(c, backward);
        continue;
      }
      c.previous_node.reset();
      const std::vector<OffscreenText>* taken = &list.pinned_selection.pins;
      const bool pinned = std::any_of(taken->begin(), taken->end(), [&](const OffscreenText& t) { return t.row == row_key; });
      if (!pinned) {
        if (c.rebuilt >= kRebuildCap || c.out.text.size() > kCopyCap - 1) {
          c.out.truncated = true;
          return finish(c, backward);
        }
        built.clear();
        hooks.clear();
        build_unmounted_row(rt, list_key, r, built, hooks);
        ++c.rebuilt;
        taken = &built;
      }
      bool first_of_row = true;
      for (const OffscreenText& t : *taken) {
        if ((pinned && t.row != row_key) || t.group != group) continue;
        if (push_pin(c, b, t, TreeOrder{slot, r, t.ordinal}, first_of_row, scope_path)) return finish(c, backward);
        first_of_row = false;
      }
    }
  }
  for (size_t j = list_end + 1; j < rt.tree.nodes.size() && in_subtree(rt, j, *g); ++j)
    if (member(rt, j, *g) && push_mounted(rt, c, b, j, scope)) break;
  return finish(c, backward);
}

namespace {

// A text that counts for group `group` (any text without one).
bool qualifies(const Runtime& rt, size_t j, const std::optional<std::string>& group) {
  if (!is_selectable(rt.tree.nodes[j]) || !live_at(rt, j)) return false;
  if (!group) return true;
  const auto g = group_of(rt, j);
  return g && rt.tree.nodes[*g].path == *group;
}

bool in_row(std::string_view path, std::string_view row_path) {
  return path.starts_with(row_path) && (path.size() == row_path.size() || path[row_path.size()] == '/');
}

// Searches the list's rows in `order` for the first qualifying text; an unmounted row is built
// and, when it holds the text, pinned. None after `kRebuildCap` rows built without a hit.
struct RowSearch {
  Runtime& rt;
  std::string list_key;
  size_t list_node = 0, list_end = 0;
  const std::optional<std::string>& group;

  // (found, gave up): an end for row `r`, searched from its front or back.
  std::optional<EndAt> row(size_t r, bool from_back, size_t& rebuilt, bool& capped) {
    const auto& list = rt.tree.virtual_lists.find(list_key)->second;
    const std::string row_path = list_key + "/" + list.keys()[r];
    if (r >= list.window_start && r < list.window_end) {
      std::optional<size_t> hit;
      for (size_t j = list_node + 1; j <= list_end; ++j) {
        if (!in_row(rt.tree.nodes[j].path, row_path) || !qualifies(rt, j, group)) continue;
        hit = j;
        if (!from_back) break;
      }
      return hit ? std::optional<EndAt>(EndAt{*hit}) : std::nullopt;
    }
    if (rebuilt >= kRebuildCap) {
      capped = true;
      return std::nullopt;
    }
    ++rebuilt;
    std::vector<OffscreenText> pins;
    CopyHooks hooks;
    build_unmounted_row(rt, list_key, r, pins, hooks);
    const OffscreenText* hit = nullptr;
    for (const OffscreenText& t : pins) {
      if (group && t.group != *group) continue;
      hit = &t;
      if (!from_back) break;
    }
    if (!hit) return std::nullopt;
    const std::string path = hit->path;
    pin_offscreen_row(rt, list_key, r);
    const std::optional<EndAt> end = resolve_end(rt, path, std::nullopt);
    if (!end) capped = true;  // the pinned text does not resolve: give up
    return end;
  }
};

}  // namespace

std::optional<std::pair<EndAt, EndAt>> virtual_span_under(Runtime& rt, size_t k) {
  if (rt.tree.virtual_lists.empty()) return std::nullopt;
  std::string list_key;
  for (size_t j = k; j < rt.tree.nodes.size() && in_subtree(rt, j, k) && list_key.empty(); ++j)
    if (const auto l = rt.tree.virtual_lists.find(rt.tree.nodes[j].path); l != rt.tree.virtual_lists.end() && l->second.size() > 0)
      list_key = l->first;
  if (list_key.empty()) return std::nullopt;
  const std::optional<size_t> n = live(rt, list_key);
  if (!n) return std::nullopt;
  std::optional<std::string> group;
  if (rt.tree.nodes[k].select_group) group = rt.tree.nodes[k].path;
  else if (const auto g = group_of(rt, k)) group = rt.tree.nodes[*g].path;
  size_t list_end = *n;
  while (list_end + 1 < rt.tree.nodes.size() && in_subtree(rt, list_end + 1, *n)) ++list_end;
  const size_t rows = rt.tree.virtual_lists.find(list_key)->second.size();

  std::optional<EndAt> first;
  for (size_t j = k; j < *n && !first; ++j)
    if (qualifies(rt, j, group)) first = EndAt{j};
  size_t rebuilt = 0;
  bool capped = false;
  RowSearch search{rt, list_key, *n, list_end, group};
  for (size_t r = 0; r < rows && !first && !capped; ++r) first = search.row(r, false, rebuilt, capped);
  if (!first) return std::nullopt;
  // Pinning may have moved pins: keep the first end by path.
  const std::string first_path(end_path(rt, *first));
  if (!group) {
    const auto g = end_group_path(rt, *first);
    if (!g) {
      const auto again = resolve_end(rt, first_path, std::nullopt);
      return again ? std::optional(std::pair{*again, *again}) : std::nullopt;
    }
    group = std::string(*g);
  }
  std::optional<EndAt> last;
  for (size_t j = rt.tree.nodes.size(); j-- > list_end + 1 && !last;)
    if (in_subtree(rt, j, k) && qualifies(rt, j, group)) last = EndAt{j};
  rebuilt = 0;
  for (size_t r = rows; r-- > 0 && !last && !capped;) last = search.row(r, true, rebuilt, capped);
  if (capped) return std::nullopt;
  const std::string last_path = last ? std::string(end_path(rt, *last)) : first_path;
  const auto a = resolve_end(rt, first_path, std::nullopt), b = resolve_end(rt, last_path, std::nullopt);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

namespace {

// Row key `k` occurs in request key `key`: equal, a leading segment, or any one segment.
bool names_row(std::string_view key, std::string_view k) {
  if (key == k || (key.size() > k.size() && key.starts_with(k) && key[k.size()] == '/')) return true;
  size_t at = 0;
  while (at <= key.size()) {
    const size_t cut = std::min(key.find('/', at), key.size());
    if (key.substr(at, cut - at) == k) return true;
    at = cut + 1;
  }
  return false;
}

bool answers(std::string_view key, const OffscreenText& t) {
  if (t.path == key) return true;
  return flight::selects(key, t.path, t.key ? std::optional<std::string_view>(*t.key) : std::nullopt);
}

}  // namespace

void select_unmounted_request(Runtime& rt, const el::tx::SelectRequest& request) {
  if (request.kind == el::tx::SelectRequest::Kind::Clear || !request.key) return;
  const std::string& key = *request.key;
  std::vector<std::string> lists;
  for (const auto& [k, list] : rt.tree.virtual_lists)
    if (live(rt, k) && !list.inert) lists.push_back(k);
  for (const std::string& list_key : lists) {
    const auto found = rt.tree.virtual_lists.find(list_key);
    if (found == rt.tree.virtual_lists.end()) continue;
    const auto& list = found->second;
    const auto outside = [&](size_t r) { return r < list.window_start || r >= list.window_end; };
    std::vector<size_t> candidates;
    for (size_t r = 0; r < list.size(); ++r)
      if (outside(r) && names_row(key, list.keys()[r])) candidates.push_back(r);
    if (candidates.empty())
      for (size_t r = 0; r < list.size() && candidates.size() < kRebuildCap; ++r)
        if (outside(r)) candidates.push_back(r);
    for (const size_t r : candidates) {
      std::vector<OffscreenText> pins;
      CopyHooks hooks;
      build_unmounted_row(rt, list_key, r, pins, hooks);
      if (request.kind == el::tx::SelectRequest::Kind::Range) {
        const auto t = std::find_if(pins.begin(), pins.end(), [&](const OffscreenText& p) { return answers(key, p); });
        if (t == pins.end()) continue;
        const std::string text(pin_content(*t)), path = t->path;
        const size_t a = floor_boundary(text, request.range.first);
        const size_t b = floor_boundary(text, std::max(request.range.first, request.range.second));
        pin_offscreen_row(rt, list_key, r);
        const std::optional<EndAt> end = resolve_end(rt, path, std::nullopt);
        if (!end) return;
        Held& h = rt.selection.held;
        h.anchor_virtual = virtual_end_of(rt, *end, a);
        h.anchor_path = path;
        h.anchor_text = text;
        h.anchor_index = h.unit_start = a;
        h.focus_index = h.unit_end = b;
        h.unit = kCaretUnit;
        h.focus.reset();
        h.focus_virtual.reset();
        h.selecting = false;
        rt.seal_between();
        return;
      }
      const std::string row_path = list_key + "/" + list.keys()[r];
      const bool whole_row = key == row_path || flight::selects(key, row_path, list.keys()[r]);
      std::vector<const OffscreenText*> pieces;
      for (const OffscreenText& p : pins)
        if (whole_row || answers(key, p)) pieces.push_back(&p);
      if (pieces.empty()) continue;
      const OffscreenText* first = pieces.front();
      const OffscreenText* last = first;
      if (first->group)
        for (const OffscreenText* p : pieces)
          if (p->group == first->group) last = p;
      const std::string first_path = first->path, last_path = last->path;
      pin_offscreen_row(rt, list_key, r);
      const auto a = resolve_end(rt, first_path, std::nullopt), b = resolve_end(rt, last_path, std::nullopt);
      if (a && b) select_span_ends(rt, *a, *b);
      return;
    }
  }
}

}  // namespace vorn::runtime::selectable::virtual_selection
