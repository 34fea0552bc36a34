#pragma once
// What the X Input 2 extension adds to the shell's pointer: smooth scrolling, read from the
// scroll valuators a device reports with its motion, and direct touches. Kept apart from the
// connection so that its arithmetic can be checked with made-up events.
#include <xcb/xinput.h>

#include <array>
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

}  // namespace sys::window_shell::x11::xi2
