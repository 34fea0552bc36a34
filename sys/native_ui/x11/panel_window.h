#pragma once
// An X11 window made into an overlay panel, over a connection the caller owns.
#include <xcb/xcb.h>

#include <cstdint>

namespace sys::native_ui::x11 {

// Undecorated, a utility window kept above, on every desktop, out of the taskbar and the pager,
// and mapped without activation (a user time of 0).
void make_panel(xcb_connection_t* c, xcb_window_t window);
// Whether a compositing manager runs on the screen (it owns _NET_WM_CM_Sn).
bool compositing(xcb_connection_t* c, int screen_number);
// The panel's alpha through the compositing manager; 1 removes the property.
void set_opacity(xcb_connection_t* c, xcb_window_t window, double alpha);
// An empty input shape lets every click through to the window below; false restores the input.
void set_click_through(xcb_connection_t* c, xcb_window_t window, bool through);
// Rounded corners by a bounding shape, for borderless windows that no compositing manager rounds.
void shape_corners(xcb_connection_t* c, xcb_window_t window, uint16_t width, uint16_t height, uint16_t radius);
// Shows or hides the window in the taskbar (the application's icon).
void set_skip_taskbar(xcb_connection_t* c, xcb_window_t window, bool skip);
// Asks the window manager to activate the window (bring it to the front with the focus).
void activate(xcb_connection_t* c, xcb_window_t root, xcb_window_t window);

}  // namespace sys::native_ui::x11
