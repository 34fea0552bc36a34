#pragma once
// A window surface's chain on a Vulkan device: a ring of textures the frames draw into; a present
// copies the frame into a mapped buffer and, once the copy has run, hands its texels to the
// surface as the image the window shows (as the stock back end's surfaces present into memory).
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sys/gpu/custom_surface.h"
#include "sys/gpu/gpu.h"

namespace vorn::gpu::vulkan {

class ReadbackSwapChain final : public ::gpu::CustomSwapChain {
 public:
  ReadbackSwapChain(const ::gpu::SurfaceConfiguration& config, ::gpu::CustomSurfaces::Shown shown);
  ::gpu::SurfaceTexture acquire() override;
  // Waits for the frame's work and the copy, then the surface hears of the frame.
  void present(std::uint64_t number) override;

 private:
  ::gpu::SurfaceConfiguration config_;
  ::gpu::CustomSurfaces::Shown shown_;
  std::vector<::gpu::Texture> ring_;
  std::size_t next_ = 0;
  std::optional<std::size_t> acquired_;
  std::uint32_t padded_row_ = 0;
  ::gpu::Buffer readback_;
};

// A chain for the configuration (which the surface has checked), or why there is none.
std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create_swap_chain(
    const ::gpu::SurfaceConfiguration& config, ::gpu::CustomSurfaces::Shown shown);

}  // namespace vorn::gpu::vulkan
