#include "sys/window_shell/x11/xtest.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "sys/window_shell/x11/keys.h"

namespace sys::window_shell::x11 {

Typist::Typist(xcb_connection_t* connection) : conn_(connection) {}
Typist::Typist(Typist&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
Typist::~Typist() {
  if (conn_) xcb_disconnect(conn_);
}

std::expected<Typist, std::string> Typist::open(const char* display) {
  if (!display) display = std::getenv("DISPLAY");
  if (!display || !*display) return std::unexpected(std::string("no X display: DISPLAY is not set"));
  xcb_connection_t* c = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return std::unexpected("no X display: cannot open \"" + std::string(display) + "\"");
  }
  auto* version = xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr);
  if (!version) {
    xcb_disconnect(c);
    return std::unexpected(std::string("the X server has no XTEST extension"));
  }
  std::free(version);
  return Typist(c);
}

bool Typist::key(const std::string& code, bool down) {
  const uint32_t keycode = keys::keycode_of(code);
  if (!keycode) return false;
  xcb_test_fake_input(conn_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(keycode), XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  return true;
}

void Typist::move(uint32_t window, int32_t x, int32_t y) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  auto* to = xcb_translate_coordinates_reply(
      conn_, xcb_translate_coordinates(conn_, window, screen->root, static_cast<int16_t>(x), static_cast<int16_t>(y)), nullptr);
  if (!to) return;
  xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, to->dst_x, to->dst_y, 0);
  std::free(to);
}

void Typist::button(uint8_t x_button, bool down) {
  xcb_test_fake_input(conn_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, x_button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void Typist::focus(uint32_t window, bool focused) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, focused ? window : screen->root, XCB_CURRENT_TIME);
}

void Typist::close(uint32_t window) {
  const auto intern = [&](const char* name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
  };
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = window;
  m.type = intern("WM_PROTOCOLS");
  m.data.data32[0] = intern("WM_DELETE_WINDOW");
  m.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
}

void Typist::sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

}  // namespace sys::window_shell::x11
