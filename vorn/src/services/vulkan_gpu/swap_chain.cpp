/*
 * Draws frames into a ring of ordinary textures and hands them to the window as bytes in host
 * memory. The constructor makes the ring and a single readback buffer; each frame then goes
 * through acquire, which picks the next texture, and present, which copies it out, strips the row
 * padding and calls the shown callback. Since present waits for its copy before reading, one
 * buffer serves the whole ring.
 */
#include "vorn/src/services/vulkan_gpu/swap_chain.h"

#include <algorithm>
#include <cstring>

namespace vorn::gpu::vulkan {

ReadbackSwapChain::ReadbackSwapChain(const ::gpu::SurfaceConfiguration& config, ::gpu::CustomSurfaces::Shown shown)
    : config_(config), shown_(std::move(shown)) {
  // A latency of 2 gives 3 textures; 0 is raised to 1 and gives 2. The ring is thus never empty,
  // which the modulo in acquire relies on.
  const std::uint32_t count = std::clamp(config.desired_maximum_frame_latency, 1u, 3u) + 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    // COPY_SRC is added whatever the configuration asks for, since present copies out of these
    // textures.
    ring_.push_back(config.device.create_texture({.label = "surface texture",
                                                  .width = config.width,
                                                  .height = config.height,
                                                  .format = config.format,
                                                  .usage = config.usage | ::gpu::TextureUsage::COPY_SRC}));
  }
  const std::uint32_t row = config.width * ::gpu::block_copy_size(config.format).value_or(4);
  // Rounds the row up to the copy alignment: were that 256, a row of 100 four-byte texels (400
  // bytes) would take 512.
  padded_row_ = (row + ::gpu::COPY_BYTES_PER_ROW_ALIGNMENT - 1) / ::gpu::COPY_BYTES_PER_ROW_ALIGNMENT *
                ::gpu::COPY_BYTES_PER_ROW_ALIGNMENT;
  readback_ = config.device.create_buffer({"surface readback", std::uint64_t(padded_row_) * config.height,
                                           ::gpu::BufferUsage::COPY_DST | ::gpu::BufferUsage::MAP_READ, false});
}

::gpu::SurfaceTexture ReadbackSwapChain::acquire() {
  // A second acquire without a present moves on to the next texture, and the earlier one is never
  // shown.
  acquired_ = next_;
  next_ = (next_ + 1) % ring_.size();
  return {ring_[*acquired_], ::gpu::SurfaceStatus::Good, 0};
}

void ReadbackSwapChain::present(std::uint64_t number) {
  if (!acquired_) return;
  // Emptying acquired_ here makes a repeated present return at the check above.
  const ::gpu::Texture& texture = ring_[*std::exchange(acquired_, std::nullopt)];
  auto encoder = config_.device.create_command_encoder("surface readback");
  encoder.copy_texture_to_buffer(texture, {}, readback_, {0, padded_row_, std::nullopt},
                                 {config_.width, config_.height, 1});
  const std::uint64_t submitted = config_.device.queue().submit(encoder.finish());
  // The mapped bytes read below hold this frame only once the copy has completed.
  config_.device.poll(::gpu::PollType{true, submitted, std::nullopt});

  ::gpu::PresentedImage image;
  image.width = config_.width;
  image.height = config_.height;
  image.format = config_.format;
  image.number = number;
  const std::size_t row = std::size_t(config_.width) * ::gpu::block_copy_size(config_.format).value_or(4);
  image.bytes.resize(row * config_.height);
  const auto mapped = readback_.mapped_range();
  for (std::uint32_t y = 0; y < config_.height; ++y) {
    // Copies only the texel bytes of each padded row, so the image's rows are tight.
    std::memcpy(image.bytes.data() + y * row, mapped.data() + std::size_t(y) * padded_row_, row);
  }
  // The ring's textures are drawn whole each frame: the image is new everywhere.
  image.damage.push_back({0, 0, config_.width, config_.height});
  shown_(std::move(image));
}

std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create_swap_chain(
    const ::gpu::SurfaceConfiguration& config, ::gpu::CustomSurfaces::Shown shown) {
  // Refused here, so the constructor's fallback of 4 bytes is not reached through this function.
  if (!::gpu::block_copy_size(config.format)) {
    return "no surface textures of " + std::string(::gpu::format_name(config.format));
  }
  return std::make_shared<ReadbackSwapChain>(config, std::move(shown));
}

}  // namespace vorn::gpu::vulkan
