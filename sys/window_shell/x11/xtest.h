#pragma once
// Input as a user makes it, sent to an X server from a second connection through XTEST: what
// tests and the window probe type and click into a real window.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

struct xcb_connection_t;

namespace sys::window_shell::x11 {

class Typist {
 public:
  static std::expected<Typist, std::string> open(const char* display = nullptr);
  Typist(Typist&&) noexcept;
  ~Typist();

  // A physical key by its W3C code ("KeyA", "ShiftLeft", "Enter", ...); false when unknown.
  bool key(const std::string& code, bool down);
  // The pointer to (x, y) in window `window`'s pixels.
  void move(uint32_t window, int32_t x, int32_t y);
  // Button 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down, 6 and 7 left and right.
  void button(uint8_t x_button, bool down);
  // Gives `window` the keyboard focus, or takes it away (to the root).
  void focus(uint32_t window, bool focused);
  // Asks `window` to close, as a window manager does for its close button.
  void close(uint32_t window);
  // Returns once the server has handled everything sent.
  void sync();

 private:
  explicit Typist(xcb_connection_t* connection);
  xcb_connection_t* conn_ = nullptr;
};

}  // namespace sys::window_shell::x11
