#pragma once
// What the X Input 2 extension adds to the shell's pointer: smooth scrolling, read from the
// scroll valuators a device reports with its motion, and direct touches. Kept apart from the
// connection so that its arithmetic can be checked with made-up events.
#include <xcb/xinput.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sys/window_shell/window_shell.h"

namespace sys::window_shell::x11::xi2 {

double fp1616(int32_t v);
double fp3232(const xcb_input_fp3232_t& v);

// One scroll valuator of a device: its number, its axis and how much of it makes one wheel notch.
struct ScrollAxis {
  uint16_t number = 0;
  bool vertical = true;
  double increment = 1;
};

class Scrolling {
 public:
  // The device's scroll valuators, replacing what was known of it.
  void set_axes(uint16_t device, std::vector<ScrollAxis> axes);
  // Valuators report where they are, not how far they moved: after the pointer enters or a
  // device changes, the next value only sets the place the following ones count from.
  void forget();
  // Notches scrolled by one motion of `source` (across, down; positive right and down), from the
  // valuators the mask sets and their values in mask order; none when no scroll valuator moved.
  std::optional<std::array<double, 2>> motion(uint16_t source, std::span<const uint32_t> mask,
                                              std::span<const xcb_input_fp3232_t> values);

 private:
  std::map<uint16_t, std::vector<ScrollAxis>> axes_;
  std::map<std::pair<uint16_t, uint16_t>, double> last_;
};

// The scroll classes of every device the server knows.
void query_axes(xcb_connection_t* conn, Scrolling& scrolling);

// A touch begin, update or end as the shell's touch event, in the window's pixels.
WindowEvent touch_event(const xcb_input_touch_begin_event_t& e, Instant at);

// A smooth-scrolling gesture. X Input 2 says nothing when the fingers lift, so a gesture ends
// once it has been quiet for `pause`; the next scroll begins another.
class ScrollGesture {
 public:
  explicit ScrollGesture(std::chrono::nanoseconds pause) : pause_(pause) {}
  // The phase of a scroll on `window` at `point`: a gesture under way on that window moves on,
  // else one begins.
  TouchPhase scrolled(uint32_t window, std::array<double, 2> point, Instant at);
  // The end of a gesture quiet for the pause by `now`, with the window it was on.
  std::optional<std::pair<uint32_t, WindowEvent>> quiet(Instant now);
  // When the gesture under way ends unless another scroll comes first.
  std::optional<Instant> ends_at() const;

 private:
  std::chrono::nanoseconds pause_;
  Instant last_{};
  std::optional<std::pair<uint32_t, std::array<double, 2>>> open_;
};

// The touches under way, by id: the window each began on and where it was last. A touch the
// window can no longer follow (it was hidden, or another client took the pointer) is cancelled,
// and what the server still says of it is dropped.
class Touches {
 public:
  // The event to deliver for a touch begin, update or end; none for a touch not under way here.
  std::optional<WindowEvent> event(const xcb_input_touch_begin_event_t& e, Instant at);
  // Cancels every touch under way on `window`; the events to deliver for them.
  std::vector<WindowEvent> cancel(uint32_t window, Instant at);

 private:
  struct Open {
    uint32_t window = 0;
    double x = 0, y = 0;
  };
  std::map<uint32_t, Open> open_;
};

}  // namespace sys::window_shell::x11::xi2
