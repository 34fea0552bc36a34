#pragma once
// The accessibility tree model: plain records shared by the runtime that builds the tree, the
// bridge that carries it, every platform adapter that serves it and the JSON dump. Nothing here
// knows of a window or a runtime.
//
// A node is identified by a 64-bit number (the window is 1); its children are listed by
// identifier, so an update can carry a changed node without its unchanged subtree.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::a11y {

using NodeId = uint64_t;

enum class Role : uint8_t {
  Unknown, Window, Tooltip, TextRun, GenericContainer, Group, Label, Image, Button, DefaultButton,
  Link, CheckBox, RadioButton, RadioGroup, Switch, Slider, SpinButton, ComboBox, TextInput,
  MultilineTextInput, PasswordInput, SearchInput, ScrollView, List, ListItem, ListBox, ListBoxOption,
  MenuListOption, Tree, TreeItem, TreeGrid, Grid, GridCell, Table, Row, RowGroup, Cell, RowHeader,
  ColumnHeader, Tab, TabList, TabPanel, Menu, MenuBar, MenuItem, MenuItemCheckBox, MenuItemRadio,
  Dialog, AlertDialog, Alert, Status, Log, Timer, Meter, ProgressIndicator, Heading, Paragraph, Note,
  Main, Form, Code, Canvas, Region, Banner, Search, Figure, Toolbar, Article, Document, Navigation,
  Blockquote, ContentInfo, Complementary, Splitter,
};
inline constexpr size_t kRoleCount = size_t(Role::Splitter) + 1;

// The role's name in lower case with its words joined by hyphens ("list-box-option").
std::string_view role_name(Role role);

enum class Action : uint8_t {
  Click, Focus, Blur, Collapse, Expand, CustomAction, Decrement, Increment, HideTooltip, ShowTooltip,
  ReplaceSelectedText, ScrollDown, ScrollLeft, ScrollRight, ScrollUp, ScrollIntoView, ScrollToPoint,
  SetScrollOffset, SetTextSelection, SetSequentialFocusNavigationStartingPoint, SetValue, ShowContextMenu,
};
inline constexpr size_t kActionCount = size_t(Action::ShowContextMenu) + 1;

// The action's name as the log writes it ("Click", "ScrollDown").
std::string_view action_name(Action action);

enum class Toggled : uint8_t { False, True, Mixed };
enum class Live : uint8_t { Off, Polite, Assertive };
enum class SortDirection : uint8_t { Ascending, Descending };
enum class ScrollUnit : uint8_t { Item, Page };

struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f.
using Affine = std::array<double, 6>;

struct TextPosition {
  NodeId node = 0;  // a text run
  size_t character_index = 0;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct TextSelection {
  TextPosition anchor, focus;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

namespace flag {
inline constexpr uint8_t kModal = 1, kDisabled = 2, kReadOnly = 4, kClipsChildren = 8;
}

struct Node {
  Role role = Role::Unknown;
  std::vector<NodeId> children;
  std::optional<std::string> key, label, description, value, placeholder, shortcut, url;
  std::optional<double> numeric_value, min_numeric_value, max_numeric_value, numeric_value_step;
  std::optional<size_t> level, position_in_set, size_of_set;  // level and position stored from 0
  std::optional<bool> expanded, selected;
  std::optional<Toggled> toggled;
  bool invalid = false;
  std::optional<Live> live;
  std::optional<SortDirection> sort;
  std::optional<NodeId> active_descendant;
  std::optional<Affine> transform;
  std::optional<Rect> bounds;
  std::optional<double> scroll_x, scroll_x_min, scroll_x_max, scroll_y, scroll_y_min, scroll_y_max;
  std::optional<TextSelection> text_selection;
  // A text run's characters: UTF-8 bytes each covers (at most 255), left edge and advance in
  // points from the run's left edge, and the character indexes at which words begin.
  std::vector<uint8_t> character_lengths;
  // The same lengths uncapped, so that a platform can find every character of a long cluster.
  std::vector<uint32_t> character_byte_lengths;
  std::vector<float> character_positions, character_widths;
  std::vector<uint8_t> word_starts;
  uint8_t flags = 0;     // flag::k*
  uint32_t actions = 0;  // bit n: Action n is offered

  bool has(Action a) const { return actions >> uint32_t(a) & 1u; }
  void add(Action a) { actions |= 1u << uint32_t(a); }
  void remove(Action a) { actions &= ~(1u << uint32_t(a)); }
  bool flagged(uint8_t f) const { return (flags & f) != 0; }

  friend bool operator==(const Node&, const Node&) = default;
};

struct TreeInfo {
  NodeId root = 1;
  std::string toolkit_name, toolkit_version;
  friend bool operator==(const TreeInfo&, const TreeInfo&) = default;
};

// What changed since the last update: the nodes to add or replace, the tree facts when the whole
// tree is sent, and the focused node.
struct TreeUpdate {
  std::vector<std::pair<NodeId, Node>> nodes;
  std::optional<TreeInfo> tree;
  NodeId focus = 1;
};

using ActionData = std::variant<std::string, double, ScrollUnit, Point, TextSelection>;

struct ActionRequest {
  Action action = Action::Click;
  NodeId target = 0;
  std::optional<ActionData> data;
  friend bool operator==(const ActionRequest&, const ActionRequest&) = default;
};

// What an assistive technology asks of a window, from the platform adapter's thread.
class ActivationHandler {
 public:
  virtual ~ActivationHandler() = default;
  // The platform wants the tree; it comes later with an update, never as an answer.
  virtual void request_initial_tree() = 0;
};

class ActionHandler {
 public:
  virtual ~ActionHandler() = default;
  virtual void do_action(ActionRequest request) = 0;
};

// One window's connection to the platform's accessibility service.
class PlatformAdapter {
 public:
  virtual ~PlatformAdapter() = default;
  // Applies an update once an assistive technology has asked for the tree; drops it before.
  virtual void update_if_active(TreeUpdate update) = 0;
  // The window gained or lost focus.
  virtual void focus(bool focused) = 0;
  // The window's top left on the screen, in points; extents asked in screen coordinates add it.
  virtual void window_origin(std::array<int32_t, 2> origin) { (void)origin; }
  // The window was shown or hidden: nothing of a hidden window shows on the screen.
  virtual void shown(bool shown) { (void)shown; }
};

}  // namespace vorn::a11y
