#pragma once
// The eight standard Edit and Window items every application's menu bar can carry, the order of
// top-level menus, and how a typed key is matched to a standard item's chord.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vorn::native_menu::standard {

struct StandardItem {
  const char* menu;
  const char* title;
  const char* action;  // selector name
  char key;            // every chord holds Command
  uint16_t key_code;   // the virtual key code of the ANSI key
  bool shift;
  bool separator_before;  // a separator goes first when the menu already has items
  size_t index;
};

inline constexpr StandardItem STANDARD_ITEMS[] = {
    {"Edit", "Undo", "undo:", 'z', 6, false, false, 0},
    {"Edit", "Redo", "redo:", 'z', 6, true, false, 1},
    {"Edit", "Cut", "cut:", 'x', 7, false, true, 2},
    {"Edit", "Copy", "copy:", 'c', 8, false, false, 3},
    {"Edit", "Paste", "paste:", 'v', 9, false, false, 4},
    {"Edit", "Select All", "selectAll:", 'a', 0, false, false, 5},
    {"Window", "Minimize", "performMiniaturize:", 'm', 46, false, false, 6},
    {"Window", "Close", "performClose:", 'w', 13, false, false, 7},
};
inline constexpr size_t kMinimizeRow = 6;
inline constexpr size_t kCloseRow = 7;

// The tag of every item installed from the table ("VORN"); items without it belong to others.
inline constexpr int64_t kStandardTag = 0x564F524E;

const StandardItem* by_action(std::string_view selector);

// Where a new top-level menu titled `title` goes among `existing` titles: after the application
// menu, ordered File, Edit, others in the order added, Window, Help.
size_t top_index(std::string_view title, std::span<const std::string> existing);

// A key chord as a set member: the key text in lower case and the four modifiers.
struct Equivalent {
  std::string key;
  bool command = false, shift = false, option = false, control = false;
  friend bool operator==(const Equivalent&, const Equivalent&) = default;
  friend bool operator<(const Equivalent& a, const Equivalent& b) {
    return std::tie(a.key, a.command, a.shift, a.option, a.control) <
           std::tie(b.key, b.command, b.shift, b.option, b.control);
  }
};

// A typed key as the standard actions see it.
struct KeyDescription {
  std::string text;  // characters ignoring modifiers
  bool command = false, shift = false, option = false, control = false;
};

struct Route {
  bool key_matches = false;      // the key is the row's chord
  bool window_fallback = false;  // Close or Minimize applies to the window when nothing takes the key
  friend bool operator==(Route, Route) = default;
};
Route route(const StandardItem& row, bool window_enabled, const std::optional<KeyDescription>& key);

}  // namespace vorn::native_menu::standard
