#pragma once
// A strict JSON reader over nlohmann::json: one document, valid UTF-8, no duplicate keys in any
// object. Everything that reads outside input as JSON goes through here.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::json {

using Json = nlohmann::json;

struct ParseError {
  std::string message;  // one line, without a trailing full stop
};

std::expected<Json, ParseError> parse_strict(std::string_view text);

}  // namespace vorn::json
