#pragma once
// A text as a quoted string literal, for messages that name what the user typed: double quotes,
// with quotes, backslashes and control characters escaped.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn {

inline std::string quoted(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace vorn
