#pragma once
// A strict JSON reader over nlohmann::json: one document, valid UTF-8, no duplicate keys in any
// object, nesting at most kMaxDepth containers deep. Everything that reads outside input as JSON
// goes through here. Reading time is linear in the size of the text.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::json {

using Json = nlohmann::json;

// Deep enough for every document the system writes; shallow enough that code walking a
// document recursively cannot run out of stack.
inline constexpr size_t kMaxDepth = 512;

struct ParseError {
  std::string message;  // one line, without a trailing full stop
  size_t line = 1;      // the line of the text (from 1) where reading stopped
};

std::expected<Json, ParseError> parse_strict(std::string_view text);

// What went wrong, without the library's own location prefix.
std::string what_went_wrong(const ParseError& error);
// "line N: what went wrong".
std::string located(const ParseError& error);

}  // namespace vorn::json
