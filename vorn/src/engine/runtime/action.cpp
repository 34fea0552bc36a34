/*
 * Combines the requests of several handlers into one transaction, names and classifies actions,
 * and keeps the action queue in order. The merge goes field by field: lists are joined, flags are
 * or-ed and single requests are replaced. Names and kinds rest on an action's position in its
 * variant, so the order of the alternatives matters to them. Reported drag outcomes become drag
 * end actions, placed among the actions already taken so that earlier drags end before the next
 * one starts.
 */
#include "vorn/src/engine/runtime/action.h"

#include <algorithm>
#include <concepts>
#include <iterator>
#include <optional>

#include "vorn/src/view/el/tx.h"

namespace vorn::runtime::action {

namespace {

// Leaves `from` empty on each path, so merging it a second time adds nothing. An empty `into`
// takes over the whole buffer instead of moving element by element.
template <class T>
void append(std::vector<T>& into, std::vector<T>& from) {
  if (from.empty()) return;
  if (into.empty()) {
    into = std::move(from);
  } else {
    into.reserve(into.size() + from.size());
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }
  // A moved-from vector holds an unspecified value; clearing makes it surely empty.
  from.clear();
}

// A list that is present but empty still makes `into` present, so "asked with nothing" stays
// distinct from "not asked".
template <class T>
void append(std::optional<std::vector<T>>& into, std::optional<std::vector<T>>& from) {
  if (!from) return;
  if (!into) into.emplace();
  append(*into, *from);
}

// The reset is needed because an optional that was moved from still counts as set.
template <class T>
void replace_if_set(std::optional<T>& into, std::optional<T>& from) {
  if (from) into = std::move(from);
  from.reset();
}

// `none` is the value that means no request, so a later handler that did not ask leaves the
// earlier choice alone.
void replace_byte(uint8_t& into, uint8_t from, uint8_t none) {
  if (from != none) into = from;
}

}  // namespace

// Call it in handler order, with the earlier requests in `into`: swapping the two changes the
// order of the lists and which single request wins. The window request does not follow that rule,
// as the larger value stays whichever side it comes from.
void merge(el::tx::Tx& into, el::tx::Tx&& from) {
  using Tx = el::tx::Tx;
  // Request lists: the later handler's requests follow the earlier one's.
  append(into.wakes, from.wakes);
  append(into.links, from.links);
  append(into.page_scrolls, from.page_scrolls);
  append(into.reveals, from.reveals);
  append(into.scroll_requests, from.scroll_requests);
  append(into.keep_keys, from.keep_keys);
  append(into.playground_requests, from.playground_requests);
  append(into.popups, from.popups);
  append(into.pick_reads, from.pick_reads);
  append(into.text_flights, from.text_flights);
  append(into.text_origins, from.text_origins);
  append(into.file_paths, from.file_paths);
  append(into.memo_evictions, from.memo_evictions);
  append(into.clipboard_reads, from.clipboard_reads);
  append(into.file_dialogs, from.file_dialogs);
  append(into.bottom_requests, from.bottom_requests);
  append(into.synthetic_keys, from.synthetic_keys);
  append(into.trace_events, from.trace_events);
  append(into.trace_channels, from.trace_channels);

  // Request flags only ever become true.
  into.changed |= from.changed;
  into.clear_focus |= from.clear_focus;
  into.force_stick |= from.force_stick;
  into.re_anchor[0] |= from.re_anchor[0];
  into.re_anchor[1] |= from.re_anchor[1];
  into.snap |= from.snap;
  into.instant |= from.instant;
  into.no_layout_motion |= from.no_layout_motion;
  into.moving_only |= from.moving_only;
  into.fly_matched |= from.fly_matched;
  into.hold_end |= from.hold_end;
  into.minimize |= from.minimize;
  into.toggle_maximized |= from.toggle_maximized;
  into.toggle_full_screen |= from.toggle_full_screen;
  into.paste |= from.paste;
  into.settle |= from.settle;
  into.relayout_only[0] |= from.relayout_only[0];
  into.relayout_only[1] |= from.relayout_only[1];

  // Clipboard: the clear first, then the write. A clear cancels copies made before it; a copy
  // made after it, by the same or a later handler, still lands.
  if (from.clipboard_clear) into.clipboard_write.reset();
  into.clipboard_clear |= from.clipboard_clear;
  if (from.clipboard_write) into.clipboard_write = std::move(from.clipboard_write);
  from.clipboard_write.reset();

  // Single requests: a later one replaces an earlier one.
  replace_byte(into.theme, from.theme, Tx::kNoTheme);
  replace_byte(into.text_rendering, from.text_rendering, Tx::kNoTextRendering);
  replace_if_set(into.font_families, from.font_families);
  replace_if_set(into.title, from.title);
  replace_if_set(into.srgb_blending, from.srgb_blending);
  replace_if_set(into.rewind, from.rewind);
  replace_if_set(into.window_frame, from.window_frame);
  replace_if_set(into.spring, from.spring);
  replace_if_set(into.paint_spring, from.paint_spring);
  replace_if_set(into.curve, from.curve);
  // The select request carries its companion flag with it.
  if (from.select_request) {
    into.select_request = std::move(from.select_request);
    // Assigned rather than or-ed: a later request with the flag false clears a true left by the
    // earlier request.
    into.select_from_change = from.select_from_change;
  }
  from.select_request.reset();

  // Close window: a stronger request already made is never weakened.
  if (from.window_request && (!into.window_request || *into.window_request < *from.window_request))
    into.window_request = from.window_request;

  // Context fields (arrival, modifiers, selection snapshot, physical code, modifier word, repeat, focused key,
  // pressed button, consumed byte, drop point, the shortcut text) and the press-repeat request
  // stay with `from` and are released with it.
}

const char* name(const Action& action) {
  static constexpr const char* kNames[] = {
      "WindowFocus", "Physical",   "FocusPress",  "FocusHover",     "Dismiss",    "PointerMove",   "Hover",
      "HoverChange", "SelectionChange", "ScrollAtEnd", "ScrollNearEnd", "VisibleRows", "LayoutTx", "Layout",
      "DrawnLayout", "Visible",    "Press",       "DoublePress",    "Link",       "LinkSecondary", "SecondaryPress",
      "Drag",        "DragRepeat", "DragStart",   "DragEnd",        "Files",      "Key",           "KeyUp",
      "Wheel",       "Gesture",    "Ime",         "Paste",          "ClipboardReply", "FileDialog", "InputPointer",
      "Blur",        "A11y"};
  // Checks the number of names only. Two names in the wrong order would still compile, so a new
  // alternative needs its name at the same position as in the variant.
  static_assert(std::size(kNames) == std::variant_size_v<Action>);
  return kNames[action.index()];
}

// The branch is picked at compile time for each alternative: a string key of its own, then an
// optional key, then the key of a nested `act`. An empty result means either an unset optional key
// or an action that has none.
std::string key_of(const Action& action) {
  return std::visit(
      [](const auto& a) -> std::string {
        if constexpr (requires { { a.key } -> std::convertible_to<const std::string&>; }) return a.key;
        else if constexpr (requires { a.key.value_or(""); }) return a.key.value_or("");
        else if constexpr (requires { a.act.key; }) return a.act.key;
        else return {};
      },
      action);
}

// The kinds are compared first, which is what lets std::get read the other side without throwing.
// Events other than preedit and commit are equal as soon as their kinds match.
bool operator==(const Ime& a, const Ime& b) {
  if (a.event.index() != b.event.index()) return false;
  if (const auto* p = std::get_if<edit::ime::Preedit>(&a.event)) {
    const auto& q = std::get<edit::ime::Preedit>(b.event);
    return p->text == q.text && p->cursor == q.cursor;
  }
  if (const auto* c = std::get_if<edit::ime::Commit>(&a.event)) return c->text == std::get<edit::ime::Commit>(b.event).text;
  return true;
}

// A kind added to the variant counts as not routed until it is listed here.
bool routed(const Action& action) {
  switch (action.index()) {
    case kPhysical: case kFiles: case kKey: case kKeyUp: case kIme: case kPaste: return true;
    default: return false;
  }
}

bool report(const Action& action) {
  const size_t i = action.index();
  // Covers three neighbouring alternatives by offset from the first, so inserting or moving one in
  // the variant changes the answer without a compile error.
  if (i == kVisibleRows || i == kVisibleRows + 1 || i == kVisibleRows + 2) return true;
  // The index test comes first, so std::get runs only on the alternative it names.
  return i == kDrawnLayout && !std::get<DrawnLayout>(action).flag;
}

void ActionQueue::extend(std::vector<Action> actions) {
  entries.reserve(entries.size() + actions.size());
  for (Action& action : actions) push(std::move(action));
}

// The entries already queued are moved behind `front`, and both keep their own order: {a, b} put
// before {c} gives {a, b, c}.
void ActionQueue::prepend(std::vector<Queued> front) {
  front.insert(front.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  entries = std::move(front);
}

// An index out of range throws from at() before the queue changes. Later entries move down by one,
// so indexes held past this one go stale.
Queued ActionQueue::remove(size_t at) {
  Queued taken = std::move(entries.at(at));
  entries.erase(entries.begin() + ptrdiff_t(at));
  return taken;
}

bool ActionQueue::holds(size_t kind) const {
  return std::any_of(entries.begin(), entries.end(), [&](const Queued& q) { return q.action.index() == kind; });
}

// `in_flight` counts drags started but not yet ended and carries over from call to call. With one
// in flight, a taken start of B and outcomes for A and B, the result is end A, start B, end B, and
// the count returns to 0.
std::vector<Queued> order_drag_ends(std::vector<Queued> taken, std::vector<std::pair<std::string, DragOutcome>> outcomes,
                                    size_t& in_flight) {
  std::vector<Queued> out;
  out.reserve(taken.size() + outcomes.size());
  size_t next = 0;  // the next reported outcome to place
  const auto end_from = [&](size_t i) {
    // Moves the key out of the outcome, so each index may be used once; `next` only goes forward
    // to ensure that.
    return Queued{DragEnd{std::move(outcomes[i].first), outcomes[i].second}, std::nullopt};
  };
  for (Queued& q : taken) {
    if (q.action.index() == kDragEnd) {
      // The guard keeps an end without a counted start from wrapping the unsigned count.
      if (in_flight > 0) --in_flight;
    } else if (q.action.index() == kDragStart) {
      if (in_flight == 0) {
        in_flight = 1;
      } else {
        const size_t n = in_flight;
        size_t placed = 0;
        while (placed < n && next < outcomes.size()) {
          out.push_back(end_from(next++));
          ++placed;
        }
        // Drags whose outcome has not been reported stay counted beside the new one: 2 in flight
        // with 1 outcome placed gives 2 - 1 + 1 = 2.
        in_flight = n - placed + 1;
      }
    }
    out.push_back(std::move(q));
  }
  // Outcomes that no later start had to wait for go after all the taken actions, in the order
  // reported.
  for (; next < outcomes.size(); ++next) {
    out.push_back(end_from(next));
    if (in_flight > 0) --in_flight;
  }
  return out;
}

}  // namespace vorn::runtime::action
