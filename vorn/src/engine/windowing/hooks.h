#pragma once
// Calls from the event loop into subsystems that arrive later. Each slot starts empty and does
// nothing (or gives the neutral answer) until its subsystem fills it at start-up.
#include <functional>
#include <optional>
#include <vector>

#include "sys/window_shell/window_shell.h"
#include "vorn/src/engine/windowing/any_host.h"

namespace vorn::window::hooks {

// Render prewarm: started before the loop is created, discarded when no window took it.
inline std::function<void()> prewarm_start;
inline std::function<void()> prewarm_discard;
// The clipboard worker, shut down as the loop ends.
inline std::function<void()> clipboard_shutdown;
// Interaction timing export, flushed after the loop.
inline std::function<void()> interaction_flush;

template <class F, class... A>
void call(const F& hook, A&&... args) {
  if (hook) hook(std::forward<A>(args)...);
}

}  // namespace vorn::window::hooks
