#pragma once
// Item names spell out their groups with '/', and the stage element's key carries the stage
// generation; both are read all over the playground and by the runtime.
#include <string_view>
#include <utility>

namespace vorn::playground {

// (group, leaf) of a name: around its last '/', else (`fallback`, the whole name). Both are
// slices of the inputs.
std::pair<std::string_view, std::string_view> split(std::string_view name, std::string_view fallback);

inline constexpr std::string_view STAGE_KEY_PREFIX = "playground-stage-";

// Whether `key` is "playground-stage-" and then an unsigned 32-bit number in decimal: an
// optional '+' and one or more digits.
bool is_stage(std::string_view key);

}  // namespace vorn::playground
