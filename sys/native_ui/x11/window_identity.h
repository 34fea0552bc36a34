#pragma once
// What a window tells the window manager and the desktop's tools about who made it: the process
// (_NET_WM_PID with the host it runs on, WM_CLIENT_MACHINE, so the pid means something) and the
// kind of window it is (_NET_WM_WINDOW_TYPE).
#include <xcb/xcb.h>

#include <string>

namespace sys::native_ui::x11 {

// The atom of `name`, interned on the server; none when the server gives none.
xcb_atom_t atom_named(xcb_connection_t* c, const char* name);

// The window types this program makes, as EWMH names them.
enum class WindowType : uint8_t { Normal, Utility, PopupMenu };

// The EWMH atom name of a window type ("_NET_WM_WINDOW_TYPE_NORMAL", ...).
const char* window_type_name(WindowType type);
// This machine's host name as WM_CLIENT_MACHINE carries it; empty when the system gives none.
std::string client_machine();
// Writes the process id, the machine and the window type on `window`.
void identify(xcb_connection_t* c, xcb_window_t window, WindowType type);

}  // namespace sys::native_ui::x11
