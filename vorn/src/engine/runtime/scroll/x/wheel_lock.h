#pragma once
// The state that spans the steps of one wheel gesture: its number, the axis the framework's
// scrolling locked, the viewport a horizontal decision chose, and the element whose wheel handler
// took the gesture. The scrolling service moves the gesture on; dispatch only syncs to it.
#include <cstdint>
#include <optional>
#include <string>

#include "vorn-motion/src/props.h"

namespace vorn::runtime::scroll_x {

struct WheelLock {
  std::optional<vorn_motion::props::NodeId> locked_node;  // viewport chosen by a horizontal decision
  std::optional<double> last_event_at;                     // runtime clock
  std::optional<double> ended_at;
  std::optional<std::string> owner;  // the element whose wheel handler took the current gesture
  uint64_t gesture = 0;              // the newest gesture number
  uint64_t lock_gesture = 0;         // the gesture the lock is synchronised to
  bool phased = false;
  bool joined = false;
  uint8_t axis = 2;  // 0 vertical, 1 horizontal, 2 undecided

  // Adopts gesture `n` when the lock belongs to another: undecided axis, no viewport, no owner.
  void sync_gesture(uint64_t n) {
    if (lock_gesture == n) return;
    lock_gesture = n;
    axis = 2;
    locked_node.reset();
    owner.reset();
  }
};

}  // namespace vorn::runtime::scroll_x
