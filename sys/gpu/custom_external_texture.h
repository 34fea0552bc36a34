#pragma once
// External textures on a custom back end: a custom device that also derives from
// `CustomExternalTextures` makes the interface's external textures itself, reading the texels in
// place where their owner keeps them, as the stock back end does.
#include <cstdint>
#include <memory>

#include "sys/gpu/gpu.h"

namespace gpu {

class CustomExternalTextures {
 public:
  virtual ~CustomExternalTextures() = default;
  // The back end's texture over `texels` (laid out as a tightly packed texture of `desc`, which
  // the interface has checked), keeping `owner` alive while it exists.
  virtual std::shared_ptr<CustomObject> create_external_texture(const TextureDescriptor& desc, const std::uint8_t* texels,
                                                                std::shared_ptr<const void> owner) = 0;
};

}  // namespace gpu
