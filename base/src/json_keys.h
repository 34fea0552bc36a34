#pragma once
// The rule every reader of a tool's JSON documents follows: a key it does not know is an error
// that names it, never ignored, so a misspelt or misplaced key cannot pass as a default.
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/src/json_strict.h"

namespace vorn::json {

// `unknown key "where.key"`, or `unknown key "key"` when `where` is empty (the document's top).
std::string unknown_key(std::string_view where, std::string_view key);

// Checks that `value` is an object whose every key is one of `known`; the error names the first
// key that is not (as above), or says that `where` must be an object.
std::expected<void, std::string> only_keys(const Json& value, std::string_view where,
                                           std::initializer_list<std::string_view> known);

}  // namespace vorn::json
