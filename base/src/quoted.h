#pragma once
// A text as a quoted string literal, for messages that name what the user typed: double quotes,
// with quotes, backslashes and control characters escaped.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn {

// Bytes that are not UTF-8 (a file name can hold any) show as U+FFFD rather than stopping the
// program with an exception.
inline std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vorn
