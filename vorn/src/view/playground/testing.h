#pragma once
// Finding an element on the stage, for headless snapshots cropped to one element.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn::playground::testing {

// What the search needs of one element of the runtime's element list.
struct StageElementView {
  std::optional<std::string_view> key;
  std::string_view path;  // the key path
  std::optional<size_t> parent;
  bool exiting = false;
};

// The first element, not exiting, whose key or key path is `text` and which sits on the stage
// (itself or an ancestor keyed as the stage); none when there is none.
std::optional<size_t> stage_element(std::span<const StageElementView> elements, std::string_view text);

}  // namespace vorn::playground::testing
