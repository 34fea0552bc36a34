/*
 * Draws the whole scene into an offscreen target, reads the frame back and cuts the visible
 * element's pixels out of it. The format and the rectangle are checked before the target is made,
 * and a failure of any of these three steps returns no image.
 */
#include "vorn/src/drag_out/snapshot.h"

#include <vector>

#include "vorn/src/render/gpu.h"
#include "vorn/src/render/offscreen.h"
#include "vorn/src/render/renderer.h"

namespace vorn::drag_out {

std::optional<DragImage> snapshot(const render::Gpu& gpu, render::Renderer& renderer, uint32_t width, uint32_t height,
                                  const std::array<float, 4>& clear_color, float scale,
                                  const std::array<float, 4>& visible) {
  const gpu::TextureFormat format = renderer.format();
  // The row copy below counts four bytes per pixel, so other formats are turned down.
  if (format != gpu::TextureFormat::Rgba8Unorm && format != gpu::TextureFormat::Rgba8UnormSrgb &&
      format != gpu::TextureFormat::Bgra8Unorm && format != gpu::TextureFormat::Bgra8UnormSrgb) {
    return std::nullopt;
  }
  const std::optional<PixelRect> rect = pixel_rect(visible, scale, width, height);
  if (!rect) return std::nullopt;
  auto target = render::Offscreen::try_with_format(gpu.device, width, height, format);
  if (!target) return std::nullopt;
  auto encoder = gpu.device.create_command_encoder("drag image");
  renderer.draw(encoder, target->view, clear_color);
  gpu.queue.submit(encoder.finish());
  // The whole frame comes back blue-first formats swapped; the element's rows are cut from it.
  const std::vector<uint8_t> frame = target->read_rgba(gpu.device, gpu.queue);
  std::vector<uint8_t> pixels(size_t(rect->width) * rect->height * 4);
  for (uint32_t y = 0; y < rect->height; ++y) {
    // Byte offset of the row's first pixel: with a frame 100 wide, x0 = 10, y0 = 2 and y = 0 it is
    // (2 * 100 + 10) * 4 = 840.
    const uint8_t* from = frame.data() + (size_t(rect->y0 + y) * width + rect->x0) * 4;
    std::copy(from, from + size_t(rect->width) * 4, pixels.data() + size_t(y) * rect->width * 4);
  }
  return picture_of(*rect, scale, std::move(pixels));
}

}  // namespace vorn::drag_out
