/*
 * Keeps one optional arrival time per thread and swaps it for the length of a scope. The event
 * loop's entry point, arrived, classifies the event, picks a believable time and hands out a scope
 * whose destructor puts the old time back.
 */
#include "vorn/src/services/input_facts/time.h"

namespace vorn::input::time {

namespace {

std::optional<Instant>& cell() {
  thread_local std::optional<Instant> current_arrival;
  return current_arrival;
}

}  // namespace

// A moved-from scope is disarmed, so the old value is restored once, by the final owner. Nested
// scopes have to end in reverse order.
Scope::~Scope() {
  if (armed_) cell() = previous_;
}

std::optional<Instant> current() { return cell(); }

Scope scope(std::optional<Instant> at) {
  // The old value must be saved before the next line overwrites it.
  Scope previous(cell());
  cell() = at;
  return previous;
}

EventClass class_of(const sys::window_shell::WindowEvent& event) {
  using Kind = sys::window_shell::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::KeyboardInput: case Kind::ModifiersChanged: case Kind::Ime: return EventClass::Keys;
    case Kind::PointerMoved: case Kind::PointerLeft: case Kind::PointerButton: return EventClass::Pointer;
    case Kind::Wheel: return EventClass::Wheel;
    case Kind::Pinch: return EventClass::Magnify;
    case Kind::DoubleTap: return EventClass::SmartMagnify;
    case Kind::Rotation: return EventClass::Rotate;
    default: return EventClass::NotStamped;
  }
}

std::optional<Scope> arrived(const sys::window_shell::WindowEvent& event, Instant now) {
  if (class_of(event) == EventClass::NotStamped) return std::nullopt;
  // The epoch stands for "no native stamp"; an age that is not positive is not believed.
  const bool stamped = event.timestamp != Instant{};
  // A stamp 5 ms before `now` is kept; one 5 ms after it gives `now`.
  const Instant arrival = stamped && event.timestamp < now ? event.timestamp : now;
  return scope(arrival);
}

}  // namespace vorn::input::time
