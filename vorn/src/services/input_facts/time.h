#pragma once
// When the input being handled arrived. The arrival time is not handed through every producer of
// an action: the event loop sets this thread's current arrival around each window event, the
// action queue stamps whatever is current when an action is pushed, and the frame sets it again
// around each queued action it runs, so that handlers (and whatever they queue) see the arrival
// of the input they are handling. Interaction timing measures from it.
#include <chrono>
#include <optional>

#include "sys/window_shell/window_shell.h"

namespace vorn::input::time {

using Instant = std::chrono::steady_clock::time_point;

// Puts back the arrival time it replaced when it goes out of scope. Scopes nest.
class [[nodiscard]] Scope {
 public:
  explicit Scope(std::optional<Instant> previous) : previous_(previous) {}
  Scope(Scope&& other) noexcept : previous_(other.previous_), armed_(other.armed_) { other.armed_ = false; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  Scope& operator=(Scope&&) = delete;
  ~Scope();

 private:
  std::optional<Instant> previous_;
  bool armed_ = true;
};

// The arrival time of the input being handled on this thread; none between inputs.
std::optional<Instant> current();

// Makes `at` current until the returned scope ends.
Scope scope(std::optional<Instant> at);

// Which native events may stamp a window event.
enum class EventClass : uint8_t { Keys, Pointer, Wheel, Magnify, SmartMagnify, Rotate, NotStamped };
EventClass class_of(const sys::window_shell::WindowEvent& event);

// Called by the event loop for every window event, `now` being the loop's clock. An event of a
// stamped class makes its arrival current: its timestamp when that lies in the past, else `now`
// (a stamp from the future, or none at all, is not believed). Other events change nothing.
std::optional<Scope> arrived(const sys::window_shell::WindowEvent& event, Instant now);

}  // namespace vorn::input::time
