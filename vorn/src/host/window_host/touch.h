#pragma once
// A shell's touch event into the runtime: its place in points and its time in seconds on the
// process's touch clock.
#include "sys/window_shell/window_shell.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::window::host {

void touch(runtime::Runtime& rt, const sys::window_shell::WindowEvent& event, float scale);

// Seconds since the first touch of the process (or since `at` was first asked about).
double touch_seconds(sys::window_shell::Instant at);

}  // namespace vorn::window::host
