#pragma once
// Member readers shared by the script's parts: a member of the wrong kind reads as missing.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::tooling::script_read {

using Json = nlohmann::json;

// The member when `object` is an object holding it; null otherwise.
const Json* member(const Json& object, std::string_view name);
std::optional<double> number(const Json& object, std::string_view name);
std::optional<std::string> text(const Json& object, std::string_view name);
std::optional<bool> boolean(const Json& object, std::string_view name);

}  // namespace vorn::tooling::script_read
