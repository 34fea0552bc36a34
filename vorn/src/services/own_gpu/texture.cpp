/*
 * Creates Metal textures, views and samplers, and records the copies that fill textures.
 * create_texture and write_texture both record into the upload blit encoder taken from the
 * device's shared state, holding its mutex, and push what the copies use onto the uploads' keep
 * list. clear_bands plans the zero fill for the first, and buffer_to_texture does the layer and
 * depth arithmetic for the second. Multisampled descriptions and unknown formats are refused,
 * while an object Metal fails to make is fatal.
 */
#include "vorn/src/services/own_gpu/texture.h"

#include <algorithm>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/format.h"
#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/src/services/own_gpu/resource.h"

namespace vorn::gpu::metal {

// Made on first use and shared by all clears. call_once lets threads that create textures at the
// same time arrive here without the mutex and still allocate only one buffer.
std::shared_ptr<::metal::Buffer> device::Shared::zeros() {
  std::call_once(zeros_once_, [&] {
    zeros_ = device->new_buffer(resource::ZEROS_BYTES);
    if (!zeros_) vorn::fatal("a Metal buffer");
  });
  return zeros_;
}

namespace resource {

TextureRaw::~TextureRaw() {
  // Undoes the increment in create_texture. A null counter marks a texture that was never counted.
  if (live) *live -= 1;
}

// Goes level by level, slice by slice, then down the rows. A 1024x1024 level at 4 bytes a texel
// has rows of 4096 bytes, so 64 rows fit the zero buffer and the level takes 16 bands; the next
// level has rows of 2048 bytes, 128 rows a copy and 4 bands.
std::vector<ClearBand> clear_bands(const ::metal::TextureDescriptor& t) {
  std::vector<ClearBand> bands;
  const bool three_d = t.type == ::metal::TextureType::Type3D;
  for (std::uint32_t level = 0; level < std::max(t.mip_levels, 1u); ++level) {
    const std::uint32_t w = std::max(t.width >> level, 1u), h = std::max(t.height >> level, 1u);
    const std::uint64_t bytes_per_row = std::uint64_t(w) * t.bytes_per_texel;
    const std::uint64_t rows_per_copy = std::max<std::uint64_t>(ZEROS_BYTES / bytes_per_row, 1);
    // Depth halves with each level but the layer count does not: a 3-D texture 8 deep has 4 slices
    // at level 1, an array of 8 layers still has 8.
    const std::uint32_t slices = three_d ? std::max(t.depth >> level, 1u) : std::max(t.array_length, 1u);
    for (std::uint32_t s = 0; s < slices; ++s) {
      for (std::uint64_t top = 0; top < h; top += rows_per_copy) {
        ClearBand band;
        band.level = level;
        // Metal picks an array layer by slice and a 3-D depth plane by the origin's z, so the
        // index goes into one of them and the other stays 0.
        band.slice = three_d ? 0 : s;
        band.z = three_d ? s : 0;
        band.top = std::uint32_t(top);
        // The last band may be shorter: 100 rows at 64 a copy give bands of 64 and 36.
        band.rows = std::uint32_t(std::min<std::uint64_t>(rows_per_copy, h - top));
        band.width = w;
        band.bytes_per_row = bytes_per_row;
        bands.push_back(band);
      }
    }
  }
  return bands;
}

std::shared_ptr<TextureRaw> create_texture(device::Shared& shared, const TextureDesc& desc) {
  if (desc.samples != 1) refuse("multisampled textures");
  const FormatEntry* format = find_format(desc.format);
  if (!format) refuse("texture format " + desc.format);
  ::metal::TextureDescriptor md;
  const bool three_d = desc.dimension == Dimension::D3;
  // depth_or_layers is a depth for 3-D textures and a layer count otherwise, so a 3-D texture has
  // one layer here and create_view sees it that way too.
  const std::uint32_t layers = three_d ? 1 : std::max(desc.depth_or_layers, 1u);
  switch (desc.dimension) {
    case Dimension::D1: md.type = ::metal::TextureType::Type1D; break;
    case Dimension::D2: md.type = layers > 1 ? ::metal::TextureType::Type2DArray : ::metal::TextureType::Type2D; break;
    case Dimension::D3: md.type = ::metal::TextureType::Type3D; break;
  }
  md.pixel_format = format->pixel_format;
  md.width = std::max(desc.width, 1u);
  md.height = std::max(desc.height, 1u);
  md.depth = three_d ? std::max(desc.depth_or_layers, 1u) : 1;
  md.array_length = layers;
  md.mip_levels = std::max(desc.mips, 1u);
  md.bytes_per_texel = format->block_bytes;
  using ::gpu::TextureUsage::RENDER_ATTACHMENT, ::gpu::TextureUsage::STORAGE_BINDING, ::gpu::TextureUsage::TEXTURE_BINDING;
  // Storage use asks for reading as well as writing, since a shader may also load from a storage
  // texture.
  md.shader_read = desc.usage & (TEXTURE_BINDING | STORAGE_BINDING);
  md.shader_write = desc.usage & STORAGE_BINDING;
  md.render_target = desc.usage & RENDER_ATTACHMENT;
  // Metal wants this usage for views in another pixel format; listing the texture's own format
  // does not set it.
  md.pixel_format_view = std::any_of(desc.view_formats.begin(), desc.view_formats.end(),
                                     [&](const std::string& f) { return f != desc.format; });
  auto texture = shared.device->new_texture(md);
  if (!texture) vorn::fatal("a Metal texture");
  auto raw = std::make_shared<TextureRaw>();
  raw->raw = texture;
  raw->format = desc.format;
  raw->dimension = desc.dimension;
  raw->layers = layers;
  raw->mips = md.mip_levels;
  // The texture shares ownership of the counter, so its destructor can still count down after the
  // device has let go of it.
  raw->live = shared.textures;
  *raw->live += 1;

  // Never handed out uncleared: the clear goes ahead of any submission that could read it.
  auto zeros = shared.zeros();
  // Held from fetching the encoder until the keep entry is in, so no other holder of the mutex can
  // come between the copies and the reference that goes with them.
  std::lock_guard lock(shared.mutex);
  auto& uploads = shared.uploads(shared.state);
  for (const auto& band : clear_bands(md)) {
    uploads.blit->copy_from_buffer_to_texture(zeros, 0, band.bytes_per_row, 0, {band.width, band.rows, 1}, texture,
                                              band.slice, band.level, {0, band.top, band.z});
  }
  // This reference keeps the texture alive for the recorded clear even when the caller drops it at
  // once.
  uploads.keep.push_back(raw);
  return raw;
}

// Fields left out of the description default to whatever remains of the texture from the base
// level and layer on. The result carries the texture's drawable flag and owner on both return
// paths.
std::shared_ptr<ViewRaw> create_view(device::Shared& shared, const TextureRaw& texture, const ViewDesc& desc) {
  const std::string format = desc.format.value_or(texture.format);
  ViewDimension own = ViewDimension::D2;
  switch (texture.dimension) {
    case Dimension::D1: own = ViewDimension::D1; break;
    case Dimension::D2: own = texture.layers < 2 ? ViewDimension::D2 : ViewDimension::D2Array; break;
    case Dimension::D3: own = ViewDimension::D3; break;
  }
  const ViewDimension dimension = desc.dimension.value_or(own);
  // The inner min stops the unsigned subtraction from wrapping: of 5 levels, base 2 leaves 3 and
  // base 7 leaves 0.
  const std::uint32_t mips = desc.mips.value_or(texture.mips - std::min(desc.base_mip, texture.mips));
  const std::uint32_t layers = desc.layers.value_or(texture.layers - std::min(desc.base_layer, texture.layers));
  auto view = std::make_shared<ViewRaw>();
  view->drawable = texture.drawable;
  view->owner = texture.owner;
  // The dimension has to match too: a cube view of a six-layer array covers the same layers but
  // binds as a different texture type.
  if (format == texture.format && dimension == own && desc.base_mip == 0 && mips == texture.mips &&
      desc.base_layer == 0 && layers == texture.layers) {
    view->raw = texture.raw;
    return view;
  }
  ::metal::TextureType type = ::metal::TextureType::Type2D;
  switch (dimension) {
    case ViewDimension::D1: type = ::metal::TextureType::Type1D; break;
    case ViewDimension::D2: type = ::metal::TextureType::Type2D; break;
    case ViewDimension::D2Array: type = ::metal::TextureType::Type2DArray; break;
    case ViewDimension::Cube: type = ::metal::TextureType::Cube; break;
    case ViewDimension::CubeArray: type = ::metal::TextureType::CubeArray; break;
    case ViewDimension::D3: type = ::metal::TextureType::Type3D; break;
  }
  view->raw = shared.device->new_texture_view(texture.raw, pixel_format(format), type, desc.base_mip, mips,
                                              desc.base_layer, layers);
  if (!view->raw) vorn::fatal("a Metal texture view");
  return view;
}

std::shared_ptr<SamplerRaw> create_sampler(device::Shared& shared, const SamplerDesc& desc) {
  auto address = [](AddressMode m) {
    switch (m) {
      case AddressMode::ClampToEdge: return ::metal::AddressMode::ClampToEdge;
      case AddressMode::Repeat: return ::metal::AddressMode::Repeat;
      case AddressMode::MirrorRepeat: return ::metal::AddressMode::MirrorRepeat;
      case AddressMode::ClampToBorder: return ::metal::AddressMode::ClampToBorderColor;
    }
    // Reached only by a value outside the enumerators.
    return ::metal::AddressMode::ClampToEdge;
  };
  auto filter = [](FilterMode f) { return f == FilterMode::Linear ? ::metal::Filter::Linear : ::metal::Filter::Nearest; };
  ::metal::SamplerDescriptor md;
  md.s = address(desc.u);
  md.t = address(desc.v);
  md.r = address(desc.w);
  md.min = filter(desc.min);
  md.mag = filter(desc.mag);
  md.mip = filter(desc.mipmap);
  md.lod_min = desc.lod_min;
  md.lod_max = desc.lod_max;
  // Metal's lowest anisotropy is 1, so 0 is raised to it.
  md.max_anisotropy = std::max<std::uint16_t>(desc.anisotropy, 1);
  md.compare = desc.compare;
  // Border::Zero and a missing border both end up as transparent black.
  md.border = desc.border == Border::OpaqueBlack   ? ::metal::BorderColor::OpaqueBlack
              : desc.border == Border::OpaqueWhite ? ::metal::BorderColor::OpaqueWhite
                                                   : ::metal::BorderColor::TransparentBlack;
  auto state = shared.device->new_sampler_state(md);
  if (!state) vorn::fatal("a Metal sampler");
  return std::make_shared<SamplerRaw>(SamplerRaw{std::move(state)});
}

void buffer_to_texture(::metal::BlitCommandEncoder& blit, const std::shared_ptr<::metal::Buffer>& buffer,
                       const ::gpu::TexelCopyBufferLayout& layout, const TextureRaw& texture, std::uint32_t level,
                       ::gpu::Origin3d origin, ::gpu::Extent3d size) {
  const FormatEntry* format = find_format(texture.format);
  if (!format) vorn::fatal("a copyable color format");
  // Without a given stride the rows are taken as tightly packed: 100 texels of 4 bytes make 400.
  const std::uint64_t bytes_per_row = layout.bytes_per_row.value_or(std::uint64_t(size.width) * format->block_bytes);
  const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
  const std::uint64_t bytes_per_image = rows_per_image * bytes_per_row;
  if (texture.dimension == Dimension::D3) {
    // A 3-D copy covers its whole depth at once. The image stride matters only when a second plane
    // follows, so a single plane passes 0.
    blit.copy_from_buffer_to_texture(buffer, layout.offset, bytes_per_row, size.depth > 1 ? bytes_per_image : 0,
                                     {size.width, size.height, size.depth}, texture.raw, 0, level,
                                     {origin.x, origin.y, origin.z});
    return;
  }
  // Array layers are copied one at a time, with origin.z as the first layer. At 400 bytes a row
  // and 50 rows an image, the third layer is read 40000 bytes past the layout's offset and lands
  // in slice origin.z + 2.
  for (std::uint32_t i = 0; i < size.depth; ++i) {
    blit.copy_from_buffer_to_texture(buffer, layout.offset + i * bytes_per_image, bytes_per_row, 0,
                                     {size.width, size.height, 1}, texture.raw, origin.z + i, level,
                                     {origin.x, origin.y, 0});
  }
}

void write_texture(device::Shared& shared, const std::shared_ptr<TextureRaw>& texture, std::uint32_t level,
                   ::gpu::Origin3d origin, std::span<const std::uint8_t> bytes, ::gpu::TexelCopyBufferLayout layout,
                   ::gpu::Extent3d size) {
  // Checked before subspan below, whose behaviour is undefined for an offset past the end.
  if (layout.offset > bytes.size()) vorn::fatal("a texture write's offset past its data");
  if (layout.offset == bytes.size() || size.width == 0 || size.height == 0 || size.depth == 0) return;
  if (!texture) vorn::fatal("a Metal texture");
  auto staging = std::make_shared<BufferRaw>(shared, bytes.subspan(layout.offset));
  // The staging buffer begins at the offset already, so leaving it set would skip those bytes
  // twice.
  layout.offset = 0;
  std::lock_guard lock(shared.mutex);
  auto& uploads = shared.uploads(shared.state);
  buffer_to_texture(*uploads.blit, staging->buffer, layout, *texture, level, origin, size);
  // The staging buffer has no other owner once this function returns, so the recorded copy depends
  // on this entry.
  uploads.keep.push_back(staging);
  uploads.keep.push_back(texture);
}

}  // namespace resource
}  // namespace vorn::gpu::metal
