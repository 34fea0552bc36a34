#pragma once
// What travels with a physical key change that came from a real key event: the logical event of
// the same key, the window's raw modifier bits, and the menu command the key is bound to when the
// native menu deferred it so that the window could take the key first.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "vorn/src/text/edit/keys.h"

namespace vorn::runtime::physical_dispatch {

struct Unhandled {
  enum class Kind : uint8_t {
    Close,       // the Window menu's Close item
    Minimize,    // the Window menu's Minimize item
    MenuAction,  // any other item with a key equivalent
  };
  Kind kind = Kind::Close;
  // The item's callback (menu actions only); shared and callable from any thread.
  std::shared_ptr<const std::function<void()>> action;
  friend bool operator==(const Unhandled&, const Unhandled&) = default;
};

struct Fallback {
  std::optional<Unhandled> unhandled;
  edit::keys::KeyEvent key;
  uint32_t modifiers_word = 0;
  friend bool operator==(const Fallback&, const Fallback&) = default;
};

}  // namespace vorn::runtime::physical_dispatch
