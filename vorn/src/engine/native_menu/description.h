#pragma once
// What the menu bar is given of a declared item (everything but its action), where the item goes,
// and the errors of declaring, building and picking.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::native_menu {

namespace location {
struct App {  // the application menu, the first top-level menu
  friend bool operator==(App, App) = default;
};
struct Menu {  // the top-level menu with exactly this title
  std::string title;
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct Dock {
  friend bool operator==(Dock, Dock) = default;
};
}  // namespace location
using Location = std::variant<location::App, location::Menu, location::Dock>;

// What the menu bar is given of an item: everything but its action.
struct Description {
  std::string id;
  std::string title;
  Location location = location::App{};
  std::optional<shortcuts::parse::Shortcut> key;
  bool defer_key = false;  // picked by its key equivalent: the focused element sees the key first
  bool enabled = true;
  bool checked = false;
  bool separator = false;  // id, title and action are ignored
  friend bool operator==(const Description&, const Description&) = default;
};

struct MenuError {
  enum class Kind : uint8_t { Unsupported, NotRunning, Owned, Invalid, NotFound, Ambiguous, Disabled, NativeFailed };
  Kind kind = Kind::Unsupported;
  std::string text;

  std::string display() const {
    switch (kind) {
      case Kind::Unsupported: return "native menus are unsupported on this platform";
      case Kind::NotRunning: return "the menu's app is not running";
      case Kind::Owned: return "another Vorn app owns the native menu";
      case Kind::Invalid: return "invalid menu: " + text;
      case Kind::NotFound: return "unknown menu item: " + text;
      case Kind::Ambiguous: return "ambiguous menu title: " + text + "; use its id";
      case Kind::Disabled: return "menu item is disabled: " + text;
      case Kind::NativeFailed: return "native menu: " + text;
    }
    return {};
  }
  friend bool operator==(const MenuError&, const MenuError&) = default;
};

}  // namespace vorn::native_menu
