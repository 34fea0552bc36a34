#pragma once
// The clip state of the walk: what clips the records of the current node in the current layer
// (a plain rectangle with soft edge fades, and at most one set of rounded corners), and what
// clips it on screen. A record carries one clip rectangle, four fades and one packed set of
// rounded corners; clipping that does not fit is moved into layers.
//
// A node that clips its children to its own rounded box keeps two clip states: the outer one,
// for its group layer, drop shadows, box, focus ring and outline (which lie on or outside its
// box), and the one narrowed to its own rounded clip, for its content and its children.
#include <array>
#include <functional>
#include <optional>

#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/engine/runtime/paint/turn.h"

namespace vorn::runtime::clip_state {

using render::Vec4;

// A continuous corner reaches this many times its nominal radius into the box.
constexpr float kContinuousReach = 1.5286648f;

using RoundedClip = types::Inh::RoundedClip;
using ClipState = turn::ClipState;

// Min and max where a NaN operand yields the other.
float min_of(float a, float b);
float max_of(float a, float b);
Vec4 intersect(const Vec4& a, const Vec4& b);

// The node's own rounded clip and what the rounded-clip step decided for it.
struct NodeClips {
  std::optional<RoundedClip> own;  // rect = node rectangle
  bool own_rounded = false;        // the own rounded clip must still be applied
  bool rounded_active = false;     // the inherited rounded clip is still present
  Vec4 box_radii{};                // device pixels, unclamped, unsigned
};

// What the element and node say about the own clip.
struct OwnClipSource {
  bool clips = false;                          // the element clips to its rounded bounds
  float clip_radius = 0;                       // its one clip radius, points
  std::optional<std::array<float, 4>> corners; // per-corner clip radii, points
  std::array<float, 4> static_radii{};         // the node's static corner radii
  std::array<float, 4> presented_radii{};      // the presented "radius" value, points
  bool continuous = false;
};

// Own clip radii in device pixels (continuous corners negative); none when the node does not clip.
std::optional<Vec4> own_clip_radii(const OwnClipSource& src, float layer_scale, float pixel_scale,
                                   std::array<float, 2> size);

// The rounded-clip step for one node: settles its own clip, drops rounded clips whose corners
// cannot touch anything drawn, and the box radii (the children's screen clip follows from the
// final clip state when the node hands down). `bounded_cache`: the node has just opened a cached
// layer that fits a texture (its own clip is then kept).
NodeClips rounded_clips(ClipState& state, const Vec4& node_rect,
                        const std::optional<Vec4>& own_radii, std::array<float, 4> presented_radii,
                        float layer_scale, float pixel_scale, bool bounded_cache);

// A layer the nesting step opens: begin record over the node rectangle; the caller pushes the
// scope entry and appends it.
using OpenLayer = std::function<void(const render::Instance& begin)>;

// Clip nesting after the backdrop blur: moves clipping that no record can carry into layers and
// leaves the invariant that while a rounded clip is active the clip rectangle equals its rect.
// `state` is left as the outer clip state (for the node's group layer, shadows, box, ring and
// outline), `inner` as the state narrowed to the node's own rounded clip (for its content and
// children); they differ only when the node clips to its own rounded bounds.
void nest(ClipState& state, ClipState& inner, const NodeClips& clips, const Vec4& node_rect_xywh,
          const OpenLayer& open_layer);

}  // namespace vorn::runtime::clip_state
