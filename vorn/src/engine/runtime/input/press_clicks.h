#pragma once
// Click counting for elements: quick successive presses on the same element within the system's
// double-click interval and 4 points count 2, 3, 4 and on.
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::runtime::press_clicks {

struct PressClicks {
  std::optional<std::string> key;  // the element of the last press
  double at = 0;                   // runtime clock, seconds
  float x = 0, y = 0;              // window points
  uint32_t count = 0;

  // Counts and records a press; returns its click count.
  uint32_t press(const std::string& key, double now, float x, float y, double interval);
  // The next press counts 1.
  void clear() { key.reset(); }
};

// Whether a press at (now, x, y) continues one at (at, last_x, last_y): within the interval and
// 4 points on both axes; false for NaN.
bool continues(double at, float last_x, float last_y, double now, float x, float y, double interval);

}  // namespace vorn::runtime::press_clicks
