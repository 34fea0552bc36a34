/*
 * Turns the desktop's monitors, pointer and window frame, given in physical pixels with y down,
 * into native records in points with y up. Lengths are first scaled to points, then flipped about
 * the primary screen's height, so the first monitor must be the primary one. mirror_server builds
 * the screens first and takes that height from them.
 */
#include "vorn/src/host/window_host/native_screens.h"

#include "vorn/src/services/platform/placement.h"

namespace vorn::window::host {

namespace shell = sys::window_shell;
namespace ui = sys::native_ui;
using platform::native::FRect;

namespace {

// A scale of zero or less counts as 1, so the division can't go wrong.
double points_per_pixel(const shell::Monitor& m) { return m.scale > 0 ? 1 / m.scale : 1; }

FRect in_points(const shell::Monitor& m, double x, double y, double width, double height) {
  const double k = points_per_pixel(m);
  return {float(x * k), float(y * k), float(width * k), float(height * k)};
}

FRect frame_of(const shell::Monitor& m) { return in_points(m, m.x, m.y, m.width, m.height); }

}  // namespace

std::vector<ui::Screen> native_screens(const std::vector<shell::Monitor>& monitors) {
  std::vector<ui::Screen> out;
  if (monitors.empty()) return out;
  // The height in points that each flip uses: 2160 pixels at scale 2 give 1080.
  const double primary_h = frame_of(monitors.front()).height;
  for (const shell::Monitor& m : monitors) {
    const FRect frame = frame_of(m);
    const FRect visible = m.work ? in_points(m, (*m.work)[0], (*m.work)[1], (*m.work)[2], (*m.work)[3]) : frame;
    out.push_back({m.id, platform::native::from_framework(frame, primary_h),
                   platform::native::from_framework(visible, primary_h)});
  }
  return out;
}

void mirror_server(ui::Server& server, ui::Window& window, const std::vector<shell::Monitor>& monitors,
                   const std::optional<shell::ScreenPointer>& pointer, const std::array<double, 4>& frame) {
  if (monitors.empty()) return;
  server.screens = native_screens(monitors);
  const double primary_h = server.screens.front().frame.h;
  const shell::Monitor& primary = monitors.front();
  // The record follows the window where the desktop put it: no frame change of the framework's.
  window.frame = platform::native::from_framework(in_points(primary, frame[0], frame[1], frame[2], frame[3]), primary_h);
  if (!pointer) return;
  // With scale 2 and primary_h 1080, a pointer at pixel y 300 is 150 points down and lands at 930.
  const double k = points_per_pixel(primary);
  server.pointer_x = pointer->x * k;
  server.pointer_y = primary_h - pointer->y * k;
  server.pressed_buttons = pointer->buttons;
}

}  // namespace vorn::window::host
