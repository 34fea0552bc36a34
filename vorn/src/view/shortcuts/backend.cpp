#include "vorn/src/view/shortcuts/backend.h"

#include "vorn/src/view/shortcuts/x11.h"

namespace vorn::shortcuts {

// This program's only desktop session is X11; the option selects nothing here.
std::expected<std::unique_ptr<Backend>, ShortcutError> backend(uint8_t, HitCallback hit) {
  return x11::make(std::move(hit));
}

}  // namespace vorn::shortcuts
