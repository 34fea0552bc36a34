#pragma once
// The held-key gate's memory: a key that activates on press (Enter, Space, Escape) held down,
// and where focus was when it went down, so that its auto-repeat cannot fall through to another
// element when the press moved focus.
#include <cstdint>
#include <optional>
#include <string>

#include "vorn/src/text/edit/keys.h"
#include "vorn/src/services/input_facts/physical_input.h"

namespace vorn::runtime::physical_dispatch {

struct HeldKey {
  std::optional<std::string> focus;      // the focused key path when the key went down
  std::optional<edit::keys::Key> key;    // the logical key of the press
  uint8_t code = input::physical_input::code::kNone;  // kNone when only a logical key was known
};

}  // namespace vorn::runtime::physical_dispatch
