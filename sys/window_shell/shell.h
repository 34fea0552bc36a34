#pragma once
// One interface over the places windows live: a real window server (x11/) or memory (the
// virtual shell). The event loop owns one shell; hosts create windows through it, present their
// frames into it and receive its events, each stamped when it arrived.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/keyboard/keyboard.h"
#include "sys/window_shell/window_shell.h"

namespace sys::window_shell {

// A rectangle of pixels.
struct Rect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixels a frame hands over: rows of premultiplied BGRA bytes, `stride` bytes apart.
struct ImageView {
  const uint8_t* bytes = nullptr;
  uint32_t width = 0, height = 0;
  size_t stride = 0;
  // Non-zero: the shell tells `Shell::presented` when this frame reached the screen.
  uint64_t serial = 0;
};

struct ShellEvent {
  WindowId window;
  WindowEvent event;
};

// The pointer on the whole screen, physical pixels, and the buttons held: bit 0 the left, bit 1
// the right, bit 2 the middle.
struct ScreenPointer {
  double x = 0, y = 0;
  uint32_t buttons = 0;
};

// A cursor made of pixels: premultiplied RGBA rows and the hot spot, in pixels.
struct CursorImage {
  uint32_t width = 0, height = 0, hot_x = 0, hot_y = 0;
  std::span<const uint8_t> rgba;
};

// How far a window manager's frame around a window (its title bar and borders) reaches past the
// window's content on each side, physical pixels.
struct FrameExtents {
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// Window sides a window server can hold: X11 geometry is 16 bits wide.
inline constexpr uint32_t kMaxWindowSide = 65535;

class Shell {
 public:
  virtual ~Shell() = default;
  virtual std::string_view name() const = 0;

  // Primary first.
  virtual std::vector<Monitor> monitors() = 0;
  // Device pixels a point.
  virtual double scale() const = 0;

  virtual std::expected<WindowId, std::string> create_window(const WindowAttributes& attributes) = 0;
  virtual void destroy_window(WindowId id) = 0;
  // Whether a transparent window got a see-through surface; false for an opaque one.
  virtual bool see_through(WindowId id) const = 0;
  virtual void set_title(WindowId id, const std::string& title) = 0;
  virtual void set_visible(WindowId id, bool visible) = 0;
  // Asks for a new inner size in physical pixels; each side saturates to what the server holds.
  virtual void request_inner_size(WindowId id, uint32_t width, uint32_t height) = 0;
  virtual std::array<uint32_t, 2> inner_size(WindowId id) const = 0;
  // Moves the window's outer top-left corner to (x, y) physical pixels of the whole screen.
  virtual void set_outer_position(WindowId id, int32_t x, int32_t y) = 0;
  // The window's outer top-left corner as the server has it now (its frame's, where the window
  // manager frames it); none when it cannot tell.
  virtual std::optional<std::array<int32_t, 2>> outer_position(WindowId id) = 0;
  // The window manager's frame around the window; all zero where there is none.
  virtual FrameExtents frame_extents(WindowId id) = 0;
  virtual void set_minimized(WindowId id, bool minimized) = 0;
  virtual void set_maximized(WindowId id, bool maximized) = 0;
  virtual void set_fullscreen(WindowId id, bool fullscreen) = 0;
  // Lets the window manager move the window with the pointer from here on (the pointer is down).
  virtual void drag_window(WindowId id) = 0;
  // A cursor by its theme name ("default", "pointer", "text", ...).
  virtual void set_cursor(WindowId id, const std::string& name) = 0;
  // A cursor of the image's pixels; the arrow where the server cannot make one.
  virtual void set_cursor_image(WindowId id, const CursorImage& image) = 0;
  // No visible cursor over the window.
  virtual void hide_cursor(WindowId id) = 0;
  // The window's icon: for each size its width, its height, then its ARGB words row by row.
  virtual void set_icon(WindowId id, std::span<const uint32_t> icon) = 0;
  // Asks the window manager to bring the window to the front with the focus.
  virtual void activate(WindowId id) = 0;
  // Gives the window the keyboard without raising or activating any other window: as soon as
  // the window is on screen. Nothing where the shell keeps no keyboard focus.
  virtual void take_focus(WindowId) {}
  // An overlay panel's alpha, 0 to 1: blended by a compositing manager where one runs; without
  // one a panel at alpha 0 is off the screen until its alpha rises again.
  virtual void set_opacity(WindowId id, double alpha) = 0;
  // Whether a compositing manager blends windows' alpha now (else a window is on screen or not).
  virtual bool compositing() = 0;
  // Clicks pass through the window to whatever lies below it.
  virtual void set_click_through(WindowId id, bool through) = 0;
  // Keeps the window out of the desktop's taskbar (the application shows no icon there), or puts
  // it back.
  virtual void set_skip_taskbar(WindowId id, bool skip) = 0;
  // The pointer in the window's physical pixels, when the server tells.
  virtual std::optional<std::array<double, 2>> pointer(WindowId id) = 0;
  // Where the pointer is on the screen now and which buttons are held; none where the shell
  // cannot ask (memory windows keep no pointer of their own).
  virtual std::optional<ScreenPointer> screen_pointer() = 0;
  // While on, the window hears of every pointer motion and button change anywhere on the screen,
  // over other applications' windows too, as ScreenPointer events.
  virtual void watch_pointer(WindowId id, bool on) = 0;
  // The window's key-flag monitor, the only road by which the Fn key is seen; none where the
  // platform has none.
  virtual std::unique_ptr<sys::keyboard::KeyFlagMonitor> key_flag_monitor(WindowId id) = 0;
  // Input-method requests; no input method is attached, so they are only recorded.
  virtual void ime_request(WindowId id, std::string request) = 0;
  // The desktop's light or dark preference (none: it states none). Main thread. Setting it tells
  // every window with ThemeChanged, also when the theme stays: the desktop's other appearance
  // settings (accent, motion, scroll bars) change through the same call.
  virtual void set_theme(std::optional<bool> dark) = 0;
  virtual std::optional<bool> theme() const = 0;

  // Shows a frame. `damage` lists where it differs from the frame shown before; empty means the
  // whole image. An image of another size than the last replaces it whole.
  virtual void present(WindowId id, ImageView image, std::span<const Rect> damage) = 0;
  // The window's pixels as shown, rows of BGRA with no padding; empty when there are none.
  virtual std::vector<uint8_t> capture(WindowId id) = 0;

  // Appends the events waiting. When none waits it waits for one until `deadline` (for ever
  // without one; a deadline already past only looks). False when the server is gone.
  virtual bool pump(std::vector<ShellEvent>& out, std::optional<Instant> deadline) = 0;
  // Any thread: cuts the current or next wait short.
  virtual void wake() = 0;

  // Told, for every present whose image carried a serial, when it reached the screen; none when
  // the shell cannot know. Called on the thread that presents or pumps.
  std::function<void(WindowId, uint64_t serial, std::optional<Instant> at)> presented;
};

template <class T>
void EventLoop<T>::attach(std::shared_ptr<Shell> shell) {
  shell_ = std::move(shell);
  core_.shell = shell_.get();
  core_.now = Clock::now();
  inbox_->wake_server = [s = shell_.get()] { s->wake(); };
}

// Real time on a server: the clock is read after every wait, and the server's events join the
// queue as window events. A lost server ends the loop.
template <class T>
StartCause EventLoop<T>::wait_on_server() {
  {
    std::lock_guard lock(inbox_->mutex);
    if (!inbox_->items.empty()) return StartCause::WaitCancelled;
  }
  std::optional<Instant> deadline;
  if (std::holds_alternative<flow::Poll>(core_.control_flow)) deadline = Clock::now();
  else if (auto* until = std::get_if<flow::WaitUntil>(&core_.control_flow)) deadline = until->deadline;
  std::vector<ShellEvent> events;
  const bool alive = shell_->pump(events, deadline);
  core_.now = Clock::now();
  {
    std::lock_guard lock(inbox_->mutex);
    for (auto& e : events) inbox_->items.push_back(typename Inbox<T>::ToWindow{e.window, std::move(e.event)});
  }
  if (!alive) {
    core_.server_lost = true;
    core_.exit();
  }
  if (!events.empty()) return StartCause::WaitCancelled;
  if (std::holds_alternative<flow::Poll>(core_.control_flow)) return StartCause::Poll;
  if (auto* until = std::get_if<flow::WaitUntil>(&core_.control_flow); until && core_.now >= until->deadline) {
    return StartCause::ResumeTimeReached;
  }
  return StartCause::WaitCancelled;
}

// The rectangles a present copies: the whole `width` by `height` image when `whole` or when
// `damage` names none, else each rectangle cut to the image, empty ones dropped.
std::vector<Rect> copied_rects(std::span<const Rect> damage, uint32_t width, uint32_t height, bool whole);

// The physical inner size a new window starts with: its physical size when given, else its
// size in points times `scale`, else 800 by 600. A side that is not a finite number above zero
// keeps the default side rather than making a window of no size; every side saturates.
std::array<uint32_t, 2> initial_size(const WindowAttributes& attributes, double scale);

// A window's inner size after asking for `width` by `height`: a side that is zero becomes one,
// a side beyond `limit` becomes `limit`.
std::array<uint32_t, 2> saturate_size(uint64_t width, uint64_t height, uint32_t limit = kMaxWindowSide);

}  // namespace sys::window_shell
