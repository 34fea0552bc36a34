#pragma once
// The real window server as the native window server's records hold it: screens and the pointer
// in bottom-up points (origin at the primary screen's bottom-left corner, y up), so a panel's
// placement and pointer state read what the desktop has now.
#include <optional>
#include <vector>

#include "sys/native_ui/native_ui.h"
#include "sys/window_shell/shell.h"

namespace vorn::window::host {

// Each monitor's frame and, as its visible frame, its work area (the whole monitor where the
// desktop names none); primary first, as the monitors come.
std::vector<sys::native_ui::Screen> native_screens(const std::vector<sys::window_shell::Monitor>& monitors);

// The screens, the pointer with its buttons and the window's frame (`frame`: x, y, width,
// height in physical pixels of the whole screen) written into the records; nothing without
// monitors. The pointer stays as it was where the server does not tell it.
void mirror_server(sys::native_ui::Server& server, sys::native_ui::Window& window,
                   const std::vector<sys::window_shell::Monitor>& monitors,
                   const std::optional<sys::window_shell::ScreenPointer>& pointer, const std::array<double, 4>& frame);

}  // namespace vorn::window::host
