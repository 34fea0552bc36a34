/*
 * Cuts item names at their last '/' and recognises stage keys by prefix and number, working on
 * views without allocating.
 */
#include "vorn/src/view/playground/split.h"

#include <cstdint>

namespace vorn::playground {

std::pair<std::string_view, std::string_view> split(std::string_view name, std::string_view fallback) {
  const size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {fallback, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

bool is_stage(std::string_view key) {
  if (!key.starts_with(STAGE_KEY_PREFIX)) return false;
  std::string_view digits = key.substr(STAGE_KEY_PREFIX.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so `value` can't grow enough to wrap its 64 bits; 4294967295
    // passes and 4294967296 doesn't.
    if (value > UINT32_MAX) return false;
  }
  return true;
}

}  // namespace vorn::playground
