#pragma once
// Decorated ranges of a text beside its spans: strike-through lines, rings around ranges and
// highlighted ranges. Ranges are byte offsets into the displayed text.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vorn/src/core/color/color.h"

namespace vorn::text::span {

struct Strike {
  uint32_t start = 0, end = 0;
  std::optional<vorn::color::Color> color;  // the text colour when absent
  friend bool operator==(const Strike&, const Strike&) = default;
};

struct Ring {
  vorn::color::Color color;
  uint32_t start = 0, end = 0;
  float width = 0;  // points
  friend bool operator==(const Ring&, const Ring&) = default;
};

struct TextHighlight {
  std::optional<std::string> key;  // the element the highlight belongs to
  std::optional<std::pair<vorn::color::Color, float>> ring;  // colour, width in points
  vorn::color::Color color;
  std::optional<vorn::color::Color> text_color;
  uint32_t start = 0, end = 0;
  float margin = 0;  // points
  friend bool operator==(const TextHighlight&, const TextHighlight&) = default;
};

}  // namespace vorn::text::span
