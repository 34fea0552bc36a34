// Copying the selection (with the copy hook of the element holding both ends), select-all in the
// scope the user works in, and the Cmd+A / Cmd+C key stage.
#include <fmt/format.h>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/selection/read.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/engine/runtime/virtual/selection_collect.h"

namespace vorn::runtime {

namespace vs = selectable::virtual_selection;
using selectable::text_selection::TextSelection;

namespace {

const el::handler_set::Handlers* handlers_with_hook(const types::Node& n) {
  return n.handlers.present() && n.handlers->copy_hook ? &*n.handlers : nullptr;
}

// The first node from `from` up that has a copy hook and holds `last` (or is it).
std::optional<size_t> hook_element(const Runtime& rt, size_t from, size_t last) {
  for (std::optional<size_t> at = from; at; at = rt.tree.nodes[*at].parent)
    if (handlers_with_hook(rt.tree.nodes[*at]) && vs::in_subtree(rt, last, *at)) return at;
  return std::nullopt;
}

// The scope select-all works in for node `n`: its nearest group, else the node itself.
size_t scope_of(const Runtime& rt, size_t n) { return vs::group_of(rt, n).value_or(n); }

// The mounted node standing for an end: its own, or for a text of an unmounted row its list's.
std::optional<size_t> mounted_stand_in(const Runtime& rt, vs::EndAt end) {
  if (!end.offscreen) return end.node;
  return vs::live(rt, vs::offscreen_text(rt, end.list, end.pin).list);
}

// The scope select-all works in for an end.
std::optional<size_t> scope_of_end(const Runtime& rt, vs::EndAt end) {
  if (!end.offscreen) return scope_of(rt, end.node);
  const auto group = vs::end_group_path(rt, end);
  return group ? vs::live(rt, *group) : std::nullopt;
}

bool live_selectable(const Runtime& rt, size_t i) { return vs::is_selectable(rt.tree.nodes[i]) && vs::live_at(rt, i); }

// Copying a selection that reaches rows that are not mounted: the collected text, through the
// copy hook of the element holding both ends.
std::optional<std::string> copy_unmounted(Runtime& rt) {
  const auto a = vs::selection_holder_end(rt);
  const auto f = a ? vs::focus_holder_end(rt, *a) : std::nullopt;
  if (!a || !f) return std::nullopt;
  const auto from = mounted_stand_in(rt, *a), to = mounted_stand_in(rt, *f);
  const std::optional<size_t> h = from && to ? hook_element(rt, *from, *to) : std::nullopt;
  std::optional<TextSelection> seen = vs::collect_virtual_selection(rt, h);
  if (!seen || seen->text.empty()) return std::nullopt;
  if (seen->truncated) fmt::print(stderr, "vorn: copy truncated at {} bytes\n", seen->text.size());
  if (h) {
    if (std::optional<std::string> hooked = (*rt.tree.nodes[*h].handlers->copy_hook)(*seen)) {
      if (hooked->empty()) return std::nullopt;
      return hooked;
    }
  }
  return std::move(seen->text);
}

}  // namespace

std::optional<std::string> Runtime::copy_text() {
  if (vs::selection_spans_unmounted(*this)) return copy_unmounted(*this);
  const std::vector<TextRange> ranges = selection_ranges();
  if (ranges.empty()) return std::nullopt;
  const size_t first = std::get<0>(ranges.front()), last = std::get<0>(ranges.back());
  std::string text = selectable::joined(*this, ranges);
  // Everything selected may lie in uncopied text: nothing to copy then, whatever a hook would
  // make of it, rather than an emptied clipboard.
  if (text.empty()) return std::nullopt;
  if (const auto h = hook_element(*this, first, last)) {
    // The hook sees every text of the selection's run below it, selected or not, so it can
    // format the structure around the selection.
    const std::optional<size_t> group = vs::group_of(*this, first);
    TextSelection seen;
    for (size_t j = *h; j < tree.nodes.size() && vs::in_subtree(*this, j, *h); ++j) {
      if (!live_selectable(*this, j)) continue;
      if (group ? vs::group_of(*this, j) != group : j != first) continue;
      const auto r = selectable::range_in(ranges, j).value_or(std::pair<size_t, size_t>{0, 0});
      seen.pieces.push_back(selectable::selected_piece(*this, j, r.first, r.second, true, *h));
    }
    seen.text = text;
    seen.backward = selection_backward();
    if (std::optional<std::string> hooked = (*tree.nodes[*h].handlers->copy_hook)(seen)) {
      if (hooked->empty()) return std::nullopt;
      return hooked;
    }
  }
  return text;
}

void Runtime::select_span_ends(size_t a, size_t b) { vs::select_span_ends(*this, vs::EndAt{a}, vs::EndAt{b}); }

bool Runtime::select_under(size_t s) {
  const std::string path = tree.nodes[s].path;  // building rows below may not move it, but be sure
  if (const auto span = tree.nodes[s].select_group ? vs::virtual_span_under(*this, s) : std::nullopt) {
    vs::select_span_ends(*this, span->first, span->second);
  } else if (tree.nodes[s].select_group) {
    const std::vector<size_t> members = selectable::group_texts(*this, s);
    if (members.empty()) return false;
    select_span_ends(members.front(), members.back());
  } else {
    select_span_ends(s, s);
  }
  log_event("select all " + path);
  return true;
}

bool Runtime::select_all_key() {
  if (const auto a = vs::selection_holder_end(*this)) {
    const std::optional<size_t> scope = scope_of_end(*this, *a);
    return scope && select_under(*scope);
  }
  if (selection.held.pick) {
    if (const auto g = vs::live(*this, *selection.held.pick)) {
      if (tree.nodes[*g].select_group) {
        for (size_t j = *g + 1; j < tree.nodes.size() && vs::in_subtree(*this, j, *g); ++j)
          if (vs::member(*this, j, *g)) return select_under(*g);
      } else if (live_selectable(*this, *g)) {
        return select_under(*g);
      }
    }
  }
  // The window: only when all its selectable text forms one scope.
  std::optional<size_t> scope;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    if (!live_selectable(*this, i)) continue;
    const size_t s = scope_of(*this, i);
    if (scope && *scope != s) return false;
    scope = s;
  }
  return scope && select_under(*scope);
}

bool Runtime::selection_key(const edit::keys::KeyEvent& event, el::tx::Tx& tx) {
  const auto* command = std::get_if<edit::keys::key::Command>(&event.key);
  if (!command || (command->ch != U'a' && command->ch != U'c')) return false;
  if (!event.cmd || event.shift || event.alt || (event.ctrl && event.logo) || focused_input()) return false;
  const std::optional<vs::EndAt> a = vs::selection_holder_end(*this);
  if (!a) {
    vs::clear_held(selection.held);
    vs::sync_selection_pins(*this);
    return command->ch == U'a' && select_all_key();
  }
  if (command->ch == U'a') return select_all_key();
  const std::string path(vs::end_path(*this, *a));
  std::optional<std::string> text = copy_text();
  if (!text) return false;
  log_event("copy " + path);
  tx.copy(std::move(*text));
  return true;
}

}  // namespace vorn::runtime
