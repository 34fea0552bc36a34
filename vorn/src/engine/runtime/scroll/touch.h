#pragma once
// The touch scroll the window host runs while fingers rest on a trackpad: which viewport moves
// along which axis, from where, and whether the fingers still rest. The momentum after release
// belongs to the scroll step.
#include <cstdint>

#include "vorn-motion/src/props.h"

namespace vorn::runtime::scroll {

struct TouchScroll {
  vorn_motion::props::NodeId node{};
  double start_offset = 0;  // the viewport's offset on the touch axis when the touch began
  bool finger_down = false;
  uint8_t axis = 2;  // 0 vertical, 1 horizontal, 2 no touch scrolling
};

}  // namespace vorn::runtime::scroll
