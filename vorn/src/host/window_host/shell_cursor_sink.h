#pragma once
// A window's pointer cursor shown by its window shell: theme cursors by name, the invisible
// cursor, and cursors made of pixels.
#include "sys/native_ui/cursor_sink.h"
#include "sys/window_shell/shell.h"

namespace vorn::window::host {

class ShellCursorSink final : public sys::native_ui::CursorSink {
 public:
  ShellCursorSink(sys::window_shell::Shell& shell, sys::window_shell::WindowId id) : shell_(shell), id_(id) {}
  void show_theme(const std::string& name) override { shell_.set_cursor(id_, name); }
  void show_hidden() override { shell_.hide_cursor(id_); }
  void show_image(const sys::native_ui::CursorPixels& p) override {
    shell_.set_cursor_image(id_, {p.width, p.height, p.hot_x, p.hot_y, p.rgba});
  }

 private:
  sys::window_shell::Shell& shell_;
  sys::window_shell::WindowId id_;
};

}  // namespace vorn::window::host
