#pragma once
// The render record as the renderer builds it; its fields and kinds are the GPU interface's
// (`sys/gpu/render_record.h`), which the shader and its CPU kernels read.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sys/gpu/render_record.h"
#include "vorn/src/services/native_surface/surface_draw.h"

namespace vorn::render {

using Vec4 = ::gpu::render_record::Vec4;
using Words = ::gpu::render_record::Words;
using ::gpu::render_record::UNCLIPPED;
namespace kind = ::gpu::render_record::kind;

// What a layer scope does to its contents when composited.
struct LayerStyle {
  float opacity = 1.0f;
  float blur = 0.0f;           // device pixels, 0 to 64
  float corner_radius = 0.0f;  // of the layer's clip
  bool additive = false;
};

// The record as the renderer builds it: the shared fields with the renderer's helpers.
struct Instance : ::gpu::render_record::Record {
  float kind() const { return params[1]; }
  bool unclipped() const { return clip == UNCLIPPED && fade == Words{}; }

  // A kind-8 record opening a layer scope.
  static Instance begin_layer(const Vec4& rect, const Vec4& clip, const LayerStyle& style);
  // Rounds the record's clip corners (top-left, top-right, bottom-right, bottom-left).
  static void round_clip_corners(Instance& record, const Vec4& radii);

  friend bool operator==(const Instance&, const Instance&) = default;
};
static_assert(sizeof(Instance) == 128, "the GPU reads records with a 128-byte stride");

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
