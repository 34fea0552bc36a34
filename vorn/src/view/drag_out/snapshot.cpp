/*
 * Draws the current frame into a temporary texture, copies the element's rectangle into a buffer
 * the CPU can read, and repacks it as tight RGBA rows for `picture_of`. Everything happens within
 * one call: allocate, draw, copy, submit, poll, read. A failure at any checked step gives no
 * picture.
 */
#include "vorn/src/view/drag_out/snapshot.h"

#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"

namespace vorn::drag_out {

std::optional<DragImage> snapshot(const render::Gpu& gpu, render::Renderer& renderer, uint32_t width, uint32_t height,
                                  const std::array<float, 4>& clear_color, float scale,
                                  const std::array<float, 4>& visible) {
  const gpu::TextureFormat format = renderer.format();
  // Tells the copy loop below whether red and blue need swapping.
  const bool bgra = format == gpu::TextureFormat::Bgra8Unorm || format == gpu::TextureFormat::Bgra8UnormSrgb;
  if (format != gpu::TextureFormat::Rgba8Unorm && format != gpu::TextureFormat::Rgba8UnormSrgb && !bgra) {
    return std::nullopt;
  }
  const std::optional<PixelRect> rect = pixel_rect(visible, scale, width, height);
  if (!rect) return std::nullopt;
  // The whole frame is drawn, but only the element's rows come back.
  const uint32_t row_bytes = render::readback_bytes_per_row(rect->width);
  const gpu::Device& device = gpu.device;
  // Error scopes form a stack, so they are popped in reverse: validation first, then out of
  // memory.
  device.push_error_scope(gpu::ErrorFilter::OutOfMemory);
  device.push_error_scope(gpu::ErrorFilter::Validation);
  gpu::Texture texture = device.create_texture({"drag image", width, height, 1, 1, 1, format,
                                                gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::RENDER_ATTACHMENT});
  gpu::TextureView view = texture.create_view();
  // Sized by the padded row length, which may exceed width x 4.
  gpu::Buffer readback = device.create_buffer({"drag image readback", uint64_t(row_bytes) * rect->height,
                                               gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
  const std::optional<gpu::Error> invalid = device.pop_error_scope();
  const std::optional<gpu::Error> too_large = device.pop_error_scope();
  if (invalid || too_large) return std::nullopt;

  auto encoder = device.create_command_encoder("drag image");
  renderer.draw(encoder, view, clear_color);
  encoder.copy_texture_to_buffer(texture, {rect->x0, rect->y0, 0}, readback, {0, row_bytes, rect->height},
                                 {rect->width, rect->height, 1});
  bool mapped = false;
  // The callback writes to a local through a reference; the flag is read right after the poll, and
  // a mapping not reported by then counts as failed.
  encoder.map_buffer_on_submit(readback, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  gpu.queue.submit(encoder.finish());
  device.poll();
  if (!mapped) return std::nullopt;
  const std::span<uint8_t> bytes = readback.mapped_range();
  if (bytes.size() < size_t(row_bytes) * rect->height) {
    readback.unmap();
    return std::nullopt;
  }
  std::vector<uint8_t> pixels(size_t(rect->width) * rect->height * 4);
  for (uint32_t y = 0; y < rect->height; ++y) {
    uint8_t* row = pixels.data() + size_t(y) * rect->width * 4;
    // Source rows are `row_bytes` apart and target rows width x 4, so copying row by row drops the
    // padding.
    std::memcpy(row, bytes.data() + size_t(y) * row_bytes, size_t(rect->width) * 4);
    if (bgra) {
      for (uint32_t x = 0; x < rect->width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
    }
  }
  // Unmapped only after the last row is copied, as `bytes` points into the mapped memory.
  readback.unmap();
  return picture_of(*rect, scale, std::move(pixels));
}

}  // namespace vorn::drag_out
