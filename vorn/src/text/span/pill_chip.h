#pragma once
// An inline chip over a label range of a text: the layout puts a leading and a trailing
// zero-height box around the label and never splits it across lines.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "vorn/src/color/color.h"

namespace vorn::pixels { class Pixels; }

namespace vorn::text::span {

struct PillChip {
  uint32_t start = 0, end = 0;
  bool icon = false;
  // A chip with its own style's two side widths (a bare icon): leading = sum, trailing = 0.
  std::optional<std::pair<float, float>> bare;
  // Paint only, never part of the shape: the label's text colour and the chip's picture.
  std::optional<vorn::color::Color> text_color;
  std::shared_ptr<const vorn::pixels::Pixels> image;
  friend bool operator==(const PillChip&, const PillChip&) = default;
};

}  // namespace vorn::text::span
