#pragma once
// Where a window's file drops come in: the drop target is installed on a window once it exists,
// and every turn the host takes the drop steps that arrived for it. Both stay empty until the
// platform's drop target fills them at start-up.
#include <functional>
#include <vector>

#include "sys/window_shell/window_shell.h"
#include "vorn/src/view/drop/drop.h"

namespace vorn::window::host::drop_hooks {

// `scale`: the window's device pixels a point, which the drop target's points are counted in.
inline std::function<void(sys::window_shell::WindowId, float scale)> install;
inline std::function<std::vector<platform::drop::Step>(sys::window_shell::WindowId)> take;

}  // namespace vorn::window::host::drop_hooks
