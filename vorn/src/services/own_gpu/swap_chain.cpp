/*
 * Connects a surface's frame numbers with the images its layer shows. acquire keeps the output of
 * the drawable it hands out, present queues the frame's number and passes the drawable on, and the
 * layer's handler later takes the oldest number for the image it receives. This pairing holds only
 * if each presented drawable has exactly one number, queued in the order of the presents.
 */
#include "vorn/src/services/own_gpu/swap_chain.h"

#include <algorithm>
#include <utility>

#include "vorn/src/services/own_gpu/format.h"
#include "vorn/src/services/own_gpu/handles.h"

namespace vorn::gpu::metal::swap_chain {

// The layer is declared before surface_ and so already exists when the surface is created from it.
LayerSwapChain::LayerSwapChain(const ::gpu::SurfaceConfiguration& config, ::gpu::CustomSurfaces::Shown shown)
    : config_(config), surface_(surface::create(layer)) {
  surface_->configure(config.device, config);
  // The handler captures the shared queue rather than this, so it does not depend on the chain
  // still being alive.
  layer->on_present([in_flight = in_flight_, format = config.format, shown = std::move(shown)](
                        const ::metal::PresentedImage& presented) {
    std::uint64_t number = 0;
    {
      // Locked only for the pop; shown runs without the mutex and may therefore call present.
      std::lock_guard lock(in_flight->mutex);
      if (in_flight->numbers.empty()) return;  // a drawable presented by other hands
      number = in_flight->numbers.front();
      in_flight->numbers.pop_front();
    }
    ::gpu::PresentedImage image;
    image.width = presented.width;
    image.height = presented.height;
    image.format = format;
    image.bytes = presented.bytes;
    image.number = number;
    // A drawable is a texture of its own each frame: its tiles say nothing of the last one's.
    image.damage.push_back({0, 0, presented.width, presented.height});
    shown(std::move(image));
  });
}

::gpu::SurfaceTexture LayerSwapChain::acquire() {
  // A texture acquired again without a present goes back to the layer; its frame's work runs.
  if (acquired_) surface::discard(*std::exchange(acquired_, std::nullopt));
  auto current = surface_->get_current_texture();
  // Occluded is reported as Timeout as well. Nothing is stored, so a present after it does
  // nothing.
  if (current.status != surface::Status::Good) return {{}, ::gpu::SurfaceStatus::Timeout, 0};
  acquired_ = std::move(current.output);
  return {handles::surface_texture(std::move(current.texture), config_.format, config_.usage), ::gpu::SurfaceStatus::Good, 0};
}

void LayerSwapChain::present(std::uint64_t number) {
  // No number is queued without a drawable, since it would be given to a later frame's image.
  if (!acquired_) return;
  {
    // Queued before the present, because the handler may run before surface::present returns.
    std::lock_guard lock(in_flight_->mutex);
    in_flight_->numbers.push_back(number);
  }
  surface::present(*acquired_);
  acquired_.reset();
}

// Refusing here returns a message to the caller: rgba8unorm, for instance, is not in the list and
// gives "the Metal layer shows no rgba8unorm drawables".
std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create(const ::gpu::SurfaceConfiguration& config,
                                                                          ::gpu::CustomSurfaces::Shown shown) {
  const auto formats = surface::capabilities().formats;
  const std::string name = resource::webgpu_name(config.format);
  if (std::find(formats.begin(), formats.end(), name) == formats.end()) {
    return "the Metal layer shows no " + name + " drawables";
  }
  return std::make_shared<LayerSwapChain>(config, std::move(shown));
}

}  // namespace vorn::gpu::metal::swap_chain
