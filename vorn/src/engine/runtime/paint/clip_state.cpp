/*
 * Works out a node's own rounded clip, folds rounded clips into the plain rectangle where their
 * corners cut nothing, and opens layers for what remains. The radii from own_clip_radii feed
 * rounded_clips, whose NodeClips then go to nest with the same ClipState. That order matters: nest
 * dereferences s.rounded when rounded_active is set, a pairing rounded_clips establishes. Both
 * edit the state in place, so nest sees a clip that may already be narrowed.
 */
#include "vorn/src/engine/runtime/paint/clip_state.h"

#include <algorithm>
#include <cmath>

namespace vorn::runtime::clip_state {
namespace {

// Effective reach of a corner: a continuous corner bends in further than its nominal radius.
float reach(float r) { return r >= 0 ? r : r * -kContinuousReach; }

// Whether the rounded rectangle (rect, radii) leaves `j` alone: j is empty, or it lies in the
// horizontal or vertical band its corners do not cut. Compares are false on NaN; an axis whose
// edge is NaN counts as non-empty.
bool corners_untouched(const Vec4& j, const Vec4& rect, const Vec4& radii) {
  const float tl = reach(radii[0]), tr = reach(radii[1]), br = reach(radii[2]), bl = reach(radii[3]);
  if (j[2] <= j[0] || j[3] <= j[1]) return true;
  // With a 100 x 100 box at the origin and radii of 10, a j spanning x 10 to 90 passes at any
  // height; continuous corners narrow that to about 15.3 to 84.7.
  if (j[0] >= rect[0] + std::max(tl, bl) && rect[2] - std::max(tr, br) >= j[2]) return true;
  return j[1] >= rect[1] + std::max(tl, tr) && rect[3] - std::max(br, bl) >= j[3];
}

bool contains(const Vec4& outer, const Vec4& inner) {
  return outer[0] <= inner[0] && outer[1] <= inner[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

// Called once a layer has taken over the clip and fades, so records inside it do not apply them
// again. The rounded clip is left in place.
void reset(ClipState& s) {
  s.clip = render::UNCLIPPED;
  s.fade_rect = render::UNCLIPPED;
  s.fades = {};
}

}  // namespace

float min_of(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float max_of(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
Vec4 intersect(const Vec4& a, const Vec4& b) {
  return {max_of(a[0], b[0]), max_of(a[1], b[1]), min_of(a[2], b[2]), min_of(a[3], b[3])};
}

std::optional<Vec4> own_clip_radii(const OwnClipSource& src, float layer_scale, float pixel_scale,
                                   std::array<float, 2> size) {
  if (!src.corners && !src.clips) return std::nullopt;
  std::array<float, 4> source;
  const bool square = std::all_of(src.static_radii.begin(), src.static_radii.end(), [](float r) { return r == 0; });
  // Per-corner radii win; the single clip radius counts only while all static radii are zero,
  // otherwise the presented radii are used.
  if (src.corners) source = *src.corners;
  else if (square) source.fill(src.clip_radius);
  else source = src.presented_radii;
  const float half = std::min(size[0], size[1]) * 0.5f;
  Vec4 r;
  for (int i = 0; i < 4; ++i) {
    // NaN and negative radii become 0, which leaves the sign free to mark continuous corners.
    const float v = std::isnan(source[i]) ? 0.0f : std::max(source[i], 0.0f);
    // A radius of 30 at layer scale 1 and pixel scale 2 is 60, cut to 40 in a 100 x 80 box.
    r[i] = std::min(v * layer_scale * pixel_scale, half);
    if (src.continuous && r[i] > 0) r[i] = -r[i];
  }
  return r;
}


NodeClips rounded_clips(ClipState& s, const Vec4& node, const std::optional<Vec4>& own_radii,
                        std::array<float, 4> presented_radii, float layer_scale, float pixel_scale,
                        bool bounded_cache) {
  NodeClips out;
  if (own_radii) out.own = RoundedClip{node, *own_radii};
  out.own_rounded = own_radii.has_value();

  // The inherited clip goes first, so the own clip below is tested against the narrowed rectangle.
  if (s.rounded) {
    const Vec4 j = intersect(s.clip, s.rounded->rect);
    if (corners_untouched(j, s.rounded->rect, s.rounded->radii)) {
      s.clip = j;
      s.rounded.reset();
    } else {
      out.rounded_active = true;
    }
  }
  if (out.own_rounded && !bounded_cache) {
    const Vec4 k = intersect(s.clip, node);
    if (corners_untouched(k, node, out.own->radii)) {
      s.clip = k;
      // Only the flag is cleared; out.own keeps its rectangle and radii.
      out.own_rounded = false;
    }
  }
  const float f = layer_scale * pixel_scale;
  out.box_radii = {presented_radii[0] * f, presented_radii[1] * f, presented_radii[2] * f, presented_radii[3] * f};
  return out;
}

void nest(ClipState& s, ClipState& inner, const NodeClips& clips, const Vec4& r, const OpenLayer& open_layer) {
  const Vec4 within = clips.rounded_active ? s.rounded->rect : clips.own ? clips.own->rect : Vec4{};
  // A clip ending at x 50 cuts a rounded box reaching x 100, so the two cannot merge into one
  // rectangle and the plain clip moves to a layer.
  if ((clips.rounded_active || clips.own_rounded) && !contains(s.clip, within)) {
    render::Instance begin = render::Instance::begin_layer(r, s.clip, {});
    begin.fade = render::pack_fade(s.fades, s.fade_rect, s.clip);
    open_layer(begin);
    reset(s);
  }
  // Two different rounded clips need a layer for the inherited one; equal ones share a single set.
  // Fades already handed to the layer above are empty here, so they apply once.
  if (clips.own_rounded && clips.rounded_active && !(*s.rounded == *clips.own)) {
    render::Instance begin = render::Instance::begin_layer(r, s.rounded->rect, {});
    begin.fade = render::pack_fade(s.fades, s.fade_rect, s.rounded->rect);
    render::Instance::round_clip_corners(begin, s.rounded->radii);
    open_layer(begin);
    reset(s);
    s.rounded.reset();
  }
  if (s.rounded) s.clip = intersect(s.clip, s.rounded->rect);
  // Copied before the own clip is added, which keeps that clip out of the outer state.
  inner = s;
  if (clips.own_rounded) {
    inner.rounded = clips.own;
    inner.clip = intersect(inner.clip, clips.own->rect);
  }
}

}  // namespace vorn::runtime::clip_state
