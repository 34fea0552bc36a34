#pragma once
// The render record: everything the framework draws in a frame is one flat list of these 128-byte
// records in paint order, read by the GPU directly as an instance-rate vertex buffer.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/src/services/native_surface/surface_draw.h"

namespace vorn::render {

using Vec4 = std::array<float, 4>;
using Words = std::array<std::uint32_t, 4>;

// The clip of a record that has none.
constexpr Vec4 UNCLIPPED = {-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};

// What a layer scope does to its contents when composited.
struct LayerStyle {
  float opacity = 1.0f;
  float blur = 0.0f;           // device pixels, 0 to 64
  float corner_radius = 0.0f;  // of the layer's clip
  bool additive = false;
};

struct Instance {
  Vec4 rect{};    // x, y, width, height in device pixels
  Vec4 radii{};   // top-left, top-right, bottom-right, bottom-left; negative = continuous
  Vec4 fill{};    // premultiplied linear RGBA
  Vec4 border{};  // second premultiplied colour, or geometry per kind
  Vec4 params{};  // y is the kind
  Vec4 uv{};
  Vec4 clip = UNCLIPPED;  // x0, y0, x1, y1
  Words fade{};           // packed fades (x, y, z) and clip radii (w)

  float kind() const { return params[1]; }
  bool unclipped() const { return clip == UNCLIPPED && fade == Words{}; }

  // A kind-8 record opening a layer scope.
  static Instance begin_layer(const Vec4& rect, const Vec4& clip, const LayerStyle& style);
  // Rounds the record's clip corners (top-left, top-right, bottom-right, bottom-left).
  static void round_clip_corners(Instance& record, const Vec4& radii);

  friend bool operator==(const Instance&, const Instance&) = default;
};
static_assert(sizeof(Instance) == 128, "the GPU reads records with a 128-byte stride");

namespace kind {
constexpr float ROUNDED = 0, SHADOW = 1, GLYPH = 2, INSET_SHADOW = 3, GRADIENT = 4, STROKE = 5, TRIANGLE = 6,
                IMAGE = 7, LAYER_BEGIN = 8, LAYER_END = 9, DASHED = 10, GRADIENT_STOP = 11, EFFECT = 12,
                BACKDROP_BLUR = 13;
}

// One packed word of four clip corner radii.
std::uint32_t pack_clip_radii(const Vec4& clip, const Vec4& radii);

// Fade words (x, y, z; w = 0) for fade widths left, top, right, bottom whose ramps start at the
// edges of `origin` (x0, y0, x1, y1) against the hard clip `clip`.
Words pack_fade(const Vec4& fades, const Vec4& origin, const Vec4& clip);

// A native surface drawn at its place in the instance stream (before record `at`).
using SurfaceDraw = native_surface::SurfaceDraw;

// Closes the layer scope whose kind-8 record is at `begin`: folds a scope that changes nothing
// but one item's opacity or clip into that item, else appends the kind-9 record. `spring_ids`
// runs parallel to `instances` as far as it reaches.
void end_layer(std::vector<Instance>& instances, std::vector<SurfaceDraw>& surfaces,
               std::vector<std::uint64_t>& spring_ids, std::size_t begin, std::size_t first_surface);

}  // namespace vorn::render
