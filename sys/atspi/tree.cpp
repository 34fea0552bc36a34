/*
 * Keeps a flat copy of a window's accessibility tree and turns each update into the list of bus
 * events that tell listeners what changed. An update goes through Tree::apply, which compares
 * incoming nodes with stored ones, stores them, drops what can no longer be reached from node 1
 * and then settles names and focus. The read methods answer from the same two maps, one from id to
 * node and one from child to parent, so they reflect the last applied update. The free functions
 * translate one node into the protocol's role number, state bits and action names, and apply uses
 * the state bits itself to find which states flipped.
 */
#include "sys/atspi/tree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "sys/a11y_model/name.h"

namespace sys::atspi {

using vorn::a11y::Action;
using vorn::a11y::Role;
namespace flag = vorn::a11y::flag;

namespace {

// The protocol's role numbers this adapter uses.
namespace r {
constexpr uint32_t kAlert = 2, kCanvas = 6, kCheckBox = 7, kColumnHeader = 10, kComboBox = 11, kDialog = 16,
                   kFiller = 20, kFrame = 23, kImage = 27, kLabel = 29, kList = 31, kListItem = 32, kMenu = 33,
                   kMenuBar = 34, kMenuItem = 35, kPageTab = 37, kPageTabList = 38, kPanel = 39,
                   kPasswordText = 40, kProgressBar = 42, kPushButton = 43, kRadioButton = 44,
                   kRadioMenuItem = 45, kRowHeader = 47, kScrollPane = 49, kSeparator = 50, kSlider = 51,
                   kSpinButton = 52, kSplitPane = 53, kStatusBar = 54, kTable = 55, kTableCell = 56,
                   kText = 61, kToggleButton = 62, kToolBar = 63, kToolTip = 64, kTree = 65, kTreeTable = 66,
                   kUnknown = 67, kWindow = 69, kParagraph = 73, kEntry = 79, kHeading = 83, kSection = 85,
                   kForm = 87, kLink = 88, kTableRow = 90, kTreeItem = 91, kDocumentFrame = 82, kListBox = 98,
                   kGrouping = 99, kBlockQuote = 105, kArticle = 109, kLandmark = 110, kLog = 111, kTimer = 115,
                   kStatic = 116, kCheckMenuItem = 8, kComment = 97, kLevelBar = 103;
}

// The protocol's state numbers.
namespace s {
constexpr uint32_t kActive = 1, kChecked = 4, kCollapsed = 5, kEditable = 7, kEnabled = 8, kExpandable = 9,
                   kExpanded = 10, kFocusable = 11, kFocused = 12, kModal = 16, kMultiLine = 17, kSelectable = 22,
                   kSelected = 23, kSensitive = 24, kShowing = 25, kSingleLine = 26, kVisible = 30,
                   kIndeterminate = 32, kInvalidEntry = 36, kSelectableText = 38, kIsDefault = 39,
                   kCheckable = 41, kReadOnly = 43;
}

// The state set is 64 bits in two words, so a state must be below 64. State 41 lands in word 1,
// bit 9, and state 12 in word 0, bit 12.
void set(std::array<uint32_t, 2>& words, uint32_t state) { words[state / 32] |= 1u << (state % 32); }

// The roles that get the line-mode, selectable-text and editable states in states().
bool text_input(Role role) {
  return role == Role::TextInput || role == Role::MultilineTextInput || role == Role::PasswordInput ||
         role == Role::SearchInput;
}

}  // namespace

// Several model roles share one number, so the mapping can't be reversed. The switch has no
// default, which lets a compiler warn when a new role lacks a case; a value outside the
// enumeration falls through to kUnknown at the end.
uint32_t role_number(Role role) {
  switch (role) {
    case Role::Window: return r::kFrame;
    case Role::Tooltip: return r::kToolTip;
    case Role::TextRun: return r::kStatic;
    case Role::GenericContainer: return r::kPanel;
    case Role::Group: return r::kPanel;
    case Role::Label: return r::kLabel;
    case Role::Image: return r::kImage;
    case Role::Button: return r::kPushButton;
    // Same number as a plain button; the difference is carried by the kIsDefault state that
    // states() sets.
    case Role::DefaultButton: return r::kPushButton;
    case Role::Link: return r::kLink;
    case Role::CheckBox: return r::kCheckBox;
    case Role::RadioButton: return r::kRadioButton;
    case Role::RadioGroup: return r::kGrouping;
    case Role::Switch: return r::kToggleButton;
    case Role::Slider: return r::kSlider;
    case Role::SpinButton: return r::kSpinButton;
    case Role::ComboBox: return r::kComboBox;
    case Role::TextInput: return r::kEntry;
    case Role::MultilineTextInput: return r::kText;
    case Role::PasswordInput: return r::kPasswordText;
    case Role::SearchInput: return r::kEntry;
    case Role::ScrollView: return r::kScrollPane;
    case Role::List: return r::kList;
    case Role::ListItem: return r::kListItem;
    case Role::ListBox: return r::kListBox;
    case Role::ListBoxOption: return r::kListItem;
    case Role::MenuListOption: return r::kMenuItem;
    case Role::Tree: return r::kTree;
    case Role::TreeItem: return r::kTreeItem;
    case Role::TreeGrid: return r::kTreeTable;
    case Role::Grid: return r::kTable;
    case Role::GridCell: return r::kTableCell;
    case Role::Table: return r::kTable;
    case Role::Row: return r::kTableRow;
    case Role::RowGroup: return r::kPanel;
    case Role::Cell: return r::kTableCell;
    case Role::RowHeader: return r::kRowHeader;
    case Role::ColumnHeader: return r::kColumnHeader;
    case Role::Tab: return r::kPageTab;
    case Role::TabList: return r::kPageTabList;
    case Role::TabPanel: return r::kPanel;
    case Role::Menu: return r::kMenu;
    case Role::MenuBar: return r::kMenuBar;
    case Role::MenuItem: return r::kMenuItem;
    case Role::MenuItemCheckBox: return r::kCheckMenuItem;
    case Role::MenuItemRadio: return r::kRadioMenuItem;
    case Role::Dialog: return r::kDialog;
    case Role::AlertDialog: return r::kDialog;
    case Role::Alert: return r::kAlert;
    case Role::Status: return r::kStatusBar;
    case Role::Log: return r::kLog;
    case Role::Timer: return r::kTimer;
    case Role::Meter: return r::kLevelBar;
    case Role::ProgressIndicator: return r::kProgressBar;
    case Role::Heading: return r::kHeading;
    case Role::Paragraph: return r::kParagraph;
    case Role::Note: return r::kComment;
    // The number is the same for all these page regions. role_text() works from the role itself
    // and not from this number, so it doesn't depend on the grouping.
    case Role::Main: case Role::Region: case Role::Banner: case Role::Search: case Role::Navigation:
    case Role::ContentInfo: case Role::Complementary:
      return r::kLandmark;
    case Role::Form: return r::kForm;
    case Role::Code: return r::kSection;
    case Role::Canvas: return r::kCanvas;
    case Role::Figure: return r::kPanel;
    case Role::Toolbar: return r::kToolBar;
    case Role::Article: return r::kArticle;
    case Role::Document: return r::kDocumentFrame;
    case Role::Blockquote: return r::kBlockQuote;
    case Role::Splitter: return r::kSeparator;
    case Role::Unknown: return r::kUnknown;
  }
  return r::kUnknown;
}

// Built from the model's own role name, with hyphens turned into spaces: a name spelled
// "check-box" would be given as "check box".
std::string role_text(Role role) {
  std::string out(vorn::a11y::role_name(role));
  std::replace(out.begin(), out.end(), '-', ' ');
  return out;
}

// Starts from an empty set and adds bits from the node's fields. Optional fields carry two facts:
// that they are present says the node can have the state, and their value says whether it does.
// apply() compares two results of this function, so a state added here raises no event until it is
// also listed in kWatched.
std::array<uint32_t, 2> states(const Node& n, bool focused, bool window_shown) {
  std::array<uint32_t, 2> w{};
  const bool disabled = n.flagged(flag::kDisabled);
  // Both bits follow the same flag, so they appear and vanish together, and a change of it raises
  // two events in apply().
  if (!disabled) {
    set(w, s::kEnabled);
    set(w, s::kSensitive);
  }
  if (n.has(Action::Focus)) set(w, s::kFocusable);
  if (focused) set(w, s::kFocused);
  // An unchecked box gets only kCheckable, a checked one adds kChecked and a mixed one adds
  // kIndeterminate, so a mixed box isn't reported as checked. A node without the field gets none
  // of the three.
  if (n.toggled) {
    set(w, s::kCheckable);
    if (*n.toggled == vorn::a11y::Toggled::True) set(w, s::kChecked);
    if (*n.toggled == vorn::a11y::Toggled::Mixed) set(w, s::kIndeterminate);
  }
  if (n.expanded) {
    set(w, s::kExpandable);
    set(w, *n.expanded ? s::kExpanded : s::kCollapsed);
  }
  // An option that could be selected but isn't gets kSelectable alone.
  if (n.selected) {
    set(w, s::kSelectable);
    if (*n.selected) set(w, s::kSelected);
  }
  if (n.flagged(flag::kModal)) set(w, s::kModal);
  if (text_input(n.role)) {
    set(w, n.role == Role::MultilineTextInput ? s::kMultiLine : s::kSingleLine);
    set(w, s::kSelectableText);
    // A read-only field keeps its selectable text but isn't editable. The kReadOnly bit itself is
    // set below for any role, not just for text inputs.
    if (!n.flagged(flag::kReadOnly)) set(w, s::kEditable);
  }
  if (n.flagged(flag::kReadOnly)) set(w, s::kReadOnly);
  if (n.invalid) set(w, s::kInvalidEntry);
  if (n.role == Role::DefaultButton) set(w, s::kIsDefault);
  // The box must have a positive width and height: with x0 = 10 and x1 = 10 the node is neither
  // showing nor visible, as is a node with no bounds.
  if (window_shown && n.bounds && n.bounds->x1 > n.bounds->x0 && n.bounds->y1 > n.bounds->y0) {
    set(w, s::kShowing);
    set(w, s::kVisible);
  }
  if (n.role == Role::Window) set(w, s::kActive);
  return w;
}

// The order comes from the table and not from the node, so an action's position depends only on
// which earlier ones the node has: with Focus and Expand alone, Expand is at index 1. Actions
// missing from the table, such as SetValue, aren't offered here. The names are string literals, so
// the pointers stay valid.
std::vector<std::pair<Action, const char*>> named_actions(const Node& n) {
  static constexpr std::pair<Action, const char*> kNames[] = {
      {Action::Click, "click"},          {Action::Focus, "focus"},
      {Action::ShowContextMenu, "showMenu"}, {Action::Expand, "expand"},
      {Action::Collapse, "collapse"},    {Action::Increment, "increment"},
      {Action::Decrement, "decrement"},  {Action::ScrollUp, "scroll up"},
      {Action::ScrollDown, "scroll down"}, {Action::ScrollLeft, "scroll left"},
      {Action::ScrollRight, "scroll right"},
  };
  std::vector<std::pair<Action, const char*>> out;
  for (const auto& named : kNames)
    if (n.has(named.first)) out.push_back(named);
  return out;
}

// Works in a fixed order: take the old names, compare and store each node, prune, compare the
// names, then move the focus. The old names need the tree before any change and the new ones need
// it complete, which is why names aren't compared along with the other properties.
std::vector<Event> Tree::apply(vorn::a11y::TreeUpdate update) {
  std::vector<Event> events;
  // An update that carries tree data replaces everything, and so does the first one even without
  // it. Such an update raises no property, state or children events, since there is nothing to
  // compare with; only a focus event can come out of it.
  const bool whole = update.tree.has_value() || !started_;
  if (whole) {
    nodes_.clear();
    parents_.clear();
    started_ = true;
  }
  // A name can come from the labels inside a node, so an update's nodes and their parents are
  // named before and once every node of the update is in place.
  std::vector<std::pair<NodeId, std::string>> names_before;
  if (!whole) {
    std::unordered_set<NodeId> named;
    for (const auto& [id, node] : update.nodes) {
      // parent() still answers from the old tree here. If node 5 under node 3 changes, the names
      // of both are kept, since 3 may take its name from 5.
      for (const auto at : {std::optional<NodeId>(id), parent(id)}) {
        const Node* was = at ? find(*at) : nullptr;
        // Siblings in one update share a parent. The set keeps that parent from being listed
        // twice, which would raise its name event twice.
        if (was && named.insert(*at).second) names_before.emplace_back(*at, name_of(*was));
      }
    }
  }
  for (auto& [id, node] : update.nodes) {
    const auto old = nodes_.find(id);
    // A node not seen before has nothing to compare with. Its arrival is told by the "add" event
    // of the parent that now lists it.
    if (old != nodes_.end() && !whole) {
      const Node& was = old->second;
      if (was.description != node.description)
        events.push_back({"Object", "PropertyChange", "accessible-description", 0, 0, id, {}, node.description.value_or("")});
      if (was.value != node.value || was.numeric_value != node.numeric_value)
        events.push_back({"Object", "PropertyChange", "accessible-value", 0, 0, id, {}, node.value.value_or("")});
      // Focus is left out on both sides because it is handled once at the end. The window counts
      // as shown on both sides, so "showing" flips only when the node's own box gains or loses its
      // area.
      const auto before = states(was, false), after = states(node, false);
      // Only these states raise events. kVisible needs no entry of its own because states() sets
      // it together with kShowing.
      static constexpr std::pair<uint32_t, const char*> kWatched[] = {
          {s::kChecked, "checked"}, {s::kExpanded, "expanded"}, {s::kSelected, "selected"},
          {s::kSensitive, "sensitive"}, {s::kEnabled, "enabled"}, {s::kIndeterminate, "indeterminate"},
          {s::kShowing, "showing"}, {s::kEditable, "editable"}, {s::kInvalidEntry, "invalid-entry"}};
      for (const auto& [state, name] : kWatched) {
        // Shifts bind tighter than the mask, so this takes one bit: kIndeterminate, number 32, is
        // read from word 1, bit 0.
        const bool a = before[state / 32] >> (state % 32) & 1, b = after[state / 32] >> (state % 32) & 1;
        if (a != b) events.push_back({"Object", "StateChanged", name, b ? 1 : 0, 0, id, {}, {}});
      }
      // Children that came and went, by index in the new and the old list.
      std::unordered_set<NodeId> kept(node.children.begin(), node.children.end());
      // Removals use old positions and come before additions, which use new ones. From {2, 3, 4}
      // to {2, 4, 5} gives "remove" at 1 for node 3 and then "add" at 2 for node 5. Children that
      // only change places raise nothing.
      for (size_t k = 0; k < was.children.size(); ++k)
        if (!kept.contains(was.children[k]))
          events.push_back({"Object", "ChildrenChanged", "remove", int32_t(k), 0, id, was.children[k], {}});
      std::unordered_set<NodeId> had(was.children.begin(), was.children.end());
      for (size_t k = 0; k < node.children.size(); ++k)
        if (!had.contains(node.children[k]))
          events.push_back({"Object", "ChildrenChanged", "add", int32_t(k), 0, id, node.children[k], {}});
    }
    // Has to run before the next line moves the node away, and the comparisons above have to be
    // done by then too, since storing the node overwrites the one that `was` refers to.
    for (const NodeId child : node.children) parents_[child] = id;
    nodes_.insert_or_assign(id, std::move(node));
  }
  // Nodes no longer reachable from the window are gone.
  std::unordered_set<NodeId> seen;
  // Node 1 is the window, where the walk starts. An explicit stack is used, so a deep tree doesn't
  // deepen the call stack.
  std::vector<NodeId> stack{1};
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    const auto it = nodes_.find(at);
    // A child may be listed without having been supplied, and is passed over. The check for nodes
    // already seen ends the walk even if a node is listed twice or the links form a loop.
    if (it == nodes_.end() || !seen.insert(at).second) continue;
    for (const NodeId c : it->second.children) stack.push_back(c);
  }
  // A subtree whose top is no longer listed goes as a whole, while a node that moved under another
  // reachable parent stays. Both maps are pruned by the same set so that parent() gives no answer
  // for a dropped node.
  std::erase_if(nodes_, [&](const auto& e) { return !seen.contains(e.first); });
  std::erase_if(parents_, [&](const auto& e) { return !seen.contains(e.first); });
  for (const auto& [id, before] : names_before) {
    const Node* now = find(id);
    // Nodes pruned above get no name event; their parent's "remove" covers them.
    if (!now) continue;
    std::string after = name_of(*now);
    if (after != before) events.push_back({"Object", "PropertyChange", "accessible-name", 0, 0, id, {}, std::move(after)});
  }
  // Focus on the window means that no node holds it: the window is never reported focused.
  if (update.focus != focus_) {
    // The old holder is told it lost focus only if it is still in the tree and the tree wasn't
    // replaced.
    if (focus_ != 1 && nodes_.contains(focus_) && !whole)
      events.push_back({"Object", "StateChanged", "focused", 0, 0, focus_, {}, {}});
    focus_ = update.focus;
    // Gaining focus is told twice, as a state change and as an event of the separate Focus
    // interface, so that listeners of either one hear it.
    if (focus_ != 1 && nodes_.contains(focus_)) {
      events.push_back({"Object", "StateChanged", "focused", 1, 0, focus_, {}, {}});
      events.push_back({"Focus", "Focus", "", 0, 0, focus_, {}, {}});
    }
  }
  return events;
}

// The callback lets the naming code look up other nodes by id in this tree, so the result depends
// on what is stored at the time of the call. A node without a name gives an empty string.
std::string Tree::name_of(const Node& node) const {
  return vorn::a11y::accessible_name(node, [this](NodeId c) { return find(c); }).value_or("");
}

// The pointer leads into the map. It stays good while other nodes are added, but the next apply()
// may overwrite or erase the node, so it shouldn't be kept across one.
const Node* Tree::find(NodeId id) const {
  const auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<NodeId> Tree::parent(NodeId id) const {
  const auto it = parents_.find(id);
  if (it == parents_.end()) return std::nullopt;
  return it->second;
}

// Ids that are listed but not stored are left out as well, so find() succeeds for each id returned
// here until the next apply().
std::vector<NodeId> Tree::children(NodeId id) const {
  std::vector<NodeId> out;
  if (const Node* n = find(id)) {
    for (const NodeId c : n->children) {
      const Node* child = find(c);
      if (child && child->role != Role::TextRun) out.push_back(c);
    }
  }
  return out;
}

// Counts among the children the bus sees: with {text run, A, B} the index of B is 1. The answer 0
// also covers a node without a parent and one that children() leaves out, such as a text run.
size_t Tree::index_in_parent(NodeId id) const {
  const auto p = parent(id);
  if (!p) return 0;
  const auto kids = children(*p);
  const auto at = std::find(kids.begin(), kids.end(), id);
  return at == kids.end() ? 0 : size_t(at - kids.begin());
}

// Adds up offsets only: elements 4 and 5 of a transform are its x and y translation. A box at x0 =
// 5 with its own shift of 10 under a parent shifted by 100 comes out at 115. The window's own
// transform isn't applied, neither to itself nor to what is in it.
std::optional<vorn::a11y::Rect> Tree::extents(NodeId id) const {
  const Node* n = find(id);
  if (!n || !n->bounds) return std::nullopt;
  vorn::a11y::Rect r = *n->bounds;
  if (id != 1 && n->transform) {
    r.x0 += (*n->transform)[4];
    r.x1 += (*n->transform)[4];
    r.y0 += (*n->transform)[5];
    r.y1 += (*n->transform)[5];
  }
  // Stops at the window or where no parent is known. An ancestor without a transform is skipped,
  // but the walk goes on above it.
  for (auto p = parent(id); p && *p != 1; p = parent(*p)) {
    const Node* up = find(*p);
    if (!up || !up->transform) continue;
    r.x0 += (*up->transform)[4];
    r.x1 += (*up->transform)[4];
    r.y0 += (*up->transform)[5];
    r.y1 += (*up->transform)[5];
  }
  return r;
}

// Gives nothing when the node has no text run among its direct children, but an empty Text when it
// has runs without content, so callers can tell an element without text from an empty one.
std::optional<Text> Tree::text(NodeId id) const {
  const Node* n = find(id);
  if (!n) return std::nullopt;
  Text out;
  bool any = false;
  for (const NodeId c : n->children) {
    const Node* run = find(c);
    if (!run || run->role != Role::TextRun) continue;
    any = true;
    const std::string value = run->value.value_or("");
    // Byte lengths are used only if there is one for each character; otherwise the character
    // lengths stand in for them.
    const bool full = run->character_byte_lengths.size() == run->character_lengths.size();
    uint32_t at = 0;
    for (size_t k = 0; k < run->character_lengths.size(); ++k) {
      uint32_t len = full ? run->character_byte_lengths[k] : run->character_lengths[k];
      // Cuts a length that would run past the value: with 5 bytes, at = 4 and a length of 3, one
      // byte is left. Past the end the length becomes 0, so the offsets stay inside the joined
      // text.
      len = std::min<uint32_t>(len, uint32_t(value.size()) - std::min<uint32_t>(at, uint32_t(value.size())));
      // out.text doesn't hold this run yet, so its size is the run's starting offset. After a
      // first run "abc" the second run's first character starts at 3. Appending the value before
      // this loop would shift the offsets.
      out.chars.push_back({uint32_t(out.text.size()) + at, len, c, k});
      at += len;
    }
    out.text += value;
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace sys::atspi
