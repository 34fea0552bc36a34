#include "vorn/src/engine/runtime/commit/commit_focus.h"

#include <algorithm>

#include "vorn/src/text/edit/history.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/commit/clear_old_nodes.h"
#include "vorn/src/engine/runtime/commit/stayed_runs.h"
#include "vorn/src/engine/runtime/runtime.h"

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

bool edit_in(const types::Node& n) { return n.input && n.input->edit_accessor; }

// The previous list already holds this focused edit: same key path, or the same history.
bool represented(std::span<const types::Node> old, std::string_view path, const edit::TextEdit& edit) {
  const auto history = edit.weak_history();
  return std::any_of(old.begin(), old.end(), [&](const types::Node& o) {
    return edit_focused(o) && (o.path == path || o.input->edit.matches_history(history));
  });
}

// The edit's history belongs to an input that left the tree while focused.
bool departed(const Runtime& rt, const edit::TextEdit& edit) {
  return std::any_of(rt.focus.input_histories.begin(), rt.focus.input_histories.end(),
                     [&](const auto& h) { return edit.matches_history(h); });
}

// The focused edit of the inputs kept by key outside the list with the smallest key, passing
// over `skip` and, when `fresh_only`, those the previous list already holds and (while focus
// rests on a focused edit) those whose input left the tree while focused.
std::optional<std::string> smallest_focused_kept(const Runtime& rt, std::span<const types::Node> old,
                                                 const std::optional<std::string>& skip, bool fresh_only,
                                                 bool on_focused_edit) {
  std::optional<std::string> best;
  for (const auto& [key, input] : rt.tree.input_specs) {
    if (!input || !input->edit.focused || (skip && key == *skip)) continue;
    if (fresh_only && (represented(old, key, input->edit) || (on_focused_edit && departed(rt, input->edit)))) continue;
    if (!best || key < *best) best = key;
  }
  return best;
}

bool under(std::string_view path, std::string_view root) {
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

// The runs of the applied list's indices [first, end) that still hold their nodes' parts, in
// order: the runs memo reuse moved out (`taken`) left only vacated entries.
std::vector<std::pair<size_t, size_t>> unmoved_runs(size_t count, std::span<const memo_reuse::MovedSpan> carried) {
  std::vector<std::pair<size_t, size_t>> runs, scratch;
  apply_scratch::for_each_released(count, carried, scratch, [&](size_t first, size_t end) { runs.emplace_back(first, end); });
  return runs;
}

// Records the histories of focused edits whose inputs leave the tree altogether.
void remember_departing(Runtime& rt, std::span<const types::Node> fresh,
                        std::span<const std::pair<size_t, size_t>> unmoved) {
  for (const auto& [first, end] : unmoved)
    for (size_t i = first; i < end; ++i) {
      const types::Node& o = rt.tree.nodes[i];
      if (!edit_focused(o)) continue;
      const edit::TextEdit& edit = o.input->edit;
      const auto history = edit.weak_history();
      if (history.expired()) continue;
      auto same = [&](const types::Node& n) { return n.path == o.path || (n.input && n.input->edit.matches_history(history)); };
      if (std::any_of(fresh.begin(), fresh.end(), same)) continue;
      if (std::any_of(rt.tree.input_specs.begin(), rt.tree.input_specs.end(),
                      [&](const auto& e) { return e.second && e.second->edit.matches_history(history); }))
        continue;
      if (departed(rt, edit)) continue;
      rt.focus.input_histories.push_back(history);
    }
}

bool names_successor(std::span<const types::Node> old, std::span<const std::pair<size_t, size_t>> unmoved) {
  for (const auto& [first, end] : unmoved)
    for (size_t i = first; i < end; ++i)
      if (old[i].focus && old[i].focus->successor) return true;
  return false;
}

// The element a leaving one names as its successor takes focus that was on or inside it: the
// first reachable focusable node of the successor's subtree, a preferred (current) one first.
std::optional<std::string> handoff(const Runtime& rt, std::span<const types::Node> fresh,
                                   std::span<const std::pair<size_t, size_t>> unmoved) {
  const std::optional<std::string>& reference = rt.focus.path ? rt.focus.path : rt.commits.last_focus;
  if (!reference) return std::nullopt;
  std::span<const types::Node> old = rt.tree.nodes;
  for (auto run = unmoved.rbegin(); run != unmoved.rend(); ++run)
    for (size_t i = run->second; i-- > run->first;) {
      const types::Node& o = old[i];
      if (!o.focus || !o.focus->successor || rt.subtree_exiting(i)) continue;
      if (std::any_of(fresh.begin(), fresh.end(), [&](const types::Node& n) { return n.path == o.path; })) continue;
      std::string_view compared = o.path;
      // A bare marker left in a container (no children, nothing to focus, no size) speaks for its parent.
      const bool container = std::any_of(old.begin() + long(i) + 1, old.end(), [&](const types::Node& n) { return n.parent == i; });
      if (!container && !focusable(o) && !o.input && o.layout_result[6] == 0 && o.layout_result[7] == 0) {
        if (!o.parent) continue;
        const types::Node& parent = old[*o.parent];
        compared = parent.path;
        if (compared.empty()) {
          // Its path string went to the new node that carries its identity.
          const auto now = std::find_if(fresh.begin(), fresh.end(), [&](const types::Node& n) { return n.id == parent.id; });
          if (now == fresh.end()) continue;
          compared = now->path;
        }
      }
      if (!under(*reference, compared)) continue;
      const auto s = std::find_if(fresh.begin(), fresh.end(), [&](const types::Node& n) { return n.key == o.focus->successor; });
      if (s == fresh.end()) continue;
      std::optional<size_t> first, preferred;
      for (size_t j = size_t(s - fresh.begin()); j < fresh.size() && !preferred && under(fresh[j].path, s->path); ++j) {
        if (!(focusable(fresh[j]) || edit_in(fresh[j])) || !reachable(fresh, j)) continue;
        if (!first) first = j;
        if (fresh[j].focus && fresh[j].focus->current) preferred = j;
      }
      if (const auto pick = preferred ? preferred : first) return fresh[*pick].path;
    }
  return std::nullopt;
}

std::optional<std::string> target_of(const Runtime& rt, std::span<const types::Node> fresh,
                                     std::span<const uint32_t> inputs,
                                     std::span<const std::pair<size_t, size_t>> unmoved) {
  std::span<const types::Node> old = rt.tree.nodes;
  const std::optional<std::string>& focus = rt.focus.path;
  // Focus rests on a focused edit, in the tree or kept by key.
  bool on_focused_edit = false;
  if (focus) {
    if (const types::Node* n = at_path(fresh, *focus); n && !n->vacated && n->input) {
      on_focused_edit = n->input->edit.focused;
    } else if (const auto kept = rt.tree.input_specs.find(*focus); kept != rt.tree.input_specs.end() && kept->second) {
      on_focused_edit = kept->second->edit.focused;
    }
  }
  // 1. An edit the application marked focused, in the tree and not focused before.
  for (const size_t i : inputs) {
    const types::Node& n = fresh[i];
    if (!edit_focused(n) || (focus && n.path == *focus) || !reachable(fresh, i)) continue;
    if (represented(old, n.path, n.input->edit) || (on_focused_edit && departed(rt, n.input->edit))) continue;
    return n.path;
  }
  // 2. ... or kept by key outside the tree.
  if (auto kept = smallest_focused_kept(rt, old, focus, true, on_focused_edit)) return kept;
  // 3. A leaving element's successor.
  if (auto successor = handoff(rt, fresh, unmoved)) return successor;
  // 4. The current focus while it can still hold it.
  if (focus) {
    size_t i = 0;
    if (const types::Node* n = at_path(fresh, *focus, &i); n && reachable(fresh, i) && (focusable(*n) || edit_focused(*n)))
      return focus;
    if (const auto kept = rt.tree.input_specs.find(*focus); kept != rt.tree.input_specs.end() && kept->second &&
                                                          kept->second->edit.focused)
      return focus;
  }
  // 5-6. Any focused edit, in the tree first.
  for (const size_t i : inputs) {
    if (edit_focused(fresh[i]) && reachable(fresh, i)) return fresh[i].path;
  }
  return smallest_focused_kept(rt, old, std::nullopt, false, false);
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
  if (n.vacated || n.inert || !(n.layout_result[6] > 0) || !(n.layout_result[7] > 0)) return false;
  for (std::optional<size_t> at = i; at; at = nodes[*at].parent) {
    if (*at >= nodes.size() || !(nodes[*at].visual.opacity > 0)) return false;
  }
  return true;
}

bool sync_requested_focus(Runtime& rt, std::vector<types::Node>& fresh) {
  std::vector<uint32_t> inputs;
  for (size_t i = 0; i < fresh.size(); ++i)
    if (fresh[i].input) inputs.push_back(static_cast<uint32_t>(i));
  return sync_requested_focus(rt, fresh, inputs);
}

bool sync_requested_focus(Runtime& rt, std::vector<types::Node>& fresh, std::span<const uint32_t> inputs,
                          std::span<const memo_reuse::MovedSpan> carried, flatten::StayedRuns* stayed) {
  const std::vector<std::pair<size_t, size_t>> unmoved = unmoved_runs(rt.tree.nodes.size(), carried);
  remember_departing(rt, fresh, unmoved);
  // A leaving element's successor is found by the parents of the whole previous list.
  if (stayed && stayed->pending() && names_successor(rt.tree.nodes, unmoved)) stayed->vacate_all(rt.tree.nodes, fresh);
  const std::optional<std::string> target = target_of(rt, fresh, inputs, unmoved);
  // Focus handlers see the list focus moves in; no index may describe the other list meanwhile.
  auto swap_lists = [&] {
    std::swap(rt.tree.nodes, fresh);
    rt.tree.key_index.built_for.reset();
    rt.turn.exit_mask.reset();
  };
  swap_lists();
  // The view may read focus: a move measures again, as does an input that changed with it.
  const bool moved = rt.focus.path != target;
  bool changed;
  {
    struct InputNodes {
      Runtime& rt;
      ~InputNodes() { rt.focus.input_nodes.reset(); }
    } const told{rt};
    rt.focus.input_nodes = inputs;
    changed = rt.set_focus(target, rt.paint.focus_visible) || moved;
  }
  swap_lists();
  // A text-input drag whose input is gone from the new list ends here.
  if (const auto& pressed = rt.input_click.drag;
      pressed && std::none_of(inputs.begin(), inputs.end(), [&](uint32_t i) { return fresh[i].path == *pressed; }))
    rt.input_click.drop_drag();
  // While a press is held, focus may still move back: the fallback waits for its release.
  if (!rt.pointer.capture) rt.commits.last_focus = rt.focus.path;
  // Histories stay while their input is away; once it is back, or its history is gone, they go.
  std::erase_if(rt.focus.input_histories, [&](const std::weak_ptr<edit::history::History>& h) {
    if (h.expired()) return true;
    auto back = [&](const edit::TextEdit& e) { return e.matches_history(h); };
    return std::any_of(inputs.begin(), inputs.end(), [&](uint32_t i) { return back(fresh[i].input->edit); }) ||
           std::any_of(rt.tree.input_specs.begin(), rt.tree.input_specs.end(),
                       [&](const auto& e) { return e.second && back(e.second->edit); });
  });
  return changed;
}

void resync_focus_rows(Runtime& rt) {
  if (rt.tree.virtual_lists.empty()) return;
  size_t focused = 0;
  const types::Node* node = rt.focus.path ? at_path(rt.tree.nodes, *rt.focus.path, &focused) : nullptr;
  for (auto& [stack, list] : rt.tree.virtual_lists) {
    const auto rest = rt.focus.path ? inside(*rt.focus.path, stack) : std::nullopt;
    if (!rest) {
      list.focus_key.reset();
      continue;
    }
    if (node) {
      // The focused node's ancestor whose parent is the stack is the row.
      for (std::optional<size_t> at = focused; at; at = rt.tree.nodes[*at].parent) {
        const auto parent = rt.tree.nodes[*at].parent;
        if (parent && rt.tree.nodes[*parent].path == stack) {
          list.focus_key = rt.tree.nodes[*at].key;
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
