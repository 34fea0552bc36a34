/*
 * Checks one object level against the keys a reader knows and names the first stranger; nested
 * objects need their own call.
 */
#include "base/src/json_keys.h"

#include <algorithm>

#include "base/src/quoted.h"

namespace vorn::json {

std::string unknown_key(std::string_view where, std::string_view key) {
  return "unknown key " + vorn::quoted(where.empty() ? std::string(key) : std::string(where) + "." + std::string(key));
}

std::expected<void, std::string> only_keys(const Json& value, std::string_view where,
                                           std::initializer_list<std::string_view> known) {
  if (!value.is_object())
    return std::unexpected(where.empty() ? std::string("the document must be an object")
                                         : vorn::quoted(where) + " must be an object");
  // Json keeps members sorted by key, so with several unknown keys the error names the first in
  // that order, not in the text.
  for (const auto& [key, member] : value.items()) {
    (void)member;
    if (std::find(known.begin(), known.end(), key) == known.end()) return std::unexpected(unknown_key(where, key));
  }
  return {};
}

}  // namespace vorn::json
