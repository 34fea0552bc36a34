/*
 * Counts quick presses on one element by comparing each press with the one just before it.
 */
#include "vorn/src/engine/runtime/input/press_clicks.h"

#include <cmath>

namespace vorn::runtime::press_clicks {

namespace {
constexpr float kSlop = 4;  // points
}

bool continues(double at, float last_x, float last_y, double now, float x, float y, double interval) {
  return now - at <= interval && std::fabs(x - last_x) <= kSlop && std::fabs(y - last_y) <= kSlop;
}

uint32_t PressClicks::press(const std::string& pressed, double now, float px, float py, double interval) {
  const bool again = key && *key == pressed && continues(at, x, y, now, px, py, interval);
  // With an interval of 0.5, presses at 0, 0.4 and 0.8 count 1, 2 and 3.
  count = again ? count + 1 : 1;
  key = pressed;
  at = now;
  x = px;
  y = py;
  return count;
}

}  // namespace vorn::runtime::press_clicks
