#include "vorn/src/engine/windowing/win.h"

#include <cmath>
#include <utility>

namespace vorn::window::win {

namespace shell = sys::window_shell;

float requested_side(double requested, float current) {
  if (!std::isfinite(requested)) return current;
  return static_cast<float>(requested);
}

Win::Win(shell::Shell& shell, shell::WindowId id, gpu::Surface surface, SurfaceChoice choice)
    : shell(shell), id(id), surface(std::move(surface)), choice(std::move(choice)) {}

void Win::show() {
  visible = true;
  shell.set_visible(id, true);
}

void Win::hide() {
  visible = false;
  shell.set_visible(id, false);
}

bool Win::resize_surface(const gpu::Device& device, uint32_t width, uint32_t height) {
  const uint32_t max = device.limits().max_texture_dimension_2d;
  width = surface_side(width, max);
  height = surface_side(height, max);
  gpu::SurfaceConfiguration& c = choice.config;
  if (c.width == width && c.height == height) return false;
  c.width = width;
  c.height = height;
  surface.configure(c);
  if (alpha) alpha->resize(device, width, height);
  return true;
}

void Win::set_translucent(const gpu::Device& device, bool translucent) {
  if (!translucent) {
    alpha.reset();
    return;
  }
  const gpu::SurfaceConfiguration& c = choice.config;
  if (!alpha || alpha->format() != c.format) alpha.emplace(device, c.format, c.width, c.height);
}

bool Win::present_to_window(bool whole, uint64_t serial) {
  // The shell copies the pixels it needs from the surface's own image: a frame is held once in
  // memory between the texture and the window, and only its changed rectangles are copied on
  // their way.
  bool on_screen_already = false, on_window = false;
  surface.with_image([&](const gpu::PresentedImage& image) {
    // The driver has presented the frame to the window.
    if (image.on_window) {
      on_window = on_screen_already = true;
      return;
    }
    if (image.number == 0 || image.width == 0 || image.height == 0) return;
    // The frame equals the one shown: it is on the screen already.
    if (!whole && image.damage.empty()) {
      on_screen_already = true;
      return;
    }
    std::vector<shell::Rect> damage;
    damage.reserve(image.damage.size());
    if (!whole) {
      for (const gpu::PixelRect& r : image.damage) damage.push_back({r.x, r.y, r.width, r.height});
    }
    const uint8_t* bytes = image.bytes.data();
    const bool rgba = image.format == gpu::TextureFormat::Rgba8Unorm || image.format == gpu::TextureFormat::Rgba8UnormSrgb;
    if (rgba) {
      // The window takes BGRA: only surfaces that could not offer it come here. The changed
      // rectangles are swapped into the window's own copy.
      const size_t row = size_t(image.width) * 4;
      const bool all = whole || swapped_.size() != image.bytes.size();
      if (swapped_.size() != image.bytes.size()) swapped_.assign(image.bytes.size(), 0);
      const std::vector<gpu::PixelRect> whole_image{{0, 0, image.width, image.height}};
      for (const gpu::PixelRect& r : all ? whole_image : image.damage) {
        for (uint32_t y = r.y; y < r.y + r.height; ++y) {
          const uint8_t* from = image.bytes.data() + y * row + size_t(r.x) * 4;
          uint8_t* to = swapped_.data() + y * row + size_t(r.x) * 4;
          for (size_t i = 0; i < size_t(r.width) * 4; i += 4) {
            to[i] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i];
            to[i + 3] = from[i + 3];
          }
        }
      }
      bytes = swapped_.data();
    }
    shell.present(id, {bytes, image.width, image.height, size_t(image.width) * 4, serial}, damage);
  });
  if (on_screen_already && serial && shell.presented) shell.presented(id, serial, sys::window_shell::Clock::now());
  return !on_window;
}

}  // namespace vorn::window::win
