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

void Win::present_to_window(bool whole, uint64_t serial) {
  // The shell copies the pixels it needs from the surface's own image: a frame is held once in
  // memory between the texture and the window, not copied whole on its way.
  bool on_screen_already = false;
  surface.with_image([&](const gpu::PresentedImage& image) {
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
      // The window takes BGRA: only surfaces that could not offer it come here.
      swapped_.assign(image.bytes.begin(), image.bytes.end());
      for (size_t i = 0; i + 3 < swapped_.size(); i += 4) std::swap(swapped_[i], swapped_[i + 2]);
      bytes = swapped_.data();
    }
    shell.present(id, {bytes, image.width, image.height, size_t(image.width) * 4, serial}, damage);
  });
  if (on_screen_already && serial && shell.presented) shell.presented(id, serial, sys::window_shell::Clock::now());
}

}  // namespace vorn::window::win
