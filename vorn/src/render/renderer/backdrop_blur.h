#pragma once
// Backdrop blur: what was drawn behind a record, copied out of the target and blurred by a
// dual-filter pyramid (13-tap downsamples to half size and below, 9-tap tent upsamples back to
// half size), then drawn through the record's rounded rectangle. This is the machinery the frame
// fills (levels, pyramid size) and draws with.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sys/gpu/gpu.h"

namespace vorn::render::backdrop_blur {

constexpr std::uint32_t LEVELS = 7;             // mip levels of the pyramid
constexpr std::uint64_t SLOT_BYTES = 2048;      // one backdrop blur's eight level records
constexpr std::uint64_t RECORD_BYTES = 256;     // one level record, at its dynamic offset
constexpr std::uint64_t LEVELS_BYTES = 4 * SLOT_BYTES;
constexpr std::uint32_t FIRST_DOWN_RECORD = 7;  // the downsample from the backdrop copy

// The uniform of one pass (the first 64 bytes of its 256-byte record).
struct Level {
  std::array<float, 4> w{};       // x: the coarser level's share in an up pass
  std::array<float, 4> region{};  // the blurred region in the source's texture coordinates
  std::array<float, 4> map{};     // source coordinates = target coordinates x map.xy + map.zw
  std::array<float, 4> place{};   // the pyramid's window origin and the extent it covers
};
static_assert(sizeof(Level) == 64);

struct Pyramid {
  std::array<std::uint32_t, 2> size{};  // of level 0 (half resolution), multiples of 64
  gpu::Texture down, up;
  std::array<gpu::TextureView, LEVELS> down_views, up_views;
  std::array<gpu::BindGroup, LEVELS> down_groups;  // levels 1 to 6
  std::array<gpu::BindGroup, LEVELS> up_start;     // levels 0 to 5
  std::array<gpu::BindGroup, LEVELS> up_continue;  // levels 0 to 4
  gpu::BindGroup result;
};

class BackdropBlur {
 public:
  BackdropBlur(const gpu::Device& device, const gpu::BindGroupLayout& group0_layout);

  // (Re)builds the level-0 group of `format` reading the backdrop copy.
  void bind_backdrop(const gpu::Device& device, gpu::TextureFormat format, const gpu::TextureView& copy);
  // The pyramid grows to fit `needed` and shrinks no further than `allowed`.
  void ensure_pyramid(const gpu::Device& device, std::array<std::uint32_t, 2> needed,
                      std::array<std::uint32_t, 2> allowed);
  void ensure_composite(const gpu::Device& device, gpu::TextureFormat format);

  const gpu::BindGroup* level0_group(gpu::TextureFormat format) const;
  const gpu::RenderPipeline* composite(gpu::TextureFormat format) const;
  const std::optional<Pyramid>& pyramid() const { return pyramid_; }
  const gpu::Buffer& levels() const { return levels_; }
  const gpu::RenderPipeline& down() const { return down_; }
  const gpu::RenderPipeline& up() const { return up_; }

 private:
  gpu::BindGroup level_group(const gpu::Device& device, const gpu::TextureView& src, const gpu::TextureView& fine) const;

  gpu::BindGroupLayout level_layout_, result_layout_;
  gpu::ShaderModule blur_module_, composite_module_;
  gpu::PipelineLayout composite_layout_;
  gpu::RenderPipeline down_, up_;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> composites_;
  gpu::Sampler sampler_;
  gpu::TextureView placeholder_;
  gpu::Buffer levels_;
  std::vector<std::pair<gpu::TextureFormat, gpu::BindGroup>> level0_;
  std::optional<Pyramid> pyramid_;
};

// What a backdrop blur of the frame reads and where its levels sit, from the frame's planning.
struct Entry {
  std::array<float, 2> lo{}, hi{};  // region in window pixels
  std::uint32_t slot = 0;           // 0 to 3
  std::uint32_t levels = 1;         // L, 1 to 6
  std::array<float, 2> origin{};    // aligned so every level samples whole texels
  std::uint32_t index = 0;          // the record's index
  float weight = 0;                 // level L's share against level L - 1
};

// The level radii R0 to R6, in device pixels.
constexpr std::array<float, 7> LEVEL_RADII = {1.58f, 4.53f, 9.62f, 19.51f, 39.15f, 78.36f, 156.2f};

// The entry a backdrop-blur record with this rect and radius gets in a target of this size, or
// none when its region is empty.
std::optional<Entry> plan_entry(const std::array<float, 4>& rect, float radius, std::uint32_t width, std::uint32_t height);
// Half-resolution size the entry needs, in multiples of 64.
std::array<std::uint32_t, 2> needed_size(const Entry& entry);
// The eight level records of an entry for a pyramid of base size `pyramid` in a target of `target` size.
std::array<Level, 8> level_records(const Entry& entry, std::array<std::uint32_t, 2> pyramid,
                                   std::array<std::uint32_t, 2> target);

}  // namespace vorn::render::backdrop_blur
