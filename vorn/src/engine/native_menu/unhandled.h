#pragma once
// The fallback a standard or deferred menu item leaves for the window's key path: what runs when
// no element takes the key press the item replayed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "vorn/src/text/edit/keys.h"

namespace vorn::native_menu {

struct Unhandled {
  enum class Kind : uint8_t { Close, Miniaturize, Menu };
  Kind kind = Kind::Close;
  std::shared_ptr<const std::function<void()>> action;  // Menu only: the deferred pick
  friend bool operator==(const Unhandled&, const Unhandled&) = default;
};

// The pending fallback, for the window host's key press: a key release (no event) leaves it; a
// press takes it, and gets it only when no character was recorded or the press types that
// character without Option or Control.
std::optional<Unhandled> take_unhandled(const std::optional<edit::keys::KeyEvent>& key);

}  // namespace vorn::native_menu
