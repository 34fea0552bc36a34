#pragma once
// The desktop's pop-up menus for a window, installed by the platform at start-up. Without it a
// window's pop-up requests are dismissed (their callbacks hear no pick) rather than left waiting.
#include <functional>
#include <memory>

#include "sys/window_shell/shell.h"
#include "vorn/src/window/popup_menu/presenter.h"

namespace vorn::window::host::popup_hooks {

// Menus over `window` of `shell`, at `scale` device pixels a point, light or dark as `dark` answers
// when a menu opens.
using NativeFor = std::shared_ptr<popup_menu::NativePopups>(sys::window_shell::Shell& shell,
                                                            sys::window_shell::WindowId window, float scale,
                                                            std::function<bool()> dark);
inline std::function<NativeFor> native;

}  // namespace vorn::window::host::popup_hooks
