#pragma once
// The shell over an X server through xcb: windows with the window manager's hints, frames
// through shared memory (or put-image strips when the server cannot share), events stamped
// when read and keys read through xkbcommon, monitors from RandR, and one wait over the
// connection and the loop's wake-up descriptor.
#include <functional>
#include <memory>

#include <xcb/xcb.h>

#include "sys/window_shell/shell.h"

namespace sys::window_shell::x11 {

class Shell final : public window_shell::Shell {
 public:
  // Opens `display` (the DISPLAY variable when null). Fails with "no X display: DISPLAY is not
  // set" or "no X display: cannot open \"{display}\"".
  static std::expected<std::unique_ptr<Shell>, std::string> open(const char* display = nullptr);
  ~Shell() override;

  std::string_view name() const override { return "x11"; }
  std::vector<Monitor> monitors() override;
  double scale() const override;
  std::expected<WindowId, std::string> create_window(const WindowAttributes& attributes) override;
  void destroy_window(WindowId id) override;
  bool see_through(WindowId id) const override;
  void set_title(WindowId id, const std::string& title) override;
  void set_visible(WindowId id, bool visible) override;
  void request_inner_size(WindowId id, uint32_t width, uint32_t height) override;
  std::array<uint32_t, 2> inner_size(WindowId id) const override;
  void set_outer_position(WindowId id, int32_t x, int32_t y) override;
  std::optional<std::array<int32_t, 2>> outer_position(WindowId id) override;
  FrameExtents frame_extents(WindowId id) override;
  // X11 reports no Fn key at all.
  std::unique_ptr<keyboard::KeyFlagMonitor> key_flag_monitor(WindowId) override { return nullptr; }
  void set_minimized(WindowId id, bool minimized) override;
  void set_maximized(WindowId id, bool maximized) override;
  void set_fullscreen(WindowId id, bool fullscreen) override;
  void drag_window(WindowId id) override;
  void set_cursor(WindowId id, const std::string& name) override;
  void set_cursor_image(WindowId id, const CursorImage& image) override;
  void hide_cursor(WindowId id) override;
  void set_icon(WindowId id, std::span<const uint32_t> icon) override;
  void activate(WindowId id) override;
  void take_focus(WindowId id) override;
  void set_opacity(WindowId id, double alpha) override;
  bool compositing() override;
  void set_click_through(WindowId id, bool through) override;
  void set_skip_taskbar(WindowId id, bool skip) override;
  std::optional<std::array<double, 2>> pointer(WindowId id) override;
  std::optional<ScreenPointer> screen_pointer() override;
  void watch_pointer(WindowId id, bool on) override;
  // The id `monitors` gives the monitor the pointer is on; none when the pointer is on another
  // screen of the server or outside every monitor. Safe from any thread.
  std::optional<uint32_t> monitor_under_pointer();
  void ime_request(WindowId id, std::string request) override;
  void set_theme(std::optional<bool> dark) override;
  std::optional<bool> theme() const override;
  void present(WindowId id, ImageView image, std::span<const Rect> damage) override;
  std::vector<uint8_t> capture(WindowId id) override;
  bool pump(std::vector<ShellEvent>& out, std::optional<Instant> deadline) override;
  void wake() override;

  xcb_connection_t* connection() const;
  // Main thread: sees every event before the shell does; true when it consumed the event.
  using EventFilter = std::function<bool(xcb_generic_event_t*)>;
  void add_event_filter(EventFilter filter);
  // Main thread: an event a nested loop (a tracking pop-up) read off the connection that was not
  // its own; the next pump handles it, in the order given. The shell frees it.
  void give_back(xcb_generic_event_t* event);
  // The window's inner top-left corner on the root window, in pixels; none when it cannot tell.
  std::optional<std::array<int32_t, 2>> inner_origin(WindowId id);
  // Whether frames travel through shared memory.
  bool shared_memory() const;
  // Input-method requests recorded for a window.
  std::vector<std::string> ime_requests(WindowId id) const;
  // The window's keys go through an input method's context (one runs and the window allows it).
  bool input_method_ready(WindowId id) const;

  struct State;

 private:
  explicit Shell(std::unique_ptr<State> state);
  // A shared-memory completion event dates the present it belongs to; false for other events.
  bool take_completion(xcb_generic_event_t* ev, Instant at);
  std::unique_ptr<State> state_;
};

}  // namespace sys::window_shell::x11
