#pragma once
// Pop-up menus on an X server, which has none of its own: the framework draws each menu level
// into an override-redirect window (sys/native_ui/x11/popup_window.h) and tracks it in a loop of
// its own, pointer and keyboard grabbed, until an item is picked, Escape is pressed or a press
// lands outside every level. Submenus open beside their row, on hover or with the Right key.
// Showing only schedules the menu on the main queue: it opens after the current turn, as the
// presenter expects, and its answer wakes the host.
#include <functional>
#include <memory>

#include "vorn/src/window/popup_menu/presenter.h"

namespace sys::window_shell {
class Shell;
struct WindowId;
}  // namespace sys::window_shell
namespace sys::window_shell::x11 {
class Shell;
}

namespace vorn::popup_menu {

class X11Popups final : public NativePopups {
 public:
  // Menus over `window` of `shell`, at `scale` device pixels a point, light or dark as `dark`
  // answers when a menu opens. The shell must outlive every menu this schedules.
  X11Popups(sys::window_shell::x11::Shell& shell, sys::window_shell::WindowId window, float scale,
            std::function<bool()> dark);
  ~X11Popups() override;
  bool show(const Show& show, std::shared_ptr<Session> session, std::function<void()> waker) override;

  // Tests: called with the top menu window once a menu tracks (mapped, input grabbed).
  void set_on_tracking(std::function<void(uint32_t window)> tracking);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The desktop's pop-up for a window of `shell`: drawn X11 menus on an X server; none elsewhere.
std::shared_ptr<NativePopups> native_popups(sys::window_shell::Shell& shell, sys::window_shell::WindowId window,
                                            float scale, std::function<bool()> dark);

}  // namespace vorn::popup_menu
