#pragma once
// Where a window's drags out into other applications go: the platform's drag source for the
// window, told the window's device pixels a point so that the picture lies where it was drawn.
// Empty until a platform fills it; a window without one lets the frame end its drag-out as
// cancelled.
#include <functional>

#include "sys/dnd/drag_session.h"
#include "sys/window_shell/window_shell.h"

namespace vorn::window::host::drag_out_hooks {

inline std::function<sys::dnd::DragSession*(sys::window_shell::WindowId, float scale)> session;

}  // namespace vorn::window::host::drag_out_hooks
