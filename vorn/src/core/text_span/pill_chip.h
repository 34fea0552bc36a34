#pragma once
// An inline chip over a label range of a text: the layout puts a leading and a trailing
// zero-height box around the label and never splits it across lines; painting draws a rounded
// background per line under it, with its icon at the leading edge.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "vorn/src/core/color/color.h"

namespace vorn::pixels { class Pixels; }
namespace vorn::text::icon { struct Icon; }

namespace vorn::text::span {

struct PillChip {
  uint32_t start = 0, end = 0;
  const icon::Icon* icon = nullptr;  // drawn inside the chip at its leading edge
  // A bare picture in the text flow with its own two side widths (points; the first is its
  // side): leading box = sum, trailing box = 0, no background.
  std::optional<std::pair<float, float>> bare;
  // Paint only, never part of the shape.
  std::optional<vorn::color::Color> color;       // background; absent: the caller's default
  std::optional<vorn::color::Color> icon_color;  // absent: the text colour
  std::optional<vorn::color::Color> text_color;  // the label's; absent: the input's pill colour
  std::shared_ptr<const vorn::pixels::Pixels> image;  // the bare picture's pixels
  friend bool operator==(const PillChip&, const PillChip&) = default;
};

}  // namespace vorn::text::span
