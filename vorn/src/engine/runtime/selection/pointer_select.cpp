// The pointer's side of text selection: a press starts, extends or picks by word or line; a drag
// moves the focus (through the group rule between texts of one group); the release ends it; a
// secondary release picks the word under the pointer for the selection menu.
#include <cmath>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/read.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/engine/runtime/virtual/selection.h"

namespace vorn::runtime {

namespace vs = selectable::virtual_selection;

namespace {

// A press on `p` or inside it leaves the selection alone.
bool keeps_selection(const Runtime& rt, size_t p) {
  // The walk stops with false at an inert node or one behind a modal before that node's own flag
  // is read, so a keeper further up is not reached either.
  for (std::optional<size_t> at = p; at; at = rt.tree.nodes[*at].parent) {
    const types::Node& n = rt.tree.nodes[*at];
    if (n.inert || rt.behind_modal(*at)) return false;
    if (n.focus && n.focus->keeps_selection) return true;
  }
  return false;
}

}  // namespace

// A press on text either moves the focus or sets a new anchor, and one on a link or off selectable
// text clears what is held. select_move and select_release work from the fields stored here.
void Runtime::select_press(std::optional<size_t> primary, Point p) {
  if (primary && keeps_selection(*this, *primary)) return;
  selectable::Held& h = selection.held;
  const std::optional<size_t> top = top_target(p);
  const std::optional<uint32_t> index =
      top && vs::is_selectable(tree.nodes[*top]) && !link_at(*top, p) ? text_index_at(*top, p) : std::nullopt;
  if (!index) {
    vs::clear_held(h);
    vs::sync_selection_pins(*this);
    h.press_path.reset();
    return;
  }
  const size_t t = *top;
  const types::Node& n = tree.nodes[t];
  const double now = clock_reading();
  // Time and distance are measured from the previous press, not the first of the series. More than
  // 4 units of movement on either axis starts a new count.
  const bool again = h.press_path == n.path && now - h.press_time <= window.double_click_interval &&
                     std::fabs(p[0] - h.press_x) <= 4 && std::fabs(p[1] - h.press_y) <= 4;
  // The count stops at 3, so a fourth quick press picks the line again.
  const uint8_t count = again ? uint8_t(std::min(h.press_count + 1, 3)) : 1;
  h.press_path = n.path;
  h.press_time = now;
  h.press_x = p[0];
  h.press_y = p[1];
  h.press_count = count;

  const std::optional<vs::EndAt> a = vs::selection_holder_end(*this);
  const auto same_group = [&] {
    const auto ga = vs::end_group_path(*this, *a), gt = vs::end_group_path(*this, {t});
    return ga && gt && *ga == *gt;
  };
  // Only a single press extends: a double press with shift held picks its word afresh.
  if (a && count == 1 && h.shift && (*a == vs::EndAt{t} || same_group())) {
    // Shift extends from the anchor, by characters.
    h.unit = selectable::kCaretUnit;
    // Both unit bounds collapse onto the anchor, so a following drag grows from that character and
    // not from a word picked earlier.
    h.unit_start = h.unit_end = h.anchor_index;
    h.focus_index = *index;
    if (*a == vs::EndAt{t}) h.focus.reset();
    else h.focus = std::pair{n.path, std::string(selectable::content_of(*this, t))};
    h.focus_virtual.reset();
  } else {
    h.unit = count == 1 ? selectable::kCaretUnit : count == 2 ? selectable::kWordUnit : selectable::kLineUnit;
    // The unit is stored apart from the ends so that a drag can keep it selected. A double press
    // at 6 in a word spanning 4 to 9 sets the anchor to 4 and the focus to 9.
    const auto [us, ue] = unit_in(t, *index, h.unit);
    h.unit_start = h.anchor_index = us;
    h.unit_end = h.focus_index = ue;
    h.anchor_path = n.path;
    h.anchor_text = std::string(selectable::content_of(*this, t));
    h.focus.reset();
    h.anchor_virtual.reset();
    h.focus_virtual.reset();
  }
  h.selecting = true;
  seal_between();
}

void Runtime::select_move(Point p) {
  selectable::Held& h = selection.held;
  const std::optional<vs::EndAt> a = vs::selection_holder_end(*this);
  if (!a) {
    vs::clear_held(h);
    vs::sync_selection_pins(*this);
    return;
  }
  std::optional<std::pair<size_t, size_t>> at;
  const auto group = vs::end_group_path(*this, *a);
  // An anchor in a row scrolled out of its list sides with the list for the gaps between rows.
  const std::optional<size_t> anchor_node =
      a->offscreen ? vs::live(*this, vs::offscreen_text(*this, a->list, a->pin).list) : std::optional(a->node);
  if (!anchor_node) return;
  // With a live group the point may land in another of its texts; without one the drag stays in
  // the anchor's own text.
  if (const auto g = group ? vs::live(*this, *group) : std::nullopt) {
    at = selectable::group_point(*this, *g, p, *anchor_node);
  } else if (const auto i = a->offscreen ? std::nullopt : text_index_at(a->node, p)) {
    at = std::pair{a->node, size_t(*i)};
  }
  if (!at) return;
  const auto [node, index] = *at;
  const auto [us, ue] = unit_in(node, uint32_t(index), h.unit);
  if (vs::EndAt{node} != *a) {
    // The anchor takes the far side of its unit, so the unit stays selected in both directions.
    // With an anchor word at 4 to 9 and the pointer on a word at 10 to 15 of another text, a later
    // text gives anchor 4 and focus 15, an earlier one anchor 9 and focus 10.
    const bool after = vs::tree_order(*this, *a) < vs::tree_order(*this, {node});
    const auto [ai, fi] = after ? std::pair<size_t, size_t>{h.unit_start, ue} : std::pair<size_t, size_t>{h.unit_end, us};
    if (!h.focus || h.focus->first != tree.nodes[node].path) {
      h.anchor_index = ai;
      h.focus_index = fi;
      h.focus = std::pair{tree.nodes[node].path, std::string(selectable::content_of(*this, node))};
      h.focus_virtual.reset();
      seal_between();
    } else if (h.anchor_index != ai || h.focus_index != fi) {
      h.anchor_index = ai;
      h.focus_index = fi;
      vs::sync_selection_pins(*this);
    }
    return;
  }
  const auto [ai, fi] = selectable::extend(h.unit_start, h.unit_end, us, ue);
  if (!h.focus && h.anchor_index == ai && h.focus_index == fi) return;
  // Read before the reset below: coming back from another text changes what lies between the ends
  // and needs a new seal, while a move inside the anchor's text needs only the pins synced.
  const bool had_focus = h.focus.has_value();
  h.anchor_index = ai;
  h.focus_index = fi;
  h.focus.reset();
  h.focus_virtual.reset();
  if (had_focus) seal_between();
  else vs::sync_selection_pins(*this);
}

bool Runtime::select_release() {
  selectable::Held& h = selection.held;
  bool made = false;
  if (h.selecting && pointer.press_moved) {
    made = !selection_ranges().empty();
    // selection_ranges lists mounted texts only, so a selection inside an unmounted row comes back
    // empty and the held ends decide instead.
    if (!made) {
      const auto a = vs::selection_holder_end(*this);
      const auto f = a ? vs::focus_holder_end(*this, *a) : std::nullopt;
      if (a && f) {
        const size_t lo = std::min(h.anchor_index, h.focus_index), hi = std::max(h.anchor_index, h.focus_index);
        made = *a != *f || (lo < hi && hi <= vs::end_content(*this, *a).size());
      }
    }
  }
  h.selecting = false;
  return made;
}

void Runtime::select_word_at(size_t node, Point p) {
  const std::optional<uint32_t> i = text_index_at(node, p);
  if (!i) return;
  const auto ranges = selection_ranges();
  // The end is exclusive: with 4 to 9 selected, a point at byte 8 keeps the selection and one at
  // byte 9 picks a word.
  if (const auto r = selectable::range_in(ranges, node); r && r->first <= *i && *i < r->second) return;
  const auto [a, b] = unit_in(node, *i, selectable::kWordUnit);
  selectable::Held& h = selection.held;
  h.anchor_text = std::string(selectable::content_of(*this, node));
  h.anchor_path = tree.nodes[node].path;
  h.focus.reset();
  h.anchor_virtual.reset();
  h.focus_virtual.reset();
  h.press_path.reset();
  h.row_hashes.clear();
  h.anchor_index = h.unit_start = a;
  h.focus_index = h.unit_end = b;
  h.between_hash = 0;
  h.selecting = false;
  h.unit = selectable::kWordUnit;
  seal_between();
}

std::optional<size_t> Runtime::selection_cursor_node() const {
  const auto a = vs::selection_holder_end(*this);
  return a && !a->offscreen ? std::optional<size_t>(a->node) : std::nullopt;
}

// Callers store both ends first, because the pins, the hashes and the pick are all worked out from
// them.
void Runtime::seal_between() {
  selectable::Held& h = selection.held;
  vs::sync_selection_pins(*this);
  h.row_hashes.clear();
  const auto a = vs::selection_holder_end(*this);
  const auto f = a ? vs::focus_holder_end(*this, *a) : std::nullopt;
  if (!a || !f) {
    h.between_hash = 0;
  } else {
    h.between_hash = vs::between_hash_ends(*this, *a, *f);
    const auto group = vs::end_group_path(*this, *a);
    if (const auto cross = group ? vs::is_cross_row_virtual(*this, *a, *f) : std::nullopt) {
      const auto& [key, lo, hi] = *cross;
      if (const auto list = tree.virtual_lists.find(key); list != tree.virtual_lists.end()) {
        // Only rows strictly between the ends and inside the mounted window are hashed, under
        // their keys. With ends in rows 3 and 7 and a window starting at 5, that leaves rows 5 and
        // 6.
        for (size_t r = lo + 1; r < hi; ++r) {
          if (r < list->second.window_start || r >= list->second.window_end || r >= list->second.size()) continue;
          const std::string& row = list->second.keys()[r];
          if (const auto rh = vs::mounted_row_hash(*this, key, row, *group)) h.row_hashes[row] = *rh;
        }
      }
    }
  }
  remember_pick();
}

// Without an anchor the earlier pick stays; select_all_key falls back on it when no anchor
// resolves.
void Runtime::remember_pick() {
  const auto a = vs::selection_holder_end(*this);
  if (!a) return;
  const auto group = vs::end_group_path(*this, *a);
  selection.held.pick = std::string(group ? *group : vs::end_path(*this, *a));
}

}  // namespace vorn::runtime
