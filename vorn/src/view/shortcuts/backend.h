#pragma once
// What registers chords with the operating system for the shortcut engine. A back end is made
// lazily on the engine's thread the first time a chord goes to the system; dropping it releases
// every chord it still holds.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vorn/src/view/shortcuts/error.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::shortcuts {

using ShortcutId = uint32_t;

// Called on the engine's thread when a registered chord is pressed, with the activation text
// that came with it (none from a plain key press).
using HitCallback = std::shared_ptr<const std::function<void(ShortcutId, std::optional<std::string>)>>;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::expected<void, ShortcutError> register_shortcut(ShortcutId id, parse::Shortcut shortcut) = 0;
  virtual std::expected<void, ShortcutError> unregister(ShortcutId id) = 0;
};

// The back end of this desktop session; `option` is handed through from the window host.
std::expected<std::unique_ptr<Backend>, ShortcutError> backend(uint8_t option, HitCallback hit);

}  // namespace vorn::shortcuts
