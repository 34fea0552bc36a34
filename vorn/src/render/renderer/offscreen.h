#pragma once
// An offscreen render target, for headless frames, with a read-back buffer made on the first
// read: runs that read frames back through buffers of their own never hold a second one.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "sys/gpu/gpu.h"

namespace vorn::render {

struct Offscreen {
  gpu::Texture texture;
  gpu::TextureView view;
  mutable gpu::Buffer readback;  // made by the first `read_rgba`
  std::uint32_t width = 0, height = 0, bytes_per_row = 0;

  static Offscreen with_format(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                               gpu::TextureFormat format);
  // The same, for a size that comes from outside: a size the device cannot make (a side beyond
  // its largest texture) is the device's error text,
  // caught in an error scope instead of reaching the uncaptured-error handler.
  static std::expected<Offscreen, std::string> try_with_format(const gpu::Device& device, std::uint32_t width,
                                                              std::uint32_t height, gpu::TextureFormat format);
  // Records a copy of the whole texture into `buffer` with this target's row pitch.
  void copy_to(gpu::CommandEncoder& encoder, const gpu::Buffer& buffer) const;
  // Copies the texture to the read-back buffer, waits, and returns tightly packed 8-bit RGBA
  // rows (blue-first formats are swapped to RGBA).
  std::vector<std::uint8_t> read_rgba(const gpu::Device& device, const gpu::Queue& queue) const;
};

// Bytes per row of a read-back: four bytes a pixel rounded up to a multiple of 256.
constexpr std::uint32_t readback_bytes_per_row(std::uint32_t width) { return (width + 63) / 64 * 256; }

}  // namespace vorn::render
