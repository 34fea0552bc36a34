#include "vorn/src/runtime/action.h"

#include <iterator>

#include "vorn/src/el/tx.h"

namespace vorn::runtime::action {

namespace {

template <class T>
void append(std::vector<T>& into, std::vector<T>& from) {
  into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

template <class T>
void replace_if_set(std::optional<T>& into, std::optional<T>& from) {
  if (from) into = std::move(from);
  from.reset();
}

}  // namespace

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
  replace_if_set(into.popup, from.popup);
  append(into.pick_reads, from.pick_reads);
  append(into.text_flights, from.text_flights);
  append(into.text_origins, from.text_origins);
  append(into.file_paths, from.file_paths);
  replace_if_set(into.select_request, from.select_request);
  if (from.theme != el::tx::Tx::kNoTheme) into.theme = from.theme;
  if (from.text_rendering != el::tx::Tx::kNoTextRendering) into.text_rendering = from.text_rendering;
  replace_if_set(into.font_families, from.font_families);
  into.clear_focus |= from.clear_focus;
  replace_if_set(into.title, from.title);
  append(into.memo_evictions, from.memo_evictions);
  into.force_stick |= from.force_stick;
  into.re_anchor[0] |= from.re_anchor[0];
  into.re_anchor[1] |= from.re_anchor[1];
}

}  // namespace vorn::runtime::action
