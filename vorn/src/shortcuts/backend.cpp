/*
 * Answers every request with an Unsupported error, using neither argument and creating no backend.
 */
#include "vorn/src/shortcuts/backend.h"

namespace vorn::shortcuts {

std::expected<std::unique_ptr<Backend>, ShortcutError> backend(uint8_t, HitCallback) {
  return std::unexpected(ShortcutError{ShortcutError::Kind::Unsupported});
}

}  // namespace vorn::shortcuts
