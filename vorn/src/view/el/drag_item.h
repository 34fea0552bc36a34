#pragma once
// What an element hands over when it is dragged out to another application: files, a PNG image,
// text; and how the drag shows and what it allows: a picture of its own placed under the
// pointer, a colour the picture is flattened onto, the operations offered. An item with none of
// the three forms counts as nothing and starts no drag.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/src/core/color/color.h"

namespace vorn::drag_out {

using Size = std::array<float, 2>;

namespace placement {
struct Centered {
  friend bool operator==(Centered, Centered) = default;
};
struct OverElement {
  friend bool operator==(OverElement, OverElement) = default;
};
struct At {
  float x = 0, y = 0;
  friend bool operator==(At, At) = default;
};
}  // namespace placement
using Placement = std::variant<placement::Centered, placement::OverElement, placement::At>;

struct DragImage {
  std::string png;
  std::optional<Size> size;  // points; none: the picture's own
  Placement placement = placement::Centered{};
  friend bool operator==(const DragImage&, const DragImage&) = default;
};

inline constexpr uint8_t kCopy = 1, kMove = 2, kLink = 4;

struct DragItem {
  std::vector<std::string> files;  // paths
  std::optional<std::string> png;  // encoded image bytes
  std::optional<std::string> text;
  std::optional<DragImage> image;
  std::optional<color::Color> background;  // linear; the picture is flattened onto it
  uint8_t operations = kCopy;
  bool empty() const { return files.empty() && (!png || png->empty()) && !text; }
  friend bool operator==(const DragItem&, const DragItem&) = default;
};

}  // namespace vorn::drag_out
