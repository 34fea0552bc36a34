#pragma once
// Textures of the Metal back end: private memory reached only through blit copies. A new texture
// is cleared to zero through the device's upload command buffer, in bands of at most 256 KiB
// copied from one shared zero buffer; queue writes are staged the same way.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/src/services/own_gpu/device.h"

namespace vorn::gpu::metal::resource {

inline constexpr std::uint64_t ZEROS_BYTES = 262144;

enum class Dimension : std::uint8_t { D1, D2, D3 };

struct TextureDesc {
  Dimension dimension = Dimension::D2;
  std::uint32_t width = 1, height = 1, depth_or_layers = 1, mips = 1, samples = 1;
  std::string format = "rgba8unorm";  // the WebGPU name
  std::uint32_t usage = 0;            // ::gpu::TextureUsage bits
  std::vector<std::string> view_formats;
};

struct TextureRaw {
  std::shared_ptr<::metal::Texture> raw;
  std::string format;
  Dimension dimension = Dimension::D2;
  std::uint32_t layers = 1, mips = 1;
  bool drawable = false;
  std::shared_ptr<const void> owner;
  std::shared_ptr<std::atomic<std::uint64_t>> live;  // the device's counter, for textures it made
  ~TextureRaw();
};

enum class ViewDimension : std::uint8_t { D1, D2, D2Array, Cube, CubeArray, D3 };

struct ViewDesc {
  std::optional<std::string> format;
  std::optional<ViewDimension> dimension;
  std::uint32_t base_mip = 0, base_layer = 0;
  std::optional<std::uint32_t> mips, layers;
};

// What a view binds: a Metal texture view, or the texture itself when the view covers all of it
// as it is.
struct ViewRaw {
  std::shared_ptr<::metal::Texture> raw;
  bool drawable = false;
  std::shared_ptr<const void> owner;
};
std::shared_ptr<ViewRaw> create_view(device::Shared& shared, const TextureRaw& texture, const ViewDesc& desc);

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat, ClampToBorder };
enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class Border : std::uint8_t { TransparentBlack, OpaqueBlack, OpaqueWhite, Zero };

struct SamplerDesc {
  AddressMode u = AddressMode::ClampToEdge, v = AddressMode::ClampToEdge, w = AddressMode::ClampToEdge;
  FilterMode mag = FilterMode::Nearest, min = FilterMode::Nearest, mipmap = FilterMode::Nearest;
  float lod_min = 0, lod_max = 32;
  std::optional<::metal::CompareFunction> compare;
  std::uint16_t anisotropy = 1;
  std::optional<Border> border;
};

struct SamplerRaw {
  std::shared_ptr<::metal::SamplerState> raw;
};
std::shared_ptr<SamplerRaw> create_sampler(device::Shared& shared, const SamplerDesc& desc);

// One band of a clear: rows [top, top + rows) of a slice and level (z: the depth slice of a 3-D
// texture).
struct ClearBand {
  std::uint32_t level = 0, slice = 0, z = 0, top = 0, rows = 0, width = 0;
  std::uint64_t bytes_per_row = 0;
};
std::vector<ClearBand> clear_bands(const ::metal::TextureDescriptor& texture);

// Makes the texture and records its clear into the upload command buffer.
std::shared_ptr<TextureRaw> create_texture(device::Shared& shared, const TextureDesc& desc);

// Records the copies of one buffer-to-texture copy (one a layer, or one for a 3-D texture).
void buffer_to_texture(::metal::BlitCommandEncoder& blit, const std::shared_ptr<::metal::Buffer>& buffer,
                       const ::gpu::TexelCopyBufferLayout& layout, const TextureRaw& texture, std::uint32_t level,
                       ::gpu::Origin3d origin, ::gpu::Extent3d size);

// The queue's texture write, staged through the upload command buffer.
void write_texture(device::Shared& shared, const std::shared_ptr<TextureRaw>& texture, std::uint32_t level,
                   ::gpu::Origin3d origin, std::span<const std::uint8_t> bytes, ::gpu::TexelCopyBufferLayout layout,
                   ::gpu::Extent3d size);

}  // namespace vorn::gpu::metal::resource
