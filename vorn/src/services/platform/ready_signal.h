#pragma once
// Tells tools that launched the application when its first frame is ready: with VORN_READY_DIR
// set, one small JSON file appears in that folder at the first window's first frame and goes
// away again when the application ends.
#include <chrono>
#include <string>
#include <string_view>

namespace vorn::platform::ready_signal {

// The event loop's start, the clock used when the process age cannot be read. Set once.
void mark_run_start();

// Writes the marker unless this process already tried. Never reports a failure.
void ready();

// Removes a written marker; returns at once when another thread is inside `ready`.
void clear();

// The marker's file name: the identifier with "/" and "\" as "_", a dot, the process id.
std::string marker_name(std::string_view bundle_id, long pid);
// The marker's content, one compact JSON line with its line feed.
std::string marker_line(long pid, std::string_view bundle_id, unsigned long long ready_ms);

// The identifier the marker names: the running executable's file name, else "vorn-app".
std::string bundle_id();

namespace on_exit {
// The C exit handler that calls `clear`.
extern "C" void at_exit();
}  // namespace on_exit

// Tests only: forgets that the marker was attempted.
void reset_for_tests();

}  // namespace vorn::platform::ready_signal
