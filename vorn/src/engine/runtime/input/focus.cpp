// The focus record: moving focus, which elements can take it, the Tab stops, and which elements
// an open modal leaves reachable.
#include <algorithm>

#include "base/src/fatal.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/engine/runtime/input/focus_record.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/virtual/selection.h"

namespace vorn::runtime {
namespace {

// A text input's edit follows focus: the model's edit takes the input's line mode and secure
// entry and its focus flag; the input's own copy then shows the model's state. True when the
// model's edit changed.
bool sync_bound_input(el::InputSpec& input, states::States& states, bool focused) {
  edit::TextEdit& edit = (*input.edit_accessor)(states);
  edit.line_mode = input.flags[1] != 0 ? 1 : 2;
  bool changed = false;
  if ((input.flags[0] != 0 || input.edit.secure()) && !edit.secure()) {
    edit.set_secure(true);
    changed = true;
  }
  if (edit.focused != focused) {
    edit.focused = focused;
    if (!focused && edit.preedit) edit.clear_preedit();  // its buffer wipes itself
    changed = true;
  } else if (!focused && edit.preedit) {
    edit.clear_preedit();
    changed = true;
  }
  if (changed) {
    edit.break_history_group();  // the next typing is an undo step of its own
    input.edit = edit;
  }
  return changed;
}

}  // namespace

namespace focus {

bool sync_input_focus(el::InputSpec& input, states::States& states, bool focused) {
  if (!input.edit_accessor) {
    input.edit.focused = focused;
    return false;
  }
  return sync_bound_input(input, states, focused);
}

}  // namespace focus

bool Runtime::set_focus(std::optional<std::string> key, bool keyboard) {
  // A release-all handler that asks for focus or a blur while a move runs is heard after it.
  if (focus.focus_move) {
    focus.focus_move->then.emplace(std::move(key));
    return false;
  }
  focus.focus_move.emplace();
  bool changed = move_focus(std::move(key), keyboard);
  while (focus.focus_move->then) changed |= move_focus(*std::exchange(focus.focus_move->then, std::nullopt), keyboard);
  focus.focus_move.reset();
  return changed;
}

bool Runtime::move_focus(std::optional<std::string> key, bool keyboard) {
  input_click.on_focus_change(key);
  bool changed = false;
  if (focus.path != key) {
    paint.hover_focus = false;
    focus.focused_link.reset();
    paint.ime_area.reset();
    paint.focus_moved = true;
    if (key) unpin_selection(*key, keyboard);
    // The element losing focus hears that every key was released, once per move.
    if (focus.path && std::find(focus.focus_move->offered.begin(), focus.focus_move->offered.end(), *focus.path) ==
                          focus.focus_move->offered.end()) {
      focus.focus_move->offered.push_back(*focus.path);
      el::tx::Tx own = transaction();
      uint8_t consumed = el::tx::Tx::kConsumedUndecided;
      changed = offer_physical(input::physical_input::Lost{}, own, consumed);
      latch_requests(own);
      action::merge(frame_input.tx, std::move(own));
    }
  }
  states::States s = handler_states();
  const auto sync_node = [&](types::Node& n) {
    if (n.input) changed |= focus::sync_input_focus(*n.input, s, key && n.path == *key);
  };
  if (focus.input_nodes) {
    for (const uint32_t i : *focus.input_nodes) sync_node(tree.nodes[i]);
  } else {
    for (types::Node& n : tree.nodes) sync_node(n);
  }
  for (auto& [path, input] : tree.input_specs) {
    if (input) changed |= focus::sync_input_focus(*input, s, key && path == *key);
  }
  if (key) commits.last_focus = *key;
  focus.path = std::move(key);
  paint.focus_visible = keyboard;
  note_slot_focus();
  return changed;
}

void Runtime::unpin_selection(const std::string& key, bool keyboard) {
  namespace vs = selectable::virtual_selection;
  const std::optional<vs::EndAt> anchor = vs::selection_holder_end(*this);
  if (!anchor || (selection.held.focus && !vs::focus_holder_end(*this, *anchor))) return;
  if (!(selection.held.anchor_virtual || selection.held.focus_virtual) || selection.held.anchor_path == key) return;
  const std::optional<size_t> at = node(key);
  if (keyboard || (at && tree.nodes[*at].input) || tree.input_specs.contains(key)) {
    vs::clear_held(selection.held);
    vs::sync_selection_pins(*this);
  }
}

bool Runtime::focus_ring_visible(size_t i) const {
  if (!paint.focus_visible || !focus.path) return false;
  for (std::optional<size_t> at = i; at; at = tree.nodes[*at].parent) {
    if (tree.nodes[*at].path == *focus.path) return true;
    if (focus_record::spec_of(tree.nodes[*at]).focusable) return false;
  }
  return false;
}

bool Runtime::reachable(size_t i) const {
  if (i >= tree.nodes.size()) fatal("reachable: node index outside the node list");
  const types::Node& n = tree.nodes[i];
  for (auto at = n.parent; at; at = tree.nodes[*at].parent) {
    if (*at >= tree.nodes.size()) fatal("reachable: parent index outside the node list");
    if (!(tree.nodes[*at].visual.opacity > 0)) return false;
  }
  if (n.inert || n.vacated) return false;
  if (behind_modal(i)) return false;
  if (subtree_exiting(i)) return false;
  return n.visual.opacity > 0 && n.layout_result[6] > 0 && n.layout_result[7] > 0;
}

std::optional<size_t> Runtime::node(std::string_view path) const {
  const auto held_at = [&](size_t i) {
    if (tree.nodes[i].path != path || subtree_exiting(i)) return false;
    for (std::optional<size_t> at = i; at; at = tree.nodes[*at].parent)
      if (!motion.scene.contains(tree.nodes[*at].id)) return false;
    return true;
  };
  // The node the key path's id names answers at once (key paths are unique unless keys repeat,
  // which the commit reports); otherwise the list is walked.
  if (const auto id = tree.node_ids.find(std::string(path)); id != tree.node_ids.end()) {
    if (const auto at = tree.node_index.find(id->second); at != tree.node_index.end() && at->second < tree.nodes.size() &&
                                                     held_at(at->second))
      return at->second;
  }
  for (size_t i = 0; i < tree.nodes.size(); ++i)
    if (held_at(i)) return i;
  return std::nullopt;
}

std::optional<size_t> Runtime::group(std::span<const types::Node> list, size_t i) {
  for (auto at = list[i].parent; at; at = list[*at].parent) {
    if (focus_record::spec_of(list[*at]).group) return at;
  }
  return std::nullopt;
}

std::vector<size_t> Runtime::tab_order() const {
  std::vector<size_t> candidates;
  std::vector<std::optional<size_t>> groups;  // each candidate's group, found once
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    if (focus_record::takes_focus(tree.nodes[i]) && focus_record::spec_of(tree.nodes[i]).tab_index >= 0 && reachable(i)) {
      candidates.push_back(i);
      groups.push_back(group(tree.nodes, i));
    }
  }
  // One stop per group: the focused member, else the current one, else the first.
  FxHashMap<size_t, size_t> stop_of;
  for (size_t k = 0; k < candidates.size(); ++k) {
    if (!groups[k]) continue;
    const size_t i = candidates[k];
    const auto [at, fresh] = stop_of.try_emplace(*groups[k], i);
    if (fresh) continue;
    const types::Node& held = tree.nodes[at->second];
    if (focus.path && held.path == *focus.path) continue;
    if (focus.path && tree.nodes[i].path == *focus.path) at->second = i;
    else if (!focus_record::spec_of(held).current && focus_record::spec_of(tree.nodes[i]).current) at->second = i;
  }
  size_t kept = 0;
  for (size_t k = 0; k < candidates.size(); ++k)
    if (!groups[k] || stop_of.at(*groups[k]) == candidates[k]) candidates[kept++] = candidates[k];
  candidates.resize(kept);
  // Positive indexes first, ascending; the rest keep tree order.
  const auto positive = [&](size_t i) { return focus_record::spec_of(tree.nodes[i]).tab_index > 0; };
  const auto split = std::stable_partition(candidates.begin(), candidates.end(), positive);
  std::stable_sort(candidates.begin(), split, [&](size_t a, size_t b) {
    return focus_record::spec_of(tree.nodes[a]).tab_index < focus_record::spec_of(tree.nodes[b]).tab_index;
  });
  return candidates;
}

void Runtime::refresh_modal_index() {
  focus.modal.reset();
  // The last modal held with all its ancestors; only the modals when the list's traits name them.
  const auto held_modal = [&](size_t i) {
    if (!tree.nodes[i].handlers->modal || subtree_exiting(i)) return false;
    bool held = true;
    for (std::optional<size_t> at = i; at && held; at = tree.nodes[*at].parent) held = motion.scene.contains(tree.nodes[*at].id);
    return held;
  };
  if (tree.traits_current()) {
    const auto& listed = tree.traits.entries;
    for (auto e = listed.rbegin(); e != listed.rend() && !focus.modal; ++e)
      if ((e->traits & list_traits::kModal) && held_modal(e->index)) focus.modal = e->index;
  } else {
    for (size_t i = tree.nodes.size(); i-- > 0 && !focus.modal;)
      if (held_modal(i)) focus.modal = i;
  }
  focus.modal_reach.clear();
  if (!focus.modal) return;
  focus.modal_reach.assign(tree.nodes.size(), 0);
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& n = tree.nodes[i];
    // The drawn window caption stays usable.
    const bool caption = focus_record::has_key(n, "vorn-caption") && n.parent &&
                         focus_record::has_key(tree.nodes[*n.parent], "vorn-frame");
    focus.modal_reach[i] = i >= *focus.modal || caption;
  }
  // Descendants of reached nodes, and nodes anchored to one, are reached too.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
      if (focus.modal_reach[i] || subtree_exiting(i)) continue;
      const types::Node& n = tree.nodes[i];
      bool joins = n.parent && focus.modal_reach[*n.parent];
      if (!joins && n.cold.present() && n.cold->anchor) {
        const std::string& target = n.cold->anchor->key;
        for (size_t j = 0; j < tree.nodes.size() && !joins; ++j) joins = focus.modal_reach[j] && focus_record::has_key(tree.nodes[j], target);
      }
      if (joins) changed = true, focus.modal_reach[i] = 1;
    }
  }
}

}  // namespace vorn::runtime
