#pragma once
// The window of a pop-up menu on a real X server, over a connection the caller owns: an
// override-redirect window (the window manager leaves it alone: no frame, no focus, no place of
// its own) that shows the pixels it is given, and the grabs that make every press and key reach
// the menu while it tracks.
#include <xcb/xcb.h>

#include <cstdint>
#include <span>

namespace sys::native_ui::x11 {

class PopupWindow {
 public:
  // At (x, y) of the root window, `width` by `height` pixels, mapped and above the others.
  PopupWindow(xcb_connection_t* c, int16_t x, int16_t y, uint16_t width, uint16_t height);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  xcb_window_t id() const { return window_; }
  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  // Shows `bgra`: rows of width x 4 bytes, premultiplied, blue first; other sizes are ignored.
  void show(std::span<const uint8_t> bgra);

 private:
  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
  xcb_gcontext_t gc_ = 0;
  int16_t x_, y_;
  uint16_t width_, height_;
};

// Grabs the pointer (presses, releases, motion, anywhere on the screen) and the keyboard for
// `window`. A window manager's own grab can hold them for a moment: asks again for up to
// half a second. False when the server still refuses; nothing stays grabbed then.
bool grab_input(xcb_connection_t* c, xcb_window_t window);
void release_input(xcb_connection_t* c);

}  // namespace sys::native_ui::x11
