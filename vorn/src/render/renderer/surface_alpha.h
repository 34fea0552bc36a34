#pragma once
// A straight-alpha output surface: the frame is drawn premultiplied into an intermediate
// texture, then one full-screen pass divides colour by alpha into the final target.
#include <cstdint>

#include "sys/gpu/gpu.h"

namespace vorn::render::surface_alpha {

class AlphaSurface {
 public:
  AlphaSurface(const gpu::Device& device, gpu::TextureFormat format, std::uint32_t width, std::uint32_t height);

  // Replaces the intermediate when the size (each at least 1) changes.
  void resize(const gpu::Device& device, std::uint32_t width, std::uint32_t height);
  // Encodes the conversion pass into `destination`.
  void draw(gpu::CommandEncoder& encoder, const gpu::TextureView& destination) const;

  // What the frame is drawn into.
  const gpu::TextureView& view() const { return view_; }
  const gpu::Texture& texture() const { return texture_; }
  gpu::TextureFormat format() const { return format_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  void target(const gpu::Device& device, std::uint32_t width, std::uint32_t height);

  gpu::TextureFormat format_;
  gpu::BindGroupLayout layout_;
  gpu::RenderPipeline pipeline_;
  gpu::Texture texture_;
  gpu::TextureView view_;
  gpu::BindGroup group_;
  std::uint32_t width_ = 0, height_ = 0;
};

}  // namespace vorn::render::surface_alpha
