#pragma once
// The event loop's user event. Each variant that names a window carries its index in the event
// loop's host list.
#include <cstddef>
#include <variant>

namespace vorn::window {

namespace wake {
struct DrawNow {  // the display link asks for one frame at once
  size_t index = 0;
  friend bool operator==(const DrawNow&, const DrawNow&) = default;
};
struct App {  // the window's shared record has work to drain
  size_t index = 0;
  friend bool operator==(const App&, const App&) = default;
};
struct Live {  // a subscribed live value changed
  size_t index = 0;
  friend bool operator==(const Live&, const Live&) = default;
};
struct Reopen {  // the Dock asked to reopen; concerns every window
  friend bool operator==(const Reopen&, const Reopen&) = default;
};
struct A11y {  // the accessibility inbox has requests
  size_t index = 0;
  friend bool operator==(const A11y&, const A11y&) = default;
};
struct MainQueue {  // work was sent to the main thread; concerns no window
  friend bool operator==(const MainQueue&, const MainQueue&) = default;
};
}  // namespace wake

using WakeEvent = std::variant<wake::DrawNow, wake::App, wake::Live, wake::Reopen, wake::A11y, wake::MainQueue>;

// The makers a window handle queues: `App` and `A11y` need only the index, so these serve as
// functions from index to event.
inline WakeEvent app_event(size_t index) { return wake::App{index}; }
inline WakeEvent a11y_event(size_t index) { return wake::A11y{index}; }

}  // namespace vorn::window
