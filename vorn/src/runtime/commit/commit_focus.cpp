#include "vorn/src/runtime/commit/commit_focus.h"

#include <algorithm>

#include "vorn/src/el/focus.h"
#include "vorn/src/el/input_spec.h"
#include "vorn/src/runtime/runtime.h"

namespace vorn::runtime::commit_focus {
namespace {

bool edit_focused(const types::Node& n) { return n.input && n.input->edit.focused; }

bool focusable(const types::Node& n) { return n.focus && n.focus->focusable; }

const types::Node* at_path(std::span<const types::Node> nodes, std::string_view path, size_t* index = nullptr) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].path != path) continue;
    if (index) *index = i;
    return &nodes[i];
  }
  return nullptr;
}

// The previous list already holds this focused edit: same key path, or the same history.
bool represented(std::span<const types::Node> old, std::string_view path, const edit::TextEdit& edit) {
  const auto history = edit.weak_history();
  return std::any_of(old.begin(), old.end(), [&](const types::Node& o) {
    return edit_focused(o) && (o.path == path || o.input->edit.matches_history(history));
  });
}

// The focused edit of the inputs kept by key outside the list with the smallest key, passing
// over `skip` and, when `fresh_only`, those the previous list already holds.
std::optional<std::string> smallest_focused_kept(const Runtime& rt, std::span<const types::Node> old,
                                                 const std::optional<std::string>& skip, bool fresh_only) {
  std::optional<std::string> best;
  for (const auto& [key, input] : rt.input_specs) {
    if (!input || !input->edit.focused || (skip && key == *skip)) continue;
    if (fresh_only && represented(old, key, input->edit)) continue;
    if (!best || key < *best) best = key;
  }
  return best;
}

std::optional<std::string> target_of(const Runtime& rt, std::span<const types::Node> old,
                                     std::span<const types::Node> fresh) {
  const std::optional<std::string>& focus = rt.focus_path;
  // 1. An edit the application marked focused, in the tree and not focused before.
  for (size_t i = 0; i < fresh.size(); ++i) {
    const types::Node& n = fresh[i];
    if (!edit_focused(n) || (focus && n.path == *focus) || !reachable(fresh, i)) continue;
    if (!represented(old, n.path, n.input->edit)) return n.path;
  }
  // 2. ... or kept by key outside the tree.
  if (auto kept = smallest_focused_kept(rt, old, focus, true)) return kept;
  // 3. (A leaving element's successor takes focus here once focus specs name successors.)
  // 4. The current focus while it can still hold it.
  if (focus) {
    size_t i = 0;
    if (const types::Node* n = at_path(fresh, *focus, &i); n && reachable(fresh, i) && (focusable(*n) || edit_focused(*n)))
      return focus;
    if (const auto kept = rt.input_specs.find(*focus); kept != rt.input_specs.end() && kept->second &&
                                                          kept->second->edit.focused)
      return focus;
  }
  // 5-6. Any focused edit, in the tree first.
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (edit_focused(fresh[i]) && reachable(fresh, i)) return fresh[i].path;
  }
  return smallest_focused_kept(rt, old, std::nullopt, false);
}

// The rest of `path` below `stack` ("stack/rest"), when the path lies inside it.
std::optional<std::string_view> inside(std::string_view path, std::string_view stack) {
  if (path.size() <= stack.size() + 1 || !path.starts_with(stack) || path[stack.size()] != '/') return std::nullopt;
  return path.substr(stack.size() + 1);
}

bool names_row(std::string_view rest, std::string_view row) {
  return rest == row || (rest.starts_with(row) && rest.size() > row.size() && rest[row.size()] == '/');
}

}  // namespace

bool reachable(std::span<const types::Node> nodes, size_t i) {
  const types::Node& n = nodes[i];
  if (n.vacated || !(n.layout_result[6] > 0) || !(n.layout_result[7] > 0)) return false;
  for (std::optional<size_t> at = i; at; at = nodes[*at].parent) {
    if (*at >= nodes.size() || !(nodes[*at].visual.opacity > 0)) return false;
  }
  return true;
}

bool set_focus(Runtime& rt, std::optional<std::string> target) {
  if (rt.focus_path == target) return false;
  rt.focus_path = std::move(target);
  return true;
}

bool sync_requested_focus(Runtime& rt, std::span<const types::Node> fresh) {
  const bool changed = set_focus(rt, target_of(rt, rt.nodes, fresh));
  // While a press is held, focus may still move back: the fallback waits for its release.
  if (!rt.turn.pressed) rt.last_focus = rt.focus_path;
  return changed;
}

void resync_focus_rows(Runtime& rt) {
  if (rt.virtual_lists.empty()) return;
  size_t focused = 0;
  const types::Node* node = rt.focus_path ? at_path(rt.nodes, *rt.focus_path, &focused) : nullptr;
  for (auto& [stack, list] : rt.virtual_lists) {
    const auto rest = rt.focus_path ? inside(*rt.focus_path, stack) : std::nullopt;
    if (!rest) {
      list.focus_key.reset();
      continue;
    }
    if (node) {
      // The focused node's ancestor whose parent is the stack is the row.
      for (std::optional<size_t> at = focused; at; at = rt.nodes[*at].parent) {
        const auto parent = rt.nodes[*at].parent;
        if (parent && rt.nodes[*parent].path == stack) {
          list.focus_key = rt.nodes[*at].key;
          break;
        }
      }
      continue;
    }
    // The row is not mounted: keep the row while the path still names it, else find it by key.
    if (list.focus_key && names_row(*rest, *list.focus_key)) continue;
    list.focus_key.reset();
    for (const std::string& key : list.keys()) {
      if (names_row(*rest, key)) {
        list.focus_key = key;
        break;
      }
    }
  }
}

}  // namespace vorn::runtime::commit_focus
