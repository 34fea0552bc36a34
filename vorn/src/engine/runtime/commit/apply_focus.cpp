#include "vorn/src/engine/runtime/commit/apply_focus.h"

#include <algorithm>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::apply_focus {
namespace {

std::optional<size_t> first_at(const Runtime& rt, const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    if (rt.tree.nodes[i].path == *path) return i;
  }
  return std::nullopt;
}

bool at_or_under(std::string_view path, std::string_view root) {
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

bool inside_modal(const Runtime& rt, std::optional<size_t> i) {
  return i && !rt.tree.nodes[*i].vacated && *i < rt.focus.modal_reach.size() && rt.focus.modal_reach[*i];
}

bool editable(const types::Node& n) { return n.input && n.input->edit_accessor; }

// Modals that closed since the last apply hand focus back, newest first.
void return_from_closed(Runtime& rt) {
  while (!rt.focus.focus_returns.empty() && !rt.node(rt.focus.focus_returns.back().first)) {
    auto [modal, saved] = std::move(rt.focus.focus_returns.back());
    rt.focus.focus_returns.pop_back();
    const bool gone = !rt.focus.path || at_or_under(*rt.focus.path, modal) || !rt.node(*rt.focus.path);
    if (!gone) continue;  // the user moved focus elsewhere while the modal was open
    if (saved && !rt.node(*saved)) saved.reset();
    rt.set_focus(std::move(saved), rt.paint.focus_visible);
  }
}

void keep_inside_open(Runtime& rt) {
  const size_t m = *rt.focus.modal;
  const std::string& path = rt.tree.nodes[m].path;
  const auto focused = first_at(rt, rt.focus.path);
  if (std::none_of(rt.focus.focus_returns.begin(), rt.focus.focus_returns.end(), [&](const auto& e) { return e.first == path; })) {
    // When this commit already moved focus inside, the focus from before it is the one to return to.
    std::optional<std::string> saved = inside_modal(rt, focused) ? rt.commits.measured_focus : rt.focus.path;
    rt.focus.focus_returns.emplace_back(path, std::move(saved));
    // The modal takes the pointer: a live drag hears its cancelled end before the capture goes,
    // a drag-out not yet handed to the platform ends cancelled, and a text drag stops.
    rt.pointer.hovered.reset();
    rt.cancel_drag();
    rt.cancel_drag_out();
    rt.pointer.capture.reset();
    rt.pointer.secondary_capture.reset();
    rt.input_click.clear();
  }
  if (inside_modal(rt, focused)) return;
  const std::vector<size_t> stops = rt.tab_order();
  rt.set_focus(rt.tree.nodes[stops.empty() ? m : stops.front()].path, rt.paint.focus_visible);
}

void enter_group(Runtime& rt) {
  const auto f = first_at(rt, rt.focus.path);
  if (!f) return;
  const types::Node& focused = rt.tree.nodes[*f];
  if (focused.input || (focused.focus && focused.focus->focusable)) return;
  // The group the focused part belongs to: the container itself when focus rests on it.
  const auto g = focused.focus && focused.focus->group ? f : Runtime::group(rt.tree.nodes, *f);
  if (!g || !rt.tree.nodes[*g].focus->enter_at_current) return;
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i) {
    const types::Node& n = rt.tree.nodes[i];
    const bool current = n.focus && n.focus->current && n.focus->focusable;
    if ((current || editable(n)) && Runtime::group(rt.tree.nodes, i) == g && rt.reachable(i)) {
      rt.set_focus(n.path, rt.paint.focus_visible);
      return;
    }
  }
}

}  // namespace

void repair_focus(Runtime& rt) {
  return_from_closed(rt);
  if (rt.focus.modal) keep_inside_open(rt);
  enter_group(rt);
}

}  // namespace vorn::runtime::apply_focus
