// A handler's select request over the mounted nodes: a byte range of one text, all the text under
// an element (its group's members, or the run of its first text's group), or nothing.
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/read.h"
#include "vorn/src/engine/runtime/selection/units.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/engine/runtime/virtual/selection_collect.h"

namespace vorn::runtime {

namespace vs = selectable::virtual_selection;
using el::tx::SelectRequest;

namespace {

// The first node that answers to `key` and takes part in selection.
std::optional<size_t> target_of(const Runtime& rt, std::string_view key) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    if (rt.tree.nodes[i].named(key) && vs::live_at(rt, i)) return i;
  return std::nullopt;
}

bool live_selectable_text(const Runtime& rt, size_t i) { return vs::is_selectable(rt.tree.nodes[i]) && vs::live_at(rt, i); }

void select_range(Runtime& rt, size_t target, size_t start, size_t end) {
  selectable::Held& h = rt.selection.held;
  const std::string text(selectable::content_of(rt, target));
  const size_t a = selectable::floor_boundary(text, start);
  const size_t b = selectable::floor_boundary(text, std::max(start, end));  // never before a
  h.anchor_text = text;
  h.anchor_path = rt.tree.nodes[target].path;
  h.anchor_index = h.unit_start = a;
  h.focus_index = h.unit_end = b;
  h.unit = selectable::kCaretUnit;
  h.focus.reset();
  h.anchor_virtual.reset();
  h.focus_virtual.reset();
  h.selecting = false;
  rt.seal_between();
}

void select_subtree(Runtime& rt, size_t target) {
  if (const auto span = vs::virtual_span_under(rt, target)) return vs::select_span_ends(rt, span->first, span->second);
  if (rt.tree.nodes[target].select_group) {
    const std::vector<size_t> members = selectable::group_texts(rt, target);
    if (!members.empty()) return rt.select_span_ends(members.front(), members.back());
  }
  std::optional<size_t> first;
  for (size_t j = target; j < rt.tree.nodes.size() && vs::in_subtree(rt, j, target) && !first; ++j)
    if (live_selectable_text(rt, j)) first = j;
  if (!first) return;
  const std::optional<size_t> group = vs::group_of(rt, *first);
  if (!group) return rt.select_span_ends(*first, *first);
  size_t last = *first;
  for (size_t j = target; j < rt.tree.nodes.size() && vs::in_subtree(rt, j, target); ++j)
    if (live_selectable_text(rt, j) && vs::group_of(rt, j) == group) last = j;
  rt.select_span_ends(*first, last);
}

}  // namespace

void Runtime::apply_select_request(const SelectRequest& request) {
  if (request.kind == SelectRequest::Kind::Clear || !request.key) {
    vs::clear_held(selection.held);
    vs::sync_selection_pins(*this);
  } else if (const std::optional<size_t> target = target_of(*this, *request.key)) {
    // The first element answering to the key decides: a later one is never tried, but text in
    // rows that are not mounted still is.
    if (request.kind == SelectRequest::Kind::Subtree) select_subtree(*this, *target);
    else if (live_selectable_text(*this, *target)) select_range(*this, *target, request.range.first, request.range.second);
    else vs::select_unmounted_request(*this, request);
  } else {
    vs::select_unmounted_request(*this, request);
  }
  if (request.quiet) selection_changes();  // heard already: nobody is told
}

}  // namespace vorn::runtime
