/*
 * Creates a colour texture to render into and brings its pixels back to CPU memory through a
 * row-padded buffer. Both factories fix the row pitch from the width, and the copy and the
 * read-back depend on that same value. Reading records, submits and waits within one call, and
 * keeps its buffer for the next read.
 */
#include "vorn/src/render/renderer/offscreen.h"

#include <cstring>

#include "base/src/fatal.h"

namespace vorn::render {

Offscreen Offscreen::with_format(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                 gpu::TextureFormat format) {
  Offscreen o;
  o.width = width;
  o.height = height;
  // Rows are padded for the copy: a width of 100 gives (100 + 63) / 64 = 2, so 512 bytes a row, of
  // which pixels fill 400.
  o.bytes_per_row = readback_bytes_per_row(width);
  o.texture = device.create_texture({"offscreen", width, height, 1, 1, 1, format,
                                     gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::RENDER_ATTACHMENT});
  o.view = o.texture.create_view();
  return o;
}

std::expected<Offscreen, std::string> Offscreen::try_with_format(const gpu::Device& device, std::uint32_t width,
                                                                std::uint32_t height, gpu::TextureFormat format) {
  // Error scopes form a stack, so the validation scope, pushed last, is popped first. Both are
  // popped before either result is checked, so an early return cannot leave one open.
  device.push_error_scope(gpu::ErrorFilter::OutOfMemory);
  device.push_error_scope(gpu::ErrorFilter::Validation);
  Offscreen o = with_format(device, width, height, format);
  std::optional<gpu::Error> invalid = device.pop_error_scope();
  std::optional<gpu::Error> too_large = device.pop_error_scope();
  if (invalid) return std::unexpected("gpu: " + invalid->message);
  if (too_large) return std::unexpected("gpu: " + too_large->message);
  return o;
}

void Offscreen::copy_to(gpu::CommandEncoder& encoder, const gpu::Buffer& buffer) const {
  encoder.copy_texture_to_buffer(texture, {0, 0, 0}, buffer, {0, bytes_per_row, height}, {width, height, 1});
}

std::vector<std::uint8_t> Offscreen::read_rgba(const gpu::Device& device, const gpu::Queue& queue) const {
  if (!readback) {
    readback = device.create_buffer({"readback", std::uint64_t(bytes_per_row) * height,
                                     gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
  }
  auto encoder = device.create_command_encoder("readback");
  copy_to(encoder, readback);
  bool mapped = false;
  // The flag stays false unless the callback reports success, which the check after the poll
  // relies on.
  encoder.map_buffer_on_submit(readback, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  queue.submit(encoder.finish());
  device.poll();
  if (!mapped) vorn::fatal("a mapped read-back buffer");
  auto bytes = readback.mapped_range();
  std::vector<std::uint8_t> out(std::size_t(width) * height * 4);
  bool bgra = texture.format() == gpu::TextureFormat::Bgra8Unorm || texture.format() == gpu::TextureFormat::Bgra8UnormSrgb;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + std::size_t(y) * width * 4;
    // Drops the row padding: at width 100, source rows start 512 bytes apart and output rows 400.
    std::memcpy(row, bytes.data() + std::size_t(y) * bytes_per_row, std::size_t(width) * 4);
    if (bgra) {
      for (std::uint32_t x = 0; x < width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
    }
  }
  // The buffer is reused, and a mapped buffer cannot be the target of the next copy.
  readback.unmap();
  return out;
}

}  // namespace vorn::render
