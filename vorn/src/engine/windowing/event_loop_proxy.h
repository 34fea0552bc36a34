#pragma once
// What the window layer needs of the event loop from other threads: queue a wake event for the
// main thread and wake its run loop. The shell provides the real one.
#include "vorn/src/engine/windowing/wake_event.h"

namespace vorn::window {

class EventLoopProxy {
 public:
  virtual ~EventLoopProxy() = default;
  // Any thread. False when the event loop is gone; the event is then dropped.
  virtual bool send_event(WakeEvent event) = 0;
};

}  // namespace vorn::window
