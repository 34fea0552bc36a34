#pragma once
// The host's timer-frame handshake: when it armed a timer frame, and the base its next deadline
// counts from when that frame found no timer due.
#include <optional>

namespace vorn::runtime::timer_wake {

struct TimerWake {
  std::optional<double> pending;  // the `now` at which the host armed a timer frame
  std::optional<double> polled;   // that time, when the frame it armed had no timer due

  // Called by the frame step once a frame; `due` is whether a timer was due.
  void frame_polled(bool due) {
    polled = pending && !due ? pending : std::nullopt;
    pending.reset();
  }
};

}  // namespace vorn::runtime::timer_wake
