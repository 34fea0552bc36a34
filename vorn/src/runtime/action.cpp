/*
 * Folds a later transaction's leftover requests into an earlier one, sorts actions into kinds by
 * their position in the variant, and looks up and reorders queued entries. The queue's `push`
 * stamps an entry with whatever `arrival` holds on the calling thread, so the time has to be set
 * there before the push. The kind tests read the position and at most one flag, which ties them to
 * the order of the `Action` alternatives.
 */
#include "vorn/src/runtime/action.h"

#include <iterator>
#include <optional>

#include "vorn/src/el/tx.h"

namespace vorn::runtime::action {

namespace {

template <class T>
void append(std::vector<T>& into, std::vector<T>& from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  // Moving out of the elements leaves them in the list, so it is cleared to keep a request from
  // being carried twice.
  from.clear();
}

template <class T>
void replace_if_set(std::optional<T>& into, std::optional<T>& from) {
  if (from) into = std::move(from);
  // A moved-from optional still counts as set, hence the explicit reset.
  from.reset();
}

}  // namespace

// The two helpers empty what they take from `from`, but its flags and plain values stay set, so
// `from` is spent afterwards and must not be merged again.
void merge(el::tx::Tx& into, el::tx::Tx&& from) {
  into.changed |= from.changed;
  append(into.wakes, from.wakes);
  // A stronger window request is never weakened.
  if (from.window_request && (!into.window_request || *into.window_request < *from.window_request))
    into.window_request = from.window_request;
  append(into.links, from.links);
  append(into.page_scrolls, from.page_scrolls);
  append(into.reveals, from.reveals);
  append(into.scroll_requests, from.scroll_requests);
  append(into.playground_requests, from.playground_requests);
  replace_if_set(into.clipboard_text, from.clipboard_text);
  append(into.popups, from.popups);
  append(into.pick_reads, from.pick_reads);
  append(into.text_flights, from.text_flights);
  append(into.text_origins, from.text_origins);
  append(into.file_paths, from.file_paths);
  replace_if_set(into.select_request, from.select_request);
  // The `kNoTheme` marker means the later transaction chose nothing, so an earlier choice
  // survives; text rendering works alike.
  if (from.theme != el::tx::Tx::kNoTheme) into.theme = from.theme;
  if (from.text_rendering != el::tx::Tx::kNoTextRendering) into.text_rendering = from.text_rendering;
  replace_if_set(into.font_families, from.font_families);
  into.clear_focus |= from.clear_focus;
  replace_if_set(into.title, from.title);
  append(into.memo_evictions, from.memo_evictions);
  into.force_stick |= from.force_stick;
  into.re_anchor[0] |= from.re_anchor[0];
  into.re_anchor[1] |= from.re_anchor[1];

  into.minimize |= from.minimize;
  into.toggle_maximized |= from.toggle_maximized;
  into.toggle_full_screen |= from.toggle_full_screen;
  // A clear in the later transaction drops a write the earlier one left.
  if (from.clipboard_clear && !from.clipboard_text) into.clipboard_text.reset();
  into.clipboard_clear |= from.clipboard_clear;
  if (from.clipboard_text) into.clipboard_clear_after = from.clipboard_clear_after;
  into.paste |= from.paste;
  append(into.clipboard_reads, from.clipboard_reads);
  append(into.file_dialogs, from.file_dialogs);
  replace_if_set(into.srgb_blending, from.srgb_blending);
  replace_if_set(into.rewind, from.rewind);
  replace_if_set(into.window_frame, from.window_frame);
  replace_if_set(into.spring, from.spring);
  append(into.bottom_requests, from.bottom_requests);
  if (from.trace_events) {
    // Absent and empty stay distinct: an empty list present in `from` still makes the one in
    // `into` present.
    if (!into.trace_events) into.trace_events.emplace();
    append(*into.trace_events, *from.trace_events);
  }
  if (from.trace_channels) {
    if (!into.trace_channels) into.trace_channels.emplace();
    append(*into.trace_channels, *from.trace_channels);
  }
  into.instant |= from.instant;
  into.settle |= from.settle;
  into.relayout_only[0] |= from.relayout_only[0];
  into.relayout_only[1] |= from.relayout_only[1];
}

bool routed(const Action& action) {
  switch (action.index()) {
    case kPhysical: case kFiles: case kKey: case kKeyUp: case kIme: case kPaste: return true;
    default: return false;
  }
}

bool report(const Action& action) {
  const size_t i = action.index();
  // These are positions 11, 12 and 13: visible rows, layout rectangle and screen rectangle. A
  // drawn layout, at 14, counts only while its flag is false.
  if (i == kVisibleRows || i == kVisibleRows + 1 || i == kVisibleRows + 2) return true;
  return i == kDrawnLayout && !std::get<DrawnLayout>(action).flag;
}

std::optional<Instant>& arrival() {
  thread_local std::optional<Instant> current;
  return current;
}

void ActionQueue::prepend(std::vector<Queued> front) {
  // With `front` holding A, B and the queue holding C, the result is A, B, C.
  front.insert(front.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  entries = std::move(front);
}

bool ActionQueue::holds(size_t kind) const {
  for (const Queued& q : entries)
    if (q.action.index() == kind) return true;
  return false;
}

}  // namespace vorn::runtime::action
