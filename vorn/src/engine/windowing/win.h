#pragma once
// The native objects one window draws into: the shell's window, its GPU surface with the
// surface's configuration, and for a translucent window the straight-alpha pass in between.
// Frames land in the surface's memory image; presenting copies what changed to the window.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sys/gpu/gpu.h"
#include "sys/window_shell/shell.h"
#include "vorn/src/render/renderer/surface_alpha.h"
#include "vorn/src/engine/windowing/surface_config.h"

namespace vorn::window::win {

// A side a window-frame request asks for, in points: a side that is not a finite number keeps
// the current side, so that no frame is ever made of NaN.
float requested_side(double requested, float current);

class Win {
 public:
  Win(sys::window_shell::Shell& shell, sys::window_shell::WindowId id, gpu::Surface surface, SurfaceChoice choice);

  void show();
  void hide();

  // Takes the new pixel size; false when it is the configuration's already. A side of 0 counts
  // as 1 and a side beyond the device's largest texture is cut to it.
  bool resize_surface(const gpu::Device& device, uint32_t width, uint32_t height);
  // Gives the translucent window its straight-alpha pass (or takes it away).
  void set_translucent(const gpu::Device& device, bool translucent);
  // Copies the surface's last present to the window: only the rectangles it changed, or all of
  // it when `whole` (the server lost what it showed). A non-zero `serial` has the shell tell when
  // the frame reached the screen (at once when it equals the frame shown). False when the back
  // end shows the frames on the window itself: there is nothing to copy, and only a new frame
  // shows the window's pixels again.
  bool present_to_window(bool whole = false, uint64_t serial = 0);

  sys::window_shell::Shell& shell;
  sys::window_shell::WindowId id;
  gpu::Surface surface;
  SurfaceChoice choice;
  std::optional<render::surface_alpha::AlphaSurface> alpha;
  bool visible = false;

 private:
  std::vector<uint8_t> swapped_;  // an RGBA present turned into the window's BGRA
};

}  // namespace vorn::window::win
