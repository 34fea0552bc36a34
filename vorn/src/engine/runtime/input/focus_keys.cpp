// Keys that move focus without the pointer: Escape out of a modal, Tab and Shift+Tab, the focused
// element's step keys, arrows, Home, End, page keys and type-ahead inside focus groups, Up and
// Down on a combobox, and Space or Return activation; the default button; keyboard paging.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/input/focus_record.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/core/text_case/case.h"

namespace vorn::runtime {
namespace {

using namespace edit::keys;
using keys_detail::is;
using focus_record::role_is;
using focus_record::spec_of;

// The text without the White_Space characters at either end.
std::string_view trim_space(std::string_view text) {
  // Decodes one whole UTF-8 character at byte `at` and leaves the byte after it in `next`, so
  // trimming cannot cut a character in half. Ill-formed bytes give a negative `c` and count as
  // text, not space.
  auto space_at = [&](size_t at, size_t& next) {
    UChar32 c = 0;
    int32_t i = int32_t(at);
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    next = size_t(i);
    return c >= 0 && u_isUWhiteSpace(c);
  };
  size_t start = 0, next = 0;
  while (start < text.size() && space_at(start, next)) start = next;
  // `end` moves only past characters that are not space, so inner spaces survive: " a b " ends
  // with start 1 and end 4, giving "a b". Text of nothing but spaces leaves `end` at `start`, an
  // empty view.
  size_t end = start;
  for (size_t at = start; at < text.size();) {
    if (!space_at(at, next)) end = next;
    at = next;
  }
  return text.substr(start, end - start);
}

std::string lowered(std::string_view text) { return text::case_::transform(text, text::case_::Case::Lower).first; }

// Empty for a key that is not text, which focus_key relies on to tell typing from arrows and the
// like. The view borrows from the event and must not outlive it.
std::string_view typed_text(const KeyEvent& e) {
  const auto* t = std::get_if<key::Text>(&e.key);
  return t ? t->text.view() : std::string_view();
}

}  // namespace

// Return activates fewer elements than Space does: where this is false, focus_key leaves Return
// unhandled for its caller.
bool Runtime::takes_return(size_t i) const {
  const types::Node& n = tree.nodes[i];
  // The stored link index can be past the end once the text has fewer links, so it counts only
  // while it is below the present count.
  if (focus.focused_link && *focus.focused_link < focus_record::link_count(n)) return true;
  if (spec_of(n).highlight) return true;
  const std::optional<size_t> g = group(tree.nodes, i);
  return g && role_is(tree.nodes[*g], {"list", "tree", "grid", "menu", "listbox"});
}

bool Runtime::press_default_button(el::tx::Tx& tx) {
  // Walks backwards, so of several reachable default buttons the last in document order wins.
  for (size_t i = tree.nodes.size(); i-- > 0;) {
    const types::Node& n = tree.nodes[i];
    if (!spec_of(n).default_button || !n.handlers.present() || !n.handlers->press || !reachable(i)) continue;
    if (tx.repeat) return true;  // Return held down presses the button once
    // A copy of the handle, so the call does not depend on the node still holding it.
    const el::TxHandler press = n.handlers->press;
    if (tracing.names) event_log::push(tracing.log, "default " + n.path);
    states::States s = handler_states();
    (*press)(s, tx);
    return true;
  }
  return false;
}

// Returns node indices in document order. Callers work with positions in this list, not with the
// node indices themselves, and must allow for an empty list or one without the focused node.
std::vector<size_t> Runtime::group_members(size_t g) const {
  std::vector<size_t> members;
  for (size_t i = g + 1; i < tree.nodes.size(); ++i) {
    if (focus_record::takes_focus(tree.nodes[i]) && group(tree.nodes, i) == g && reachable(i)) members.push_back(i);
  }
  return members;
}

// True means the key is used up, even when nothing moved, as with a held key that acts once.
// Escape and Tab come first because they work with no element focused; everything under C needs
// one that takes focus and is reachable.
bool Runtime::focus_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx, bool highlights_showed) {
  // A. Escape dismisses the open modal.
  if (is<key::Escape>(event) && focus.modal) {
    if (tx.repeat) return true;
    // The handler is fetched while `focus.modal` still names the modal, then focus is cleared, and
    // only then does the handler run.
    const el::TxHandler dismiss = tree.nodes[*focus.modal].handlers->modal->callback;
    set_focus(std::nullopt, paint.focus_visible);
    states::States s = handler_states();
    if (dismiss) (*dismiss)(s, tx);
    return true;
  }
  const std::optional<size_t> focused = focus.path ? focus_record::first_at(tree.nodes, *focus.path) : std::nullopt;
  // B. Tab walks the focused element's links, then the Tab order.
  if (is<key::Tab>(event)) {
    const bool back = event.shift;
    // With three links Tab goes 0, 1, 2, and the next Tab falls through to the Tab order below.
    // Shift+Tab does the same in reverse and leaves from link 0.
    if (focused && focus.focused_link) {
      const size_t links = focus_record::link_count(tree.nodes[*focused]);
      if (links > 0 && !back && *focus.focused_link + 1 < links) return ++*focus.focused_link, true;
      if (links > 0 && back && *focus.focused_link > 0) return --*focus.focused_link, true;
    }
    std::vector<size_t> order = tab_order();
    // With both settings off, Tab stops only at inputs, elements with a key handler, and members
    // of a list, tree, grid or listbox. A plain button is skipped.
    if (!keys.full_keyboard_access && !keys.tab_to_all) {
      std::erase_if(order, [&](size_t i) {
        const std::optional<size_t> g = group(tree.nodes, i);
        return !tree.nodes[i].input && !spec_of(tree.nodes[i]).key_handler &&
               !(g && role_is(tree.nodes[*g], {"list", "tree", "grid", "listbox"}));
      });
    }
    if (order.empty()) return focus.modal.has_value();  // focus cannot leave an open modal
    const size_t n = order.size();
    // Used when the focused path is not in the order: Tab starts at the first entry, Shift+Tab at
    // the last. Otherwise the move wraps: with four entries, Tab from 3 gives 0 and Shift+Tab from
    // 0 gives (0 + 3) % 4 = 3.
    size_t target = back ? n - 1 : 0;
    for (size_t p = 0; p < n; ++p) {
      if (focus.path && tree.nodes[order[p]].path == *focus.path) {
        target = back ? (p + n - 1) % n : (p + 1) % n;
        break;
      }
    }
    const std::string path = tree.nodes[order[target]].path;
    set_focus(path, true);
    tx.scroll_into_view(path);
    const size_t links = focus_record::link_count(tree.nodes[order[target]]);
    // Going back enters at the last link, so Shift+Tab retraces what Tab walked: an element with
    // three links starts at 2 backwards and at 0 forwards.
    focus.focused_link = links == 0 ? std::nullopt : std::optional<uint32_t>(back ? uint32_t(links - 1) : 0u);
    return true;
  }
  // C. Keys for the focused element.
  if (!focused || !focus_record::takes_focus(tree.nodes[*focused]) || !reachable(*focused)) return false;
  const std::string_view text = typed_text(event);
  // Shift with an arrow, Home or Space ends here. Shift with a letter goes on, so a capital still
  // reaches type-ahead.
  if (event.shift && trim_space(text).empty()) return false;
  const size_t f = *focused;
  const el::focus::FocusSpec& spec = spec_of(tree.nodes[f]);
  states::States s = handler_states();
  // 1. Step keys.
  if (spec.on_step) {
    // Comes before the group moves, so an element with `on_step` keeps its arrows even inside a
    // group. Repeats are let through: holding the key keeps stepping.
    std::optional<int32_t> step;
    if (is<key::Left>(event) || is<key::Down>(event)) step = -1;
    if (is<key::Right>(event) || is<key::Up>(event)) step = 1;
    if (is<key::PageUp>(event)) step = 10;
    if (is<key::PageDown>(event)) step = -10;
    if (step) {
      const el::focus::StepHandler on_step = spec.on_step;
      (*on_step)(s, *step, tx);
      return true;
    }
    if (is<key::Home>(event) || is<key::End>(event)) {
      // The flag is true for End and false for Home. Without `on_jump` the key is still used up
      // and does not reach the group.
      if (const el::focus::JumpHandler on_jump = spec.on_jump) (*on_jump)(s, is<key::End>(event), tx);
      return true;
    }
  }
  // 2. Moves inside the focus group.
  const std::optional<size_t> g = group(tree.nodes, f);
  if (!tree.nodes[f].input && g) {
    const types::Node& container = tree.nodes[*g];
    // In these roles Left and Right do not move focus; in other groups they act like Up and Down.
    const bool vertical = role_is(container, {"menu", "listbox", "list", "tree"});
    const bool back = is<key::Up>(event) || (!vertical && is<key::Left>(event));
    const bool forward = is<key::Down>(event) || (!vertical && is<key::Right>(event));
    const std::vector<size_t> members = group_members(*g);
    const size_t n = members.size();
    // Equals `n` when the focused element is not among the members; the check below then skips
    // every move, which also keeps `n - 1` and `% n` away from an empty list.
    const size_t pos = size_t(std::find(members.begin(), members.end(), f) - members.begin());
    std::optional<size_t> target;
    if (pos < n) {
      const bool paging = is<key::PageUp>(event) || is<key::PageDown>(event);
      if (paging && role_is(container, {"menu", "listbox"})) {
        target = page_item(members, pos, is<key::PageDown>(event));
      } else if (is<key::Home>(event)) {
        target = 0;
      } else if (is<key::End>(event)) {
        target = n - 1;
      } else if (back || forward) {
        // With five members, focus on position 2 and no highlight showing, Down stays on 2. Up
        // also stays on 2 if that member is current, and otherwise goes to 4.
        if (spec.highlight && !highlights_showed) {
          // The first arrow only shows where focus is; up from a member that is not the current
          // one starts from the end.
          target = forward || spec.current ? pos : n - 1;
        } else if (role_is(container, {"list", "tree", "grid"})) {
          // These roles stop at the ends, while the branch below wraps: Up from the first of three
          // stays at 0 here and goes to 2 there.
          target = back ? (pos > 0 ? pos - 1 : 0) : std::min(pos + 1, n - 1);
        } else {
          target = back ? (pos + n - 1) % n : (pos + 1) % n;
        }
      }
      // A move by key ends the typed prefix, so the next letter starts a fresh search. Space trims
      // to nothing and so is left for activation below.
      if (target) {
        keys.type_ahead.clear();
      } else if (!trim_space(text).empty() && role_is(container, {"menu", "listbox", "list", "tree", "tablist"})) {
        target = type_select(members, pos, text);
      }
    }
    if (target) {
      const types::Node& m = tree.nodes[members[*target]];
      // Moving to a tab or radio also presses it, as does moving in a container with
      // `enter_at_current`. The handler and path are copied out before set_focus, and the press
      // runs after focus has moved.
      const bool press = role_is(m, {"tab", "radio"}) || spec_of(container).enter_at_current;
      const el::TxHandler on_press = press && m.handlers.present() ? m.handlers->press : el::TxHandler{};
      const std::string path = m.path;
      set_focus(path, true);
      tx.scroll_into_view(path);
      if (on_press) (*on_press)(s, tx);
      return true;
    }
  }
  // 3. Up and Down open a combobox.
  if (!g && !tree.nodes[f].input && role_is(tree.nodes[f], {"combobox"}) && (is<key::Up>(event) || is<key::Down>(event))) {
    // A held arrow presses once; repeats, and a combobox without a handler, still use up the key.
    if (!tx.repeat && tree.nodes[f].handlers.present() && tree.nodes[f].handlers->press) {
      const el::TxHandler on_press = tree.nodes[f].handlers->press;
      (*on_press)(s, tx);
    }
    return true;
  }
  // 4. Activation: Space, and Return where the element takes it.
  if (tree.nodes[f].input) return false;
  // Compares the untrimmed text, so exactly one space counts.
  if (!(text == " " || (is<key::Enter>(event) && takes_return(f)))) return false;
  if (spec.highlight && !highlights_showed) {
    paint.focus_visible = false;  // the key shows where focus is instead
    return true;
  }
  if (tx.repeat) return true;
  // A focused link takes the key ahead of the element's own press handler.
  if (focus.focused_link && *focus.focused_link < focus_record::link_count(tree.nodes[f])) {
    press_link(tree.nodes[f].path, *focus.focused_link, tx);
    return true;
  }
  if (tree.nodes[f].handlers.present() && tree.nodes[f].handlers->press) {
    const el::TxHandler on_press = tree.nodes[f].handlers->press;
    (*on_press)(s, tx);
  }
  return true;
}

// Takes and returns positions in `members`. Keys add to one lowercased prefix until the clock
// moves on by more than 1.0 between them: "s" then "a" soon after searches for "sa".
std::optional<size_t> Runtime::type_select(std::span<const size_t> members, size_t pos, std::string_view text) {
  const double at = clock_reading();
  if (at - keys.type_ahead_at > 1.0) keys.type_ahead.clear();
  keys.type_ahead_at = at;
  keys.type_ahead += lowered(text);
  // The code below needs at least one byte to decode and a member count that is not zero for its
  // modulo.
  if (keys.type_ahead.empty() || members.empty()) return std::nullopt;
  auto label_starts = [&](size_t member, std::string_view prefix) {
    const auto& cold = tree.nodes[members[member]].cold;
    if (!cold.present() || !cold->label) return false;
    return lowered(*cold->label).starts_with(prefix);
  };
  // One character typed again and again cycles through the members starting with it.
  UChar32 first = 0;
  int32_t width = 0;
  U8_NEXT(keys.type_ahead.data(), width, int32_t(keys.type_ahead.size()), first);
  // The bytes of the first character, which may be more than one. It is a view into
  // `keys.type_ahead`, so that string must not change while `c` is in use.
  const std::string_view c(keys.type_ahead.data(), size_t(width));
  bool repeated = true;
  for (size_t i = 0; i < keys.type_ahead.size() && repeated; i += c.size())
    repeated = std::string_view(keys.type_ahead).substr(i, c.size()) == c;
  const size_t n = members.size();
  if (repeated) {
    // A single letter also counts as repeated. The search starts after the current member and
    // tries that member last: from 3 of four the order is 0, 1, 2, 3.
    for (size_t step = 1; step <= n; ++step)
      if (label_starts((pos + step) % n, c)) return (pos + step) % n;
    return std::nullopt;
  }
  // A longer prefix searches from the first member and may return the current one, so focus can
  // stay put as more letters are typed.
  for (size_t i = 0; i < n; ++i)
    if (label_starts(i, keys.type_ahead)) return i;
  return std::nullopt;
}

// Needs `pos` to be a valid position in `members`; focus_key checks that before the call.
size_t Runtime::page_item(std::span<const size_t> members, size_t pos, bool down) const {
  const size_t n = members.size();
  const types::Node& c = tree.nodes[members[pos]];
  // Stays infinite when no ancestor scrolls, so PageDown then reaches the last member and PageUp
  // the first.
  float h = std::numeric_limits<float>::infinity();
  for (std::optional<size_t> at = c.parent; at; at = tree.nodes[*at].parent) {
    if (tree.nodes[*at].cold.present() && tree.nodes[*at].cold->scroll) {
      h = tree.nodes[*at].layout_result[7];
      break;
    }
  }
  const float reach = h + 0.5f;
  auto top = [&](size_t m) { return tree.nodes[members[m]].layout_result[1]; };
  auto bottom = [&](size_t m) { return tree.nodes[members[m]].layout_result[3]; };
  if (down) {
    if (bottom(pos) - top(pos) > reach) return std::min(pos + 1, n - 1);
    size_t last = pos;
    // Finds the furthest member that still fits on one page with the current one. With a height of
    // 100 and rows of 20, row 0 goes to row 4, whose bottom is at 100, and row 4 goes to row 8.
    for (size_t m = pos + 1; m < n && bottom(m) - top(pos) <= reach; ++m) last = m;
    // If no other member fits, the key still moves by one, short of the end.
    return last != pos ? last : std::min(pos + 1, n - 1);
  }
  std::optional<size_t> last;
  // The mirror of the above, starting at `pos` itself: row 8 goes back to row 4. A member taller
  // than the page leaves `last` empty and falls through to a move of one.
  for (size_t m = pos + 1; m-- > 0 && bottom(pos) - top(m) <= reach;) last = m;
  if (last && *last != pos) return *last;
  return pos > 0 ? pos - 1 : 0;
}

// A viewport with half a unit or less to scroll does not count, so page_key passes it over for one
// that can move.
bool Runtime::pageable(size_t i) const {
  const types::Node& n = tree.nodes[i];
  if (!n.cold.present() || !n.cold->scroll || !live_for_hit(i)) return false;
  const auto state = scrolling.states.find(n.id);
  return state != scrolling.states.end() && state->second.max_y > 0.5;
}

bool Runtime::page_key(const edit::keys::KeyEvent& event) {
  if (event.cmd || event.alt || event.ctrl) return false;
  if (!(is<key::Home>(event) || is<key::End>(event) || is<key::PageUp>(event) || is<key::PageDown>(event))) return false;
  // The nearest pageable viewport around focus, else under the pointer, else the first.
  std::optional<size_t> viewport;
  // The starting node itself may be the viewport. Once one is found, later calls change nothing.
  auto up_from = [&](std::optional<size_t> from) {
    for (std::optional<size_t> at = from; at && !viewport; at = tree.nodes[*at].parent)
      if (pageable(*at)) viewport = at;
  };
  if (focus.path) {
    std::string_view path = *focus.path;
    std::optional<size_t> from;
    // The focused path may have left the tree, so its last part is dropped until a node matches:
    // "a/b/c", then "a/b", then "a".
    for (;;) {
      if ((from = focus_record::first_at(tree.nodes, path))) break;
      const size_t slash = path.rfind('/');
      if (slash == std::string_view::npos) break;
      path = path.substr(0, slash);
    }
    up_from(from);
  }
  if (!viewport && pointer.position) {
    // Only the last matching viewport in document order is tried, together with its ancestors; if
    // none of them is pageable, the fallback below decides.
    for (size_t i = tree.nodes.size(); i-- > 0;) {
      const types::Node& n = tree.nodes[i];
      if (!n.cold.present() || !n.cold->scroll || n.cold->scroll_x != 0 || !live_for_hit(i) ||
          !node_contains(i, *pointer.position))
        continue;
      up_from(i);
      break;
    }
  }
  for (size_t i = 0; i < tree.nodes.size() && !viewport; ++i)
    if (pageable(i)) viewport = i;
  if (!viewport) return false;
  drop_scroll_holds();
  const auto state = scrolling.states.find(tree.nodes[*viewport].id);
  if (state == scrolling.states.end()) return false;
  types::ScrollState& st = state->second;
  // A page is nine tenths of the height, so some content stays in view: 500 moves by 450. The
  // clamp below limits it, so 700 + 450 with a maximum of 1000 gives 1000.
  const double page = 0.9 * double(tree.nodes[*viewport].layout_result[7]);
  double to = st.offset_y;
  if (is<key::PageDown>(event)) to += page;
  if (is<key::PageUp>(event)) to -= page;
  if (is<key::Home>(event)) to = 0;
  if (is<key::End>(event)) to = st.max_y;
  st.offset_y = std::clamp(to, 0.0, st.max_y);
  // Leftover velocity or a glide target would otherwise carry the offset away from where the key
  // put it.
  st.velocity_y = 0;
  st.glide_velocity_y.reset();
  st.glide_target_y.reset();
  st.input_moved = true;
  st.stuck = st.offset_y >= st.max_y - 0.5 && tree.nodes[*viewport].cold->scroll.value_or(0) != 0;
  if (tracing.names) event_log::push(tracing.log, "page " + describe(event.key));
  return true;
}

}  // namespace vorn::runtime
