#pragma once
// Texture formats of the Metal back end: the WebGPU formats it offers, each with its Metal pixel
// format and copy block size, and the capabilities the adapter reports for them.
#include <cstdint>
#include <string>
#include <string_view>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/own_gpu/names.h"

namespace vorn::gpu::metal::resource {

struct FormatEntry {
  std::string_view name;        // the WebGPU name, "rgba8unorm-srgb"
  std::uint32_t pixel_format;   // MTLPixelFormat
  std::uint8_t block_bytes;     // bytes a texel (every tabled format has 1x1 blocks)
  bool filterable_blendable;
};

// The WebGPU name of one of the interface's formats ("Bgra8UnormSrgb" is "bgra8unorm-srgb").
std::string webgpu_name(::gpu::TextureFormat format);
// The table's entry; none for a format the back end does not offer.
const FormatEntry* find_format(std::string_view webgpu_name);
// The Metal pixel format; a format outside the table is refused.
std::uint32_t pixel_format(std::string_view webgpu_name);
std::uint32_t pixel_format(::gpu::TextureFormat format);

struct FormatCapabilities {
  bool all_usages = false;
  bool filterable = false;
  bool blendable = false;
  bool operator==(const FormatCapabilities&) const = default;
};
// What the adapter reports for a format: only formats it can make have any capability.
FormatCapabilities format_capabilities(std::string_view webgpu_name);

}  // namespace vorn::gpu::metal::resource
