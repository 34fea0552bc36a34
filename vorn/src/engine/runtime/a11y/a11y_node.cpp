// One accessibility node from one runtime node: role, name, description, value, numbers, states,
// bounds, scrolling and the actions an assistive technology may ask for.
#include <algorithm>

#include "sys/a11y_model/roles.h"
#include "vorn/src/view/el/visual.h"
#include "vorn/src/engine/runtime/a11y/a11y_facts.h"
#include "vorn/src/engine/runtime/a11y/a11y_node.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/src/engine/runtime/input/node_traits.h"

namespace vorn::runtime {

using namespace a11y_facts;
using vorn::a11y::Action;
using vorn::a11y::Role;

namespace {

// Counted in bytes. gather_words stops walking at this size and push_words cuts to it, so both
// must use the same constant.
constexpr size_t kWordsLimit = 400;

std::string_view trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\n\r\f\v");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(a, b - a + 1);
}

// For these roles a node with neither a label nor its own text takes its name from its
// descendants; with any other role it stays unnamed.
bool named_from_content(Role r) {
  switch (r) {
    case Role::Cell: case Role::Row: case Role::ListItem: case Role::TreeItem: case Role::ListBoxOption:
    case Role::DefaultButton: case Role::RowHeader: case Role::ColumnHeader: case Role::Switch: case Role::Alert:
    case Role::GridCell: case Role::Heading: case Role::MenuItemCheckBox: case Role::MenuItemRadio:
    case Role::Status: case Role::Tab: case Role::Tooltip:
      return true;
    default: return false;
  }
}

bool takes_selected(Role r) {
  return r == Role::Row || r == Role::ListItem || r == Role::TreeItem || r == Role::ListBoxOption ||
         r == Role::MenuListOption || r == Role::Tab || r == Role::GridCell;
}

// Starts at the parent, so a node that is itself a focus group does not count as being in one.
bool in_focus_group(const Runtime& rt, size_t i) {
  for (auto at = rt.tree.nodes[i].parent; at; at = rt.tree.nodes[*at].parent)
    if (rt.tree.nodes[*at].focus && rt.tree.nodes[*at].focus->group) return true;
  return false;
}

// Words of the visible descendants of node `i`, for a node that names itself from its content.
std::string gather_words(const Runtime& rt, size_t i) {
  std::string words;
  // Entry j - i belongs to node j. Each visited node pushes exactly one entry, even when skipped,
  // or the parent lookup below would read the wrong node. It also relies on parents coming before
  // their children in the list.
  std::vector<uint8_t> skipped;  // per visited node, from i
  skipped.push_back(0);
  for (size_t j = i + 1; j < rt.tree.nodes.size() && words.size() <= kWordsLimit - 1; ++j) {
    const types::Node& n = rt.tree.nodes[j];
    // The subtree is one contiguous run, so the first node whose parent lies before i ends it.
    if (!n.parent || *n.parent < i) break;
    skipped.push_back(skipped[*n.parent - i]);
    if (skipped.back()) continue;
    // Marking the node is enough to drop its whole subtree, because children copy their parent's
    // entry.
    if (n.cold->a11y.hidden || faded_out(n) || secret(n)) {
      skipped.back() = 1;
      continue;
    }
    // A label speaks for everything beneath it, so the descendants are skipped and their words are
    // not repeated. Plain text does not stop the descent.
    if (labelled(n)) {
      a11y_node::push_words(words, *n.cold->label);
      skipped.back() = 1;
    } else if (plain_text(n)) {
      a11y_node::push_words(words, n.text->source_text());
    }
  }
  return words;
}

}  // namespace

namespace a11y_node {

void push_words(std::string& buffer, std::string_view text) {
  const std::string_view t = trimmed(text);
  if (t.empty()) return;
  // Measured before the space goes in: at 398 bytes the space makes 399 and leaves one byte for
  // text. At 399 only the space is added, and the resulting 400 ends the loop in gather_words.
  const bool room = buffer.size() <= kWordsLimit - 2;
  if (!buffer.empty()) buffer += ' ';
  if (!room || buffer.size() >= kWordsLimit) return;
  // t[n] is the first byte left out. With two bytes free, "aé" (three bytes) starts at n = 2,
  // which is a continuation byte, so n drops to 1 and only "a" is appended.
  size_t n = std::min(t.size(), kWordsLimit - buffer.size());
  // Back to a character boundary: never split a character.
  while (n < t.size() && n > 0 && (static_cast<unsigned char>(t[n]) & 0xc0) == 0x80) --n;
  buffer.append(t.substr(0, n));
}

}  // namespace a11y_node

// The role mapping decides first. A node it gives no role still becomes a Group when it is
// focusable and reachable; otherwise the result is empty, and patch compares that emptiness with
// whether the node had a slot.
std::optional<Role> Runtime::a11y_role(size_t i) const {
  const types::Node& n = tree.nodes[i];
  vorn::a11y::roles::RoleFacts f;
  f.pressable = node_traits::pressable(n);
  f.text_input = n.input.operator bool();
  f.multi_line = n.input && !n.input->flags[1];
  f.secret = secret(n);
  f.scroll_viewport = scroll_viewport(*this, n);
  f.modal = n.handlers.present() && n.handlers->modal.has_value();
  f.default_button = n.focus && n.focus->default_button;
  f.labelled = labelled(n);
  f.keyed = n.key.has_value();
  // Concealed text counts as text even when its source is blank.
  f.has_text = plain_text(n) && (!blank(n.text->source_text()) || concealed_text(n));
  f.has_image = n.visual.cold.present() && (n.visual.cold->image || n.visual.cold->video);
  if (const auto role = vorn::a11y::roles::map(n.role, f)) return role;
  if (n.focus && n.focus->focusable && reachable(i)) return Role::Group;
  return std::nullopt;
}

std::optional<size_t> Runtime::a11y_active_descendant(size_t i) const {
  const types::Node& n = tree.nodes[i];
  if (!n.cold->a11y.more || !n.cold->a11y.more->active_descendant) return std::nullopt;
  const std::string& key = *n.cold->a11y.more->active_descendant;
  std::optional<size_t> found;
  // The node's own subtree is searched first, so a descendant with the key wins over a node
  // elsewhere that shares it.
  for (size_t j = i + 1; j < tree.nodes.size(); ++j) {
    if (!tree.nodes[j].parent || *tree.nodes[j].parent < i) break;
    if (tree.nodes[j].named(key)) {
      found = j;
      break;
    }
  }
  for (size_t j = 0; !found && j < tree.nodes.size(); ++j)
    if (tree.nodes[j].named(key)) found = j;
  // An exiting match yields nothing; the search does not go on to another node with the same key.
  if (!found || subtree_exiting(*found)) return std::nullopt;
  return found;
}

// The order of the steps matters: the value may be set from the node's text, then replaced by a
// declared value, and finally replaced or cleared for a text input.
vorn::a11y::Node Runtime::a11y_node(size_t i, Role role, const a11y_tree::Walk& walk) const {
  if (i >= tree.nodes.size()) fatal("a11y_node: node index outside the node list");
  const types::Node& n = tree.nodes[i];
  const types::NodeCold& cold = *n.cold;
  const el::a11y::A11y& desc = cold.a11y;
  const el::a11y::A11yMore* more = desc.more ? &*desc.more : nullptr;
  vorn::a11y::Node out;
  out.role = role;
  if (n.key) out.key = *n.key;
  const bool has_label = labelled(n);
  if (has_label) out.label = *cold.label;
  if (!has_label && !plain_text(n) && named_from_content(role)) {
    std::string words = gather_words(*this, i);
    if (!words.empty()) out.label = std::move(words);
  }
  // Secret text is left out here, so it reaches neither the name, the value nor the comparison
  // with the help text.
  const bool text_named = plain_text(n) && !secret(n);
  if (text_named) {
    if (role == Role::Label) out.value = std::string(n.text->source_text());
    else if (!has_label) out.label = std::string(n.text->source_text());
  }
  // Description: the declared one, else help that says more than the name.
  if (more && more->description) {
    // A declared but empty description gives no description and also keeps the help text from
    // being used.
    if (!more->description->empty()) out.description = *more->description;
  } else if (cold.help) {
    bool keep = !(cold.cold_flags[0] && !cut_short(n));
    const std::optional<std::string_view> name =
        has_label ? std::optional<std::string_view>(*cold.label)
                  : text_named ? std::optional<std::string_view>(n.text->source_text()) : std::nullopt;
    if (keep && name && trimmed(*cold.help).starts_with(trimmed(*name))) keep = false;
    if (keep && !cold.help->empty()) out.description = *cold.help;
  }
  if (more) {
    out.invalid = more->invalid != 0;
    if (more->read_only) out.flags |= vorn::a11y::flag::kReadOnly;
    if (more->sort_ascending)
      out.sort = *more->sort_ascending ? vorn::a11y::SortDirection::Ascending : vorn::a11y::SortDirection::Descending;
  }
  if (const auto d = a11y_active_descendant(i)) out.active_descendant = a11y_tree::element_id(tree.nodes[*d].id);
  if (more) {
    if (more->value) out.value = *more->value;
    if (more->range) {
      out.numeric_value = more->range->value;
      out.min_numeric_value = more->range->min;
      out.max_numeric_value = more->range->max;
      if (more->range->step) out.numeric_value_step = *more->range->step;
    }
    if (more->shortcut) out.shortcut = *more->shortcut;
    // Declared positions count from 1 and the output from 0: 3 becomes 2. Zero stays 0, since
    // subtracting from it would wrap around. The level below is treated the same way.
    if (more->position) out.position_in_set = more->position->first > 0 ? more->position->first - 1 : 0;
  }
  if (desc.level) out.level = *desc.level > 0 ? *desc.level - 1 : 0;
  if (desc.expanded) out.expanded = *desc.expanded;
  // A declared state wins, and a value other than 0 or 1 means mixed. Without one, a radio button
  // still reports true or false from its selection.
  if (desc.toggled != el::a11y::kAbsent) {
    out.toggled = desc.toggled == 0 ? vorn::a11y::Toggled::False
                  : desc.toggled == 1 ? vorn::a11y::Toggled::True : vorn::a11y::Toggled::Mixed;
  } else if (role == Role::RadioButton) {
    out.toggled = n.focus && n.focus->selected ? vorn::a11y::Toggled::True : vorn::a11y::Toggled::False;
  }
  if (takes_selected(role)) {
    // False is reported only inside a focus group; elsewhere an unselected node leaves the state
    // unset.
    if (n.focus && n.focus->selected) out.selected = true;
    else if (in_focus_group(*this, i)) out.selected = false;
  }
  switch (desc.politeness(n.role)) {
    case 1: out.live = vorn::a11y::Live::Polite; break;
    case 2: out.live = vorn::a11y::Live::Assertive; break;
    default: break;
  }
  if (n.handlers.present() && n.handlers->modal) out.flags |= vorn::a11y::flag::kModal;
  if (!enabled(n)) out.flags |= vorn::a11y::flag::kDisabled;
  // A scroll viewport: its content moves by the painted offset, its own box does not.
  std::array<double, 2> origin{walk.offset[0], walk.offset[1]};
  const bool viewport = scroll_viewport(*this, n);
  // scroll_viewport has already found this id in the map, so at() cannot miss.
  const types::ScrollState* scroll = viewport ? &scrolling.states.at(n.id) : nullptr;
  if (scroll) {
    const auto [sx, sy] = painted_shift(*this, i, *scroll);
    // The transform moves the node's own bounds too, so the same shift is added to the origin to
    // cancel it. With a painted shift of 40 and a box drawn at y 100, the bounds say 140 and the
    // transform brings them back to 100.
    out.transform = vorn::a11y::Affine{1, 0, 0, 1, -double(sx), -double(sy)};
    out.flags |= vorn::a11y::flag::kClipsChildren;
    out.scroll_y = scroll->offset_y;
    out.scroll_y_min = 0;
    out.scroll_y_max = std::max(scroll->max_y, 0.0);
    origin[0] += sx;
    origin[1] += sy;
    if (scroll->max_x > 0) {
      out.scroll_x = scroll->offset_x;
      out.scroll_x_min = 0;
      out.scroll_x_max = scroll->max_x;
    }
  }
  if (i < drawn.boxes.size()) {
    const auto& r = drawn.boxes[i];
    // Corner and size are rounded separately, so a move by a fraction does not change the size. An
    // x of 10.01 becomes 10 and a width of 20.02 becomes 20.03125, putting the right edge at
    // 30.03125. Negative sizes count as zero.
    const double x0 = q(double(r[0]) + origin[0]), y0 = q(double(r[1]) + origin[1]);
    out.bounds = vorn::a11y::Rect{x0, y0, x0 + q(std::max(double(r[2]), 0.0)), y0 + q(std::max(double(r[3]), 0.0))};
  }
  // A disabled node, or one behind an open modal, offers none of these actions, scrolling
  // included. ScrollIntoView is added outside this block and depends only on the walk.
  if (actionable(*this, i)) {
    const bool press = has_press(n);
    if (press || n.input) out.add(Action::Click);
    if (focusable(*this, i)) out.add(Action::Focus);
    if (has_secondary(n)) out.add(Action::ShowContextMenu);
    // Only the action that leaves the current state is offered, and only with a press handler.
    if (desc.expanded && press) out.add(*desc.expanded ? Action::Collapse : Action::Expand);
    if (has_step(n)) {
      out.add(Action::Decrement);
      out.add(Action::Increment);
      // Stepping alone is not enough to set a value: the declared range must also have a step
      // above zero.
      if (more && more->range && more->range->step && *more->range->step > 0) out.add(Action::SetValue);
    }
    if (editable_input(n)) {
      out.add(Action::ReplaceSelectedText);
      out.add(Action::SetTextSelection);
      out.add(Action::SetValue);
    }
    if (scroll) {
      out.add(Action::ScrollDown);
      out.add(Action::ScrollUp);
      out.add(Action::SetScrollOffset);
      if (scroll->max_x > 0) {
        out.add(Action::ScrollLeft);
        out.add(Action::ScrollRight);
      }
    }
  }
  if (walk.in_viewport) out.add(Action::ScrollIntoView);
  if (n.input) {
    if (!n.input->placeholder.empty()) out.placeholder = n.input->placeholder;
    // This runs after the declared value is copied, so a secure input clears that as well. Its
    // placeholder is still given.
    if (secure_input(n)) out.value.reset();
    else out.value = n.input->edit.text();
    if (!editable_input(n)) out.flags |= vorn::a11y::flag::kReadOnly;
  }
  return out;
}

}  // namespace vorn::runtime
