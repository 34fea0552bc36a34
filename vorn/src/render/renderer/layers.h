#pragma once
// Layer scopes drawn through offscreen targets: the per-frame layer records, the targets that
// hold their pixels (kept across frames, cached ones pooled by key) and what the renderer keeps
// to plan, draw and composite them.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/render/renderer/layer_blur.h"

namespace vorn::render::layers {

// One kind-8 record of the frame, in stream order; layer i pairs with target slot i.
struct Layer {
  std::optional<std::uint32_t> parent;
  bool cached = false;
  std::uint64_t k1 = 0, k2 = 0;  // cache keys of a cached marker
  bool turned = false;
  float angle = 0;  // radians
  std::array<float, 2> pivot{};
  Vec4 bounds{};   // x0, y0, x1, y1 while collecting; x, y, width, height once planned
  Vec4 visible{};  // the bounds after clipping, whole pixels (x0, y0, x1, y1)
  Vec4 clip = UNCLIPPED;
  Vec4 inherited_clip = UNCLIPPED;
  Words fade{};
  Vec4 region{};  // in a turn context: the area this layer may cover, in its own upright frame
  std::uint32_t begin = 0, end = 0;
  float opacity = 1;
  float blur = 0;    // sigma, 0 to 64
  float margin = 0;  // how far content may bleed in from outside the window
  bool additive = false;
  bool needs_draw = true;
  bool turn_context = false;
};

// The offscreen target of one layer.
struct Target {
  bool cached = false;
  std::uint64_t k1 = 0, k2 = 0;
  std::uint64_t last_used = 0;
  std::array<float, 2> content_size{};  // the layer's size when it was drawn
  gpu::Texture texture;                 // "isolated group", Rgba16Float, sides multiples of 64
  gpu::TextureView view;
  gpu::Buffer projection;  // x, y, width, height of the layer
  gpu::BindGroup draw_group;
  gpu::BindGroup composite_group;
  std::optional<std::uint32_t> place;  // the ancestor composited into; none: the window
  gpu::Buffer composite;               // the one kind-8 record that composites this target
  std::unique_ptr<layer_blur::Scratch> blur;
  std::vector<gpu::BindGroup> image_groups;  // per image slot, null for an empty slot
  std::vector<gpu::BindGroup> glyph_groups;  // per extra glyph page
  std::uint64_t binding_stamp = ~std::uint64_t(0);

  // What the target holds in memory: 8 bytes a texel, blur work textures included.
  std::uint64_t bytes() const;
};

struct Stats {
  std::uint64_t targets = 0, bytes = 0, passes = 0, generation = 0;
  friend bool operator==(const Stats&, const Stats&) = default;
};

constexpr std::uint64_t MEMORY_BUDGET = 64ull << 20;
constexpr std::uint32_t LARGEST_SIDE = 4096;

struct Layers {
  std::vector<Layer> list;
  std::vector<std::unique_ptr<Target>> slots;  // as many as layers; empty slots allowed
  std::vector<std::unique_ptr<Target>> pool;   // cached targets not placed this frame
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<gpu::TextureFormat, gpu::RenderPipeline>> composite_pipelines;
  // Records inside an additive group, and composites inside one: both blend One + One.
  std::optional<std::array<gpu::RenderPipeline, 2>> additive;
  std::unique_ptr<layer_blur::Pipeline> blur;
  std::uint64_t frame = 0;
  std::uint64_t budget = MEMORY_BUDGET;
  std::uint64_t generation = 0;
  std::uint32_t width = 0, height = 0;

  // The slot's target, or null.
  Target* target(std::size_t i) const { return i < slots.size() ? slots[i].get() : nullptr; }
  const gpu::RenderPipeline* composite_pipeline(gpu::TextureFormat format) const;
};

// A cache key from four floats, each saturated to 16 bits, the first lowest.
std::uint64_t cache_key(const Vec4& parts);

}  // namespace vorn::render::layers
