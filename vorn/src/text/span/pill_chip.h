#pragma once
// An inline chip over a label range of a text: the layout puts a leading and a trailing
// zero-height box around the label and never splits it across lines.
#include <cstdint>
#include <optional>
#include <utility>

namespace vorn::text::span {

struct PillChip {
  uint32_t start = 0, end = 0;
  bool icon = false;
  // A chip with its own style's two side widths (a bare icon): leading = sum, trailing = 0.
  std::optional<std::pair<float, float>> bare;
  friend bool operator==(const PillChip&, const PillChip&) = default;
};

}  // namespace vorn::text::span
