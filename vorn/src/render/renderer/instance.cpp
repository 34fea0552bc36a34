/*
 * Builds the records that open and close layer scopes and packs their clip rounding and edge fades
 * into integer words. A scope starts with begin_layer, its contents follow in the stream, and
 * end_layer either folds the scope into its single item or appends a closing record. The corner
 * word lives in fade[3], while pack_fade returns 0 there, so a fade has to be assigned before
 * round_clip_corners runs or the rounding is lost.
 */
#include "vorn/src/render/renderer/instance.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sys/gpu/gpu.h"

namespace vorn::render {
namespace {

constexpr float RADIUS_CAP = 3.6893486e19f;  // 0x5FFFFFFF: never sets bits 29 and 30 together

}  // namespace

Instance Instance::begin_layer(const Vec4& rect, const Vec4& clip, const LayerStyle& style) {
  Instance r;
  r.rect = rect;
  r.fill = {0, 0, 0, std::clamp(style.opacity, 0.0f, 1.0f)};
  // params[3] stays 0, which layer planning reads as a layer that is not cached.
  r.params = {style.additive ? 1.0f : 0.0f, kind::LAYER_BEGIN, std::clamp(style.blur, 0.0f, 64.0f), 0.0f};
  r.clip = clip;
  float c = style.corner_radius;
  r.fade = {0, 0, 0, pack_clip_radii(clip, {c, c, c, c})};
  return r;
}

void Instance::round_clip_corners(Instance& record, const Vec4& radii) {
  // The radii are limited by the record's clip, so the clip must already be final. A later change
  // of clip needs the corners packed again.
  record.fade[3] = pack_clip_radii(record.clip, radii);
}

std::uint32_t pack_clip_radii(const Vec4& clip, const Vec4& radii) {
  float w = clip[2] - clip[0], h = clip[3] - clip[1];
  float half = std::isnan(h) ? w : std::min(w, h);
  half = half / 2.0f;
  // Written as a negation so that a reversed clip and a NaN both end up with no rounding.
  if (!(half > 0.0f)) half = 0.0f;
  float m[4], s[4];
  bool any_negative = false;
  for (int i = 0; i < 4; ++i) {
    float r = radii[i];
    m[i] = std::isnan(r) ? half : std::min(std::min(std::fabs(r), half), RADIUS_CAP);
    // The sign is kept only for a nonzero magnitude, so a negative zero cannot break the
    // comparison below.
    s[i] = (r < 0.0f && m[i] > 0.0f) ? -m[i] : m[i];
    any_negative |= s[i] < 0.0f;
  }
  if (s[0] == s[1] && s[1] == s[2] && s[2] == s[3]) {
    // Four equal radii are stored as the plain float, exactly and with their sign. Zero means
    // square corners.
    return m[0] == 0.0f ? 0u : std::bit_cast<std::uint32_t>(s[0]);
  }
  bool big = std::max({m[0], m[1], m[2], m[3]}) > 63.5f;
  // Bits 29 and 30 together mark the four-radius form, which the capped plain float cannot
  // produce. Each radius takes 7 bits, in half pixels up to 63.5, or in steps of 2 pixels when one
  // is larger. Radii 8, 8, 0, 0 give 16, 16, 0, 0 and the word 0x60000810.
  std::uint32_t word = 0x60000000u;
  for (int i = 0; i < 4; ++i) {
    float v = std::clamp(std::round(m[i] * (big ? 0.5f : 2.0f)), 0.0f, 127.0f);
    word |= std::uint32_t(v) << (7 * i);
  }
  if (big) word |= 1u << 28;
  // There is one sign bit for all four corners, so a single negative radius marks the whole set.
  if (any_negative) word |= 1u << 31;
  return word;
}

Words pack_fade(const Vec4& fades, const Vec4& origin, const Vec4& clip) {
  const float inward[4] = {clip[0] - origin[0], clip[1] - origin[1], origin[2] - clip[2], origin[3] - clip[3]};
  std::uint16_t widths[4];
  std::uint32_t offsets = 0;
  for (int e = 0; e < 4; ++e) {
    // A width that is not a number packs as a hard edge rather than poisoning the shader.
    float f = std::isnan(fades[e]) ? 0.0f : std::clamp(fades[e], -65504.0f, 65504.0f);
    widths[e] = gpu::float_to_half(f);
    if (f == 0.0f) continue;
    // How far the clip edge already lies inside the ramp, as a fraction of its width. With origin
    // 0, clip 5 and fade 20 this is 0.25, stored as 64 of 255. A clip edge outside the origin
    // gives 0.
    float x = inward[e] / std::fabs(f);
    x = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
    float o = std::trunc(x * 255.0f + 0.5f);
    offsets |= std::uint32_t(std::clamp(o, 0.0f, 255.0f)) << (8 * e);
  }
  return {std::uint32_t(widths[0]) | std::uint32_t(widths[1]) << 16,
          std::uint32_t(widths[2]) | std::uint32_t(widths[3]) << 16, offsets, 0};
}

namespace {
bool unclipped(const Vec4& clip, const Words& fade) { return clip == UNCLIPPED && fade == Words{}; }
}  // namespace

void end_layer(std::vector<Instance>& instances, std::vector<SurfaceDraw>& surfaces,
               std::vector<std::uint64_t>& spring_ids, std::size_t begin, std::size_t first_surface) {
  // A copy, because the push and the erase below would leave a reference dangling or pointing at
  // another record.
  const Instance b = instances.at(begin);
  const std::size_t n = instances.size() - begin - 1;
  const std::size_t s = surfaces.size() - std::min(first_surface, surfaces.size());

  bool clip_moves;
  if (n == 1) {
    clip_moves = instances.at(begin + 1).unclipped();
  } else if (s == 1) {
    const auto& surface = surfaces.at(first_surface);
    clip_moves = unclipped(surface.clip, surface.fade);
  } else {
    clip_moves = true;
  }
  // The scope's clip and fade can pass to the item only if the item has none of its own and the
  // scope's corners are square.
  clip_moves = clip_moves && b.fade[3] == 0;

  // Folding needs at most one item and no blend, blur or cache flag. A turn also prevents it,
  // except for an empty scope, which simply disappears.
  bool fold = n + s <= 1 && (n + s == 0 || b.border[1] == 0.0f) && b.params[0] == 0.0f &&
              b.params[2] == 0.0f && b.params[3] == 0.0f &&
              (clip_moves || unclipped(b.clip, b.fade));
  if (fold && n == 1 && instances.at(begin + 1).kind() == kind::EFFECT) fold = b.fill[3] == 1.0f;

  if (!fold) {
    Instance end;
    end.params[1] = kind::LAYER_END;
    end.clip = {};
    instances.push_back(end);
    if (spring_ids.size() > begin) spring_ids.push_back(spring_ids[begin]);
    return;
  }
  const float o = b.fill[3];
  if (n == 1) {
    Instance& inner = instances.at(begin + 1);
    if (clip_moves) {
      inner.clip = b.clip;
      inner.fade = b.fade;
    }
    for (int c = 0; c < 4; ++c) {
      // All four components scale, colour along with alpha. An opacity of 0.5 turns a fill of 0.8
      // into 0.4.
      inner.fill[c] *= o;
      inner.border[c] *= o;
    }
    if (std::round(inner.kind()) == kind::GRADIENT) {
      for (float& v : inner.uv) v *= o;
    }
  }
  if (s == 1) {
    SurfaceDraw& surface = surfaces.at(first_surface);
    if (clip_moves) {
      surface.clip = b.clip;
      surface.fade = b.fade;
    }
    surface.opacity *= o;
    // The opening record in front of the surface is about to be erased, so its place in the stream
    // moves down by one.
    surface.at -= 1;
  }
  instances.erase(instances.begin() + std::ptrdiff_t(begin));
  if (spring_ids.size() > begin) spring_ids.erase(spring_ids.begin() + std::ptrdiff_t(begin));
}

}  // namespace vorn::render
