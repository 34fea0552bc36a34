#pragma once
// A see-through window on a screen that no compositing manager blends: what it draws with no
// alpha would show black. Its bounding shape is cut to the pixels it covers, so the window is
// only as large as its drawn content (a card's rounded rectangle), and the desktop shows through
// the rest.
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sys::native_ui::x11 {

// The pixels at least half covered, as rectangles: the runs of each pixel row, rows with the same
// runs joined into one band. `bgra` holds premultiplied rows `stride` bytes apart.
std::vector<xcb_rectangle_t> covered_rects(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride);
// Sets the window's bounding shape to `rects` (no rectangle: nothing of the window shows).
void shape_bounding(xcb_connection_t* c, xcb_window_t window, const std::vector<xcb_rectangle_t>& rects);

}  // namespace sys::native_ui::x11
