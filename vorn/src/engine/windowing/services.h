#pragma once
// What the platform and the application provide to one run of the event loop and its windows, in
// one record. `event_loop::run_configured` takes the application's part and adds the display
// server's (drops, drags out, accessibility) when it opens one; every window's host gets the
// record with its start context. Tests build it directly. A slot left empty does nothing, or
// gives the neutral answer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sys/a11y_model/model.h"
#include "sys/dnd/drag_session.h"
#include "sys/window_shell/shell.h"
#include "sys/window_shell/window_shell.h"
#include "vorn/src/engine/windowing/wake_event.h"
#include "vorn/src/view/drop/drop.h"

// Pop-up menus are the window layer's; the record only hands them over.
namespace vorn::popup_menu { class NativePopups; }

namespace vorn::window {

struct Services {
  // ---- around the loop --------------------------------------------------------------------------
  // Render prewarm: started before the loop is created, discarded when no window took it.
  std::function<void()> prewarm_start;
  std::function<void()> prewarm_discard;
  // The clipboard worker, shut down as the loop ends.
  std::function<void()> clipboard_shutdown;
  // Interaction timing export, flushed after the loop.
  std::function<void()> interaction_flush;
  // Called once the loop exists and before it runs (tests inject their events here).
  std::function<void(sys::window_shell::EventLoop<WakeEvent>&)> on_created;

  // ---- each window ------------------------------------------------------------------------------
  // The file-drop target, installed on a window once it exists (`scale`: the window's device
  // pixels a point, which the target's points are counted in), and the drop steps that arrived
  // for the window since its last turn.
  std::function<void(sys::window_shell::WindowId, float scale)> install_drop_target;
  std::function<std::vector<platform::drop::Step>(sys::window_shell::WindowId)> take_drops;
  // The drag source for drags out into other applications, told the window's device pixels a
  // point so that the picture lies where it was drawn; without one a drag out ends cancelled.
  std::function<sys::dnd::DragSession*(sys::window_shell::WindowId, float scale)> drag_out;
  // The accessibility adapter for a window named `name`, or none (the window runs without one);
  // `log` turns on its one-line diagnostics.
  std::function<std::unique_ptr<a11y::PlatformAdapter>(std::shared_ptr<a11y::ActivationHandler>,
                                                       std::shared_ptr<a11y::ActionHandler>, const std::string& name,
                                                       bool log)>
      accessibility;
  // The desktop's pop-up menus over `window` of `shell`, at `scale` device pixels a point, light
  // or dark as `dark` answers when a menu opens; without it, the menus the shell draws itself.
  std::function<std::shared_ptr<popup_menu::NativePopups>(sys::window_shell::Shell& shell,
                                                          sys::window_shell::WindowId window, float scale,
                                                          std::function<bool()> dark)>
      popups;
};

// Calls `slot` when it is filled.
template <class F, class... A>
void call_slot(const F& slot, A&&... args) {
  if (slot) slot(std::forward<A>(args)...);
}

}  // namespace vorn::window
