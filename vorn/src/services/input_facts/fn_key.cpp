/*
 * Refuses a null monitor, so an FnKey starts out with one for take() to read.
 */
#include "vorn/src/services/input_facts/fn_key.h"

namespace vorn::input::fn_key {

std::optional<FnKey> FnKey::open(std::unique_ptr<sys::keyboard::KeyFlagMonitor> monitor) {
  if (!monitor) return std::nullopt;
  return FnKey(std::move(monitor));
}

}  // namespace vorn::input::fn_key
