#pragma once
// A window's surface on the Metal back end is a Metal layer: configuring sets the layer's
// device, format, size, opacity, drawable count and display sync; getting the current texture
// paces the frame, then takes the layer's next drawable; presenting adds the drawable to the
// frame's held command buffer.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sys/metal/layer.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/texture.h"

namespace vorn::gpu::metal::surface {

enum class ColorSpace : std::uint8_t { Auto, Srgb, ExtendedLinearSrgb, DisplayP3, Bt2100Pq, Bt2100Hlg };
std::string_view color_space_name(ColorSpace space);

struct Capabilities {
  std::vector<std::string> formats;  // each with the sRGB colour space
  std::vector<::gpu::PresentMode> present_modes;
  std::vector<::gpu::CompositeAlphaMode> alpha_modes;
  std::uint32_t usages = 0;
};
Capabilities capabilities();

struct MetalOutput {
  std::shared_ptr<::metal::Drawable> drawable;
  bool transaction = false;
  std::shared_ptr<device::Shared> shared;
};

enum class Status : std::uint8_t { Good, Timeout, Occluded };

struct CurrentTexture {
  std::shared_ptr<resource::TextureRaw> texture;  // none unless Good
  Status status = Status::Timeout;
  MetalOutput output;
};

class MetalSurface {
 public:
  explicit MetalSurface(std::shared_ptr<::metal::Layer> layer) : layer(std::move(layer)) {}
  const std::shared_ptr<::metal::Layer> layer;

  // A device of another back end stops the program, as does a colour space other than automatic
  // or sRGB.
  void configure(const ::gpu::Device& device, const ::gpu::SurfaceConfiguration& config,
                 ColorSpace space = ColorSpace::Auto);
  CurrentTexture get_current_texture();

 private:
  struct Configured {
    std::shared_ptr<device::Shared> shared;
    ::gpu::TextureFormat format;
  };
  std::mutex mutex_;
  std::optional<Configured> configured_;
};

// The surface's Metal layer, or a stop when there is none.
std::shared_ptr<MetalSurface> create(std::shared_ptr<::metal::Layer> layer);
// The window of the first layer up the tree that has a delegate.
std::shared_ptr<::metal::Window> hosting_window(const ::metal::Layer& layer);
bool occluded(const ::metal::Layer& layer);

// The queue's present of a surface texture (it takes the drawable), and the output's discard.
void present(MetalOutput& output);
void discard(const MetalOutput& output);

}  // namespace vorn::gpu::metal::surface
