/*
 * Puts a menu's window on the first screen, copies ready-made pixels into it and takes the pointer
 * and keyboard for it. The constructor creates, labels, maps and raises the window in one go,
 * after which show can be called as often as the picture changes. The connection is borrowed, so
 * it must outlive the PopupWindow, whose destructor still sends requests on it. The grabs are
 * separate functions that the object does not undo itself.
 */
#include "sys/native_ui/x11/popup_window.h"

#include "sys/native_ui/x11/window_identity.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace sys::native_ui::x11 {

namespace {
xcb_screen_t* screen_of(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
}  // namespace

// X refuses a window with a zero side, so 0 becomes 1; show then expects a picture of that
// adjusted size.
PopupWindow::PopupWindow(xcb_connection_t* c, int16_t x, int16_t y, uint16_t width, uint16_t height)
    : c_(c), x_(x), y_(y), width_(width ? width : 1), height_(height ? height : 1) {
  xcb_screen_t* screen = screen_of(c);
  window_ = xcb_generate_id(c);
  // The values must follow the order of the mask bits: background pixel, override-redirect, event
  // mask.
  const uint32_t values[] = {screen->black_pixel, 1,
                             XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, x_, y_, width_, height_, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  gc_ = xcb_generate_id(c);
  xcb_create_gc(c, gc_, window_, 0, nullptr);
  // Done before mapping, so the window type is already set when the window appears.
  identify(c, window_, WindowType::PopupMenu);
  xcb_map_window(c, window_);
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(c);
}

PopupWindow::~PopupWindow() {
  xcb_free_gc(c_, gc_);
  xcb_destroy_window(c_, window_);
  xcb_flush(c_);
}

void PopupWindow::show(std::span<const uint8_t> bgra) {
  const size_t row = size_t(width_) * 4;
  if (bgra.size() != row * height_) return;
  xcb_screen_t* screen = screen_of(c_);
  // A request holds at most the server's maximum request length: the picture goes in bands.
  const size_t most = size_t(xcb_get_maximum_request_length(c_)) * 4 - 64;
  // With a limit of 65535 units and a width of 300, a row is 1200 bytes and 218 rows fit, so a
  // height of 500 goes out as 218, 218 and 64 rows. At least one row is sent, or the loop would
  // not advance.
  const uint16_t band = uint16_t(std::max<size_t>(1, std::min<size_t>(height_, most / row)));
  for (uint16_t top = 0; top < height_; top = uint16_t(top + band)) {
    const uint16_t rows = uint16_t(std::min<int>(band, height_ - top));
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, width_, rows, 0, int16_t(top), 0, screen->root_depth,
                  uint32_t(row * rows), bgra.data() + row * top);
  }
  xcb_flush(c_);
}

bool grab_input(xcb_connection_t* c, xcb_window_t window) {
  constexpr uint16_t kPointer =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  bool pointer = false, keyboard = false;
  // Only the grab still lacking is asked for again; one already won is held while the other is
  // retried.
  while (!(pointer && keyboard) && std::chrono::steady_clock::now() < deadline) {
    if (!pointer) {
      xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
          c, xcb_grab_pointer(c, 0, window, kPointer, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                              XCB_CURRENT_TIME),
          nullptr);
      pointer = r && r->status == XCB_GRAB_STATUS_SUCCESS;
      std::free(r);
    }
    if (!keyboard) {
      xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
          c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
      keyboard = r && r->status == XCB_GRAB_STATUS_SUCCESS;
      std::free(r);
    }
    if (!(pointer && keyboard)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (pointer && keyboard) return true;
  // One of the two may have succeeded, so both are released before reporting failure.
  release_input(c);
  return false;
}

void release_input(xcb_connection_t* c) {
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace sys::native_ui::x11
