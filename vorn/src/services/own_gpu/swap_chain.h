#pragma once
// A window surface of the GPU interface on this back end: a Metal layer of the surface's own
// (no native view hosts it on this machine, so nothing occludes it), configured as the surface is.
// Textures are the layer's drawables; a present hands the drawable to the frame's command buffer,
// and each drawable the GPU presents becomes the surface's image.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "sys/gpu/custom_surface.h"
#include "sys/metal/layer.h"
#include "vorn/src/services/own_gpu/surface.h"

namespace vorn::gpu::metal::swap_chain {

class LayerSwapChain final : public ::gpu::CustomSwapChain {
 public:
  LayerSwapChain(const ::gpu::SurfaceConfiguration& config, ::gpu::CustomSurfaces::Shown shown);
  ::gpu::SurfaceTexture acquire() override;
  void present(std::uint64_t number) override;
  const std::shared_ptr<::metal::Layer> layer = std::make_shared<::metal::Layer>();

 private:
  const ::gpu::SurfaceConfiguration config_;
  std::shared_ptr<surface::MetalSurface> surface_;
  std::optional<surface::MetalOutput> acquired_;
  // The surface's numbers of the frames presented and not yet shown, oldest first.
  struct InFlight {
    std::mutex mutex;
    std::deque<std::uint64_t> numbers;
  };
  const std::shared_ptr<InFlight> in_flight_ = std::make_shared<InFlight>();
};

// A chain for the configuration, or why there is none (a format the layer does not show).
std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create(const ::gpu::SurfaceConfiguration& config,
                                                                          ::gpu::CustomSurfaces::Shown shown);

}  // namespace vorn::gpu::metal::swap_chain
