#pragma once
// Cursors made from pixels through the Render extension: an image with its hot spot, and the
// invisible cursor (one transparent pixel).
#include <xcb/xcb.h>

#include <cstdint>
#include <span>

namespace sys::window_shell::x11 {

// A cursor of `width` by `height` premultiplied RGBA pixels with its hot spot (clamped into the
// image); XCB_CURSOR_NONE when the server has no Render or the image is empty or too short.
xcb_cursor_t make_image_cursor(xcb_connection_t* c, xcb_window_t root, uint32_t width, uint32_t height, uint32_t hot_x,
                               uint32_t hot_y, std::span<const uint8_t> rgba);

}  // namespace sys::window_shell::x11
