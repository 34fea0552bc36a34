#pragma once
// One step of a file drag over the window, as a `Files` action carries it.
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn::runtime::drop_dispatch {

namespace file_event {
// The drag entered the window, or its target element changed.
struct Over {
  std::vector<std::string> paths;
  std::optional<std::array<float, 2>> point;  // window points; absent when the platform gave none
  friend bool operator==(const Over&, const Over&) = default;
};
// The pointer moved over an unchanged, accepting target with a move handler.
struct Moved {
  friend bool operator==(Moved, Moved) = default;
};
struct Dropped {
  std::vector<std::string> paths;
  std::optional<std::array<float, 2>> point;
  friend bool operator==(const Dropped&, const Dropped&) = default;
};
// The drag left the window or ended without a drop.
struct Left {
  friend bool operator==(Left, Left) = default;
};
}  // namespace file_event

using FileEvent = std::variant<file_event::Over, file_event::Moved, file_event::Dropped, file_event::Left>;

}  // namespace vorn::runtime::drop_dispatch
