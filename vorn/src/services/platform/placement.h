#pragma once
// Where a native window goes and what its geometry is, in the framework's coordinates (points,
// origin at the primary screen's top-left corner, y down) over the native window server's
// bottom-up ones (origin at the primary screen's bottom-left corner, y up).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sys/native_ui/native_ui.h"
#include "vorn/src/services/platform/place_request.h"

namespace vorn::platform::native {

using sys::native_ui::Rect;

struct FRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(FRect, FRect) = default;
};

// What placement uses where the request does not say.
struct Fallback {
  float width = 0, height = 0;
  float vertical_margin = 0, horizontal_margin = 0;
  windows::Align align = windows::Align::Centre;
  bool from_bottom = false;
};

// The height of the primary screen's frame; none without screens.
std::optional<double> primary_height();
// Bottom-up to framework coordinates and back (the same formula both ways).
FRect to_framework(const Rect& r, double primary_h);
Rect from_framework(const FRect& r, double primary_h);

// The bottom-up rectangle a window of the fallback layout gets for the screen choice and frame
// specification; none without screens. `prefer_display`: an unresolved pointer-following choice
// that finds no screen under the pointer falls back to `display_id` before the primary screen.
std::optional<Rect> overlay_rect_on(const Fallback& fallback, const windows::ScreenChoice& choice,
                                    const std::optional<windows::Frame>& frame, bool prefer_display = false,
                                    uint32_t display_id = 0);

// The rule itself, over any list of screens (primary first, bottom-up points) and a pointer
// (bottom-up, none where it is not known): the screen chosen and the window's rectangle there.
// Every window that is placed goes through it: on the native window server, on a real desktop's
// monitors and on a headless run's virtual displays.
struct Placed {
  const sys::native_ui::Screen* screen = nullptr;
  Rect rect;
};
std::optional<Placed> place_among(const std::vector<sys::native_ui::Screen>& screens,
                                  std::optional<std::array<double, 2>> pointer, const Fallback& fallback,
                                  const windows::ScreenChoice& choice, const std::optional<windows::Frame>& frame,
                                  bool prefer_display = false, uint32_t display_id = 0);

// Moves the window to the request's rectangle (its current size, centred at the top where the
// request does not say); nothing when the frame already equals it.
void place_window(sys::native_ui::Window& window, const windows::PlaceRequest& request, float width, float height);

struct Geometry {
  FRect frame;
  FRect visible;  // the visible frame of the window's screen
  float scale = 1;
};
// The screen a window is on: the first whose frame holds the window frame's centre, else the first.
const sys::native_ui::Screen* screen_of(const sys::native_ui::Window& window);
std::optional<Geometry> window_geometry(const sys::native_ui::Window& window);
// Sets the window's frame from a framework rectangle when it differs.
void set_window_frame(sys::native_ui::Window& window, const FRect& frame);

// Options every native window is configured with once after creation.
struct WindowOptions {
  std::optional<bool> shadow;
  std::optional<int> level;
  std::optional<uint64_t> behavior;
  std::optional<bool> hidden_from_capture;
  bool transparent = false;
};
void configure_window(sys::native_ui::Window& window, const WindowOptions& options);

// Shows or hides the application's Dock icon; showing first lets `promote_menu_bar` fill the
// application menu so a regular application never shows an empty one.
void set_dock_icon(bool show, const std::function<void()>& promote_menu_bar);

}  // namespace vorn::platform::native
