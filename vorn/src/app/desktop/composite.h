#pragma once
// The desktop compositor: one picture of the whole desktop from each window's own texture. The
// backdrop fills the output; every visible window, bottom to top, is cut to its curved corners
// and lifted off what lies below by a soft shadow. Colour work is in linear light (the output,
// backdrop and window textures are sRGB textures) and window pixels are premultiplied.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/gpu/gpu.h"

namespace vorn::render { struct Gpu; }

namespace vorn::desktop::composite {

extern const std::string_view COMPOSITE_WGSL;

// One window's record as the shader reads it (64 bytes).
struct WindowRecord {
  std::array<float, 2> origin{};         // top-left corner, output pixels
  std::array<float, 2> size{};           // the window texture's size, pixels
  std::array<float, 2> out_size{};       // the output's size, pixels
  std::array<float, 2> shadow_offset{};  // the shadow's displacement, pixels
  std::array<float, 2> mask_size{};      // texels
  float radius = 0;                      // corner radius, pixels
  float pad = 0;                         // shadow margin around the window, pixels
  float sigma = 0;                       // the blur's standard deviation, mask texels
  float opacity = 0;
  std::array<float, 2> unused{};
};
static_assert(sizeof(WindowRecord) == 64);

// One mask texel covers DOWN x DOWN window pixels.
inline constexpr std::uint32_t DOWN = 4;
// The focused shadow's blur in points; the mask's margin reaches three standard deviations of it.
inline constexpr float FOCUSED_BLUR = 14;

// The shadow margin in mask texels at `scale`.
std::uint32_t pad_texels(float scale);
// A window's mask size in texels: its pixels over DOWN, rounded up, plus the margin each side;
// computed in 64 bits, saturated.
std::array<std::uint32_t, 2> mask_texels(std::uint32_t width, std::uint32_t height, std::uint32_t pad);

class Composite;

// One window's textures: what it is drawn into, and two shadow masks the blur passes between.
class Slot {
 public:
  Slot(const render::Gpu& gpu, const Composite& composite, std::uint32_t width, std::uint32_t height, float scale);

  // The window texture as the window's renderer draws into it: sRGB, or plain for a renderer
  // that blends encoded values.
  const gpu::TextureView& view(bool srgb) const { return srgb ? srgb_view_ : plain_view_; }
  const gpu::Texture& texture() const { return texture_; }
  void write(const gpu::Queue& queue, const WindowRecord& record) const;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t pad_pixels() const { return pad_ * DOWN; }
  std::array<std::uint32_t, 2> mask_size() const { return mask_size_; }

 private:
  friend class Composite;
  std::uint32_t width_ = 0, height_ = 0, pad_ = 0;
  std::array<std::uint32_t, 2> mask_size_{};
  gpu::Texture texture_;
  gpu::TextureView srgb_view_, plain_view_;
  gpu::Buffer record_;
  gpu::BindGroup window_group_;
  gpu::Texture mask_a_, mask_b_;
  gpu::TextureView mask_a_view_, mask_b_view_;
  gpu::BindGroup mask_a_group_, mask_b_group_;
};

// A visible window of the frame, bottom to top.
struct Drawn {
  const Slot* slot = nullptr;
  bool shadow = false;
};

class Composite {
 public:
  // The output of `width` x `height` pixels over `backdrop` (tight RGBA8 sRGB rows of that size).
  Composite(const render::Gpu& gpu, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> backdrop);

  // Records the frame's passes: each shadow's mask and blur, then the backdrop, shadows and
  // windows onto `target`. Every slot's record already holds this frame's values.
  void draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, std::span<const Drawn> list) const;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  friend class Slot;
  std::uint32_t width_ = 0, height_ = 0;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::RenderPipeline backdrop_, window_, shadow_, mask_, blur_x_, blur_y_;
  gpu::Texture backdrop_texture_;
  gpu::BindGroup backdrop_group_;
};

}  // namespace vorn::desktop::composite
