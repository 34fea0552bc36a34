#pragma once
// The shell with no window server: windows are records, frames land in memory images and
// events are whatever tests (or a probe playing input) inject, stamped as they are queued.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "sys/window_shell/shell.h"

namespace sys::window_shell {

class VirtualShell final : public Shell {
 public:
  struct Window {
    WindowAttributes attributes;
    std::string title;
    bool visible = true, minimized = false, maximized = false, fullscreen = false;
    uint32_t width = 0, height = 0;
    int32_t x = 0, y = 0;  // the outer top-left corner
    FrameExtents extents;  // a window manager's frame: none unless a test gives one
    std::string cursor = "default";  // a theme name, "hidden", or "image WxH at X,Y"
    std::vector<uint32_t> icon;
    uint32_t activations = 0;
    double opacity = 1;
    bool click_through = false;
    bool skip_taskbar = false;
    bool watching_pointer = false;
    std::vector<uint8_t> image;  // BGRA rows, width * 4 bytes each
    uint64_t presents = 0;
    std::vector<Rect> last_damage;  // as presented: whole image when the present named none
    uint64_t copied_pixels = 0;     // pixels copied by every present together
    uint32_t drags = 0;
    std::vector<std::string> ime_requests;
  };

  VirtualShell();

  std::string_view name() const override { return "virtual"; }
  std::vector<Monitor> monitors() override { return monitors_; }
  double scale() const override { return scale_; }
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
  void set_minimized(WindowId id, bool minimized) override;
  void set_maximized(WindowId id, bool maximized) override;
  void set_fullscreen(WindowId id, bool fullscreen) override;
  void drag_window(WindowId id) override;
  void set_cursor(WindowId id, const std::string& name) override;
  void set_cursor_image(WindowId id, const CursorImage& image) override;
  void hide_cursor(WindowId id) override;
  void set_icon(WindowId id, std::span<const uint32_t> icon) override;
  void activate(WindowId id) override;
  void set_opacity(WindowId id, double alpha) override;
  bool compositing() override { return compositing_; }
  // For tests: whether windows' alpha is blended (on by default).
  void set_compositing(bool on) { compositing_ = on; }
  void set_click_through(WindowId id, bool through) override;
  void set_skip_taskbar(WindowId id, bool skip) override;
  std::optional<std::array<double, 2>> pointer(WindowId id) override;
  std::optional<ScreenPointer> screen_pointer() override { return std::nullopt; }
  void watch_pointer(WindowId id, bool on) override;
  std::unique_ptr<keyboard::KeyFlagMonitor> key_flag_monitor(WindowId id) override;
  void ime_request(WindowId id, std::string request) override;
  void set_theme(std::optional<bool> dark) override;
  std::optional<bool> theme() const override { return theme_; }
  void present(WindowId id, ImageView image, std::span<const Rect> damage) override;
  std::vector<uint8_t> capture(WindowId id) override;
  bool pump(std::vector<ShellEvent>& out, std::optional<Instant> deadline) override;
  void wake() override;

  // Queues an event, stamped now unless it carries a time; pointer events move the pointer.
  void inject(WindowId id, WindowEvent event);
  // Any thread: the server goes away; every pump from now on says so.
  void lose();
  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  void set_scale(double scale) { scale_ = scale; }
  // Frames the window as a window manager would: its outer corner stays, its content moves in.
  void set_frame_extents(WindowId id, FrameExtents extents);
  // Tests: makes each window's key-flag monitor; memory windows have none without it.
  std::function<std::unique_ptr<keyboard::KeyFlagMonitor>(WindowId)> key_flag_monitors;
  // The record of a window, or none once destroyed.
  const Window* window(WindowId id) const;

 private:
  Window* find(WindowId id);

  std::map<uint64_t, Window> windows_;
  uint64_t next_id_ = 1;
  std::vector<Monitor> monitors_;
  double scale_ = 1;
  bool compositing_ = true;
  std::optional<std::array<double, 2>> pointer_;
  std::optional<bool> theme_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ShellEvent> queued_;
  bool woken_ = false;
  bool lost_ = false;
};

}  // namespace sys::window_shell
