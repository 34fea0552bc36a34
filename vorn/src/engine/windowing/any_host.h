#pragma once
// What the event loop asks of every window host it owns. The window host (one per declared
// window, or an overlay) implements it; the loop never sees the model type.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sys/window_shell/window_shell.h"
#include "vorn/src/engine/windowing/wake_event.h"

namespace vorn::window {

using Loop = sys::window_shell::Core;

// One host's answer to the Dock reopen: whether its window may be reopened, is on screen or
// miniaturised, when it was last hidden, and whether it keeps the application running.
struct ReopenCandidate {
  bool eligible = false;  // an empty slot, or a panel, is never chosen
  bool visible = false;
  std::optional<uint64_t> hidden_at;  // the hide stamp of its last hide of a shown window
  bool minimized = false;
  bool keeps_loop = false;
  friend bool operator==(const ReopenCandidate&, const ReopenCandidate&) = default;
};

class AnyHost {
 public:
  virtual ~AnyHost() = default;
  virtual void new_events(Loop& loop, sys::window_shell::StartCause cause) = 0;
  virtual std::optional<sys::window_shell::Instant> wake_deadline() const = 0;
  virtual void resumed(Loop& loop) = 0;
  virtual void user_event(Loop& loop, WakeEvent event) = 0;
  virtual bool owns(sys::window_shell::WindowId id) const = 0;
  virtual void window_event(Loop& loop, sys::window_shell::WindowId id, const sys::window_shell::WindowEvent& event) = 0;
  // True when the host wants the loop to poll.
  virtual bool about_to_wait(Loop& loop) = 0;
  virtual bool finished() const = 0;
  virtual void terminate(Loop& loop) = 0;
  virtual void cancel_menus() = 0;
  virtual bool keeps_loop() const = 0;
  virtual ReopenCandidate reopen_candidate() const = 0;
  // True when the host handled the reopen itself; `visible` says whether any window shows.
  virtual bool reopen_hook(bool visible) = 0;
  virtual void apply_pending(Loop& loop) = 0;
  virtual void reopen(Loop& loop) = 0;
};

}  // namespace vorn::window
