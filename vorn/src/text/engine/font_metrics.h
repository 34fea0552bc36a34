#pragma once
// Decoration metrics of a shaped run's font: strike-through position and thickness and the cap
// height, in the run's pixels. Read once per font face from its OS/2 table.
#include <optional>

#include "sys/paragraph/layout.h"

namespace vorn::text::font_metrics {

struct RunMetrics {
  float strike_offset = 0;  // above the baseline; 0 when the font gives none
  float strike_size = 0;
  std::optional<float> cap_height;
};

RunMetrics run_metrics(const sys::paragraph::ShapedRun& run);

}  // namespace vorn::text::font_metrics
