/*
 * Computes the drawn edges of a box as its live edges plus a small correction. begin_frame must
 * run first, then layer for a layer before snapped for the boxes in it, because snapped finds the
 * layer by the index returned this frame. snapped chooses between glide and at_rest, or blends
 * their results with the layer's remembered resting places. History lives in two places: per-node
 * tables that age by frame number, and the SnapState that the caller hands back.
 */
#include "vorn/src/view/painters/pixel_snap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::runtime::pixel_snap {
namespace {

constexpr float TINY_DISTANCE = 1.0f / 64.0f;  // edges closer than this to rest use a fallback fraction
constexpr double SETTLE_SECONDS = 0.1;
constexpr uint32_t KEEP_FRAMES = 119;

// Halves go up on both sides of zero (-0.5 gives 0, 0.5 gives 1), so shifting a value by a whole
// pixel shifts its result by the same amount.
float round_offset(float o) { return std::floor(o + 0.5f); }

Rect relative(const Rect& r, Offset o) { return {r[0] - o[0], r[1] - o[1], r[2] - o[0], r[3] - o[1]}; }
Rect absolute(const Rect& r, Offset o) { return {r[0] + o[0], r[1] + o[1], r[2] + o[0], r[3] + o[1]}; }
Offset rounded(Offset o) { return {round_offset(o[0]), round_offset(o[1])}; }

// Both axes span-snapped relative to `o`, with the rounded offset added back.
Rect snap_rect(const Rect& r, Offset o) {
  // Snapping relative to the offset keeps the box's size steady while box and offset move
  // together: with offset 3.4 an edge at 10.2 is 6.8 relative, snaps to 7 and is drawn at 7 + 3 =
  // 10.
  Rect rel = relative(r, o);
  auto [x0, x1] = snap_span(rel[0], rel[2]);
  auto [y0, y1] = snap_span(rel[1], rel[3]);
  return absolute({x0, y0, x1, y1}, rounded(o));
}

float largest_gap(const Rect& a, const Rect& b) {
  float m = 0;
  for (int i = 0; i < 4; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

float sharpness_of(const Rect& live, const Rect& reference) {
  return std::clamp((1.0f - largest_gap(live, reference)) / 0.9375f, 0.0f, 1.0f);
}

float smoothstep(float q) { return (3.0f - 2.0f * q) * q * q; }

bool whole(float v) { return std::floor(v) == v; }

Rect lerp(const Rect& a, const Rect& b, float t) {
  Rect r;
  for (int i = 0; i < 4; ++i) r[i] = a[i] + t * (b[i] - a[i]);
  return r;
}

// One axis's scale and shift taking the span [from_lo, from_hi] to [to_lo, to_hi].
std::pair<float, float> axis_map(float from_lo, float from_hi, float to_lo, float to_hi) {
  float from = from_hi - from_lo;
  // A span too thin to divide by keeps scale 1 and is only shifted.
  float s = std::fabs(from) > 0.001f ? (to_hi - to_lo) / from : 1.0f;
  return {s, to_lo - from_lo * s};
}

SnapMap map_between(const Rect& from, const Rect& to) {
  auto [sx, tx] = axis_map(from[0], from[2], to[0], to[2]);
  auto [sy, ty] = axis_map(from[1], from[3], to[1], to[3]);
  return {sx, tx, sy, ty};
}

}  // namespace

std::pair<float, float> snap_span(float lo, float hi) {
  if (hi - lo < 0.5f) return {lo, hi};
  float l = std::floor(lo + 0.5f);
  // Without the maximum, 0.6 to 1.2 would collapse to 1 to 1; it becomes 1 to 2.
  return {l, std::max(l + 1.0f, std::floor(hi + 0.5f))};
}

std::optional<std::pair<float, float>> resting(const SnapState& prev, int axis, float lo, float hi) {
  const float pl = prev.rest[axis], ph = prev.rest[axis + 2];
  const float sl = prev.rest_snapped[axis], sh = prev.rest_snapped[axis + 2];
  // A span under half a pixel may have kept fractional edges, and whole-pixel steps from those
  // would not reach the grid.
  if (!whole(sl) || !whole(sh)) return std::nullopt;
  // The difference is twice the shift of the centre, so the centre may move by less than 1/32
  // pixel.
  if (!(std::fabs((lo - pl) - (ph - hi)) < 0.0625f)) return std::nullopt;
  // k is the inset per side, negative when the box grows. From a snapped 10 to 20, a new span 11.2
  // to 18.8 gives floor(2.4 * 0.5 + 0.5) = 1, hence 11 to 19; both sides move alike, so the centre
  // stays put.
  const float k = std::floor(((sh - sl) - (hi - lo)) * 0.5f + 0.5f);
  if ((sh - sl) - 2.0f * k >= 1.0f) return std::pair{sl + k, sh - k};
  return std::nullopt;
}

std::optional<GlideTarget> motion(const std::array<float, 4>& live, const std::optional<std::array<float, 4>>& rest,
                                  bool suppressed, bool bottom_follows_top, float scale) {
  if (suppressed || !rest) return std::nullopt;
  const Rect l = {live[0], live[1], live[0] + live[2], live[1] + live[3]};
  const Rect r = {(*rest)[0], (*rest)[1], (*rest)[0] + (*rest)[2], (*rest)[1] + (*rest)[3]};
  GlideTarget t;
  for (int i = 0; i < 4; ++i) t.d[i] = (l[i] - r[i]) * scale;
  // The bottom edge borrows the top's distance, so a difference in height does not count as
  // travel.
  if (bottom_follows_top) t.d[3] = t.d[1];
  t.rest = r;
  t.weight = 1;
  return t;
}

void Glides::begin_frame(std::array<float, 2> size, double time) {
  frame += 1;
  now = time;
  frame_size = size;
  snaps.clear();
  moving = false;
  absl::erase_if(glides, [&](const auto& e) { return frame - e.second.frame > KEEP_FRAMES; });
  absl::erase_if(layers, [&](const auto& e) { return frame - e.second.frame > KEEP_FRAMES; });
}

uint32_t Glides::layer(NodeId node, const Rect& live, const Rect& reference, Offset offset, bool instant) {
  const Rect cur = relative(live, offset);
  auto [it, fresh] = layers.try_emplace(node.value);
  Layer& l = it->second;
  if (fresh) {
    l.last = cur;
    l.moved_at = now;
    // Infinitely long ago, so a new layer counts as fully settled at once.
    l.settled_at = -std::numeric_limits<double>::infinity();
    l.a = l.b = {cur, 0.0f};
  }
  // The largest displacement the change from `last` causes anywhere in the frame.
  SnapMap change = map_between(l.last, cur);
  float travel = 0;
  const float axes[2][2] = {{change.sx, change.tx}, {change.sy, change.ty}};
  for (int a = 0; a < 2; ++a) {
    float s = axes[a][0], t = axes[a][1];
    // A scale and shift displace points linearly, so the largest displacement is at one end of the
    // frame: t at 0, (s - 1) * size + t at the far edge.
    travel = std::max({travel, std::fabs(t), std::fabs((s - 1.0f) * frame_size[a] + t)});
  }
  auto settle_at = [&](double since) {
    float q = instant ? 1.0f : float(std::clamp((now - since) / SETTLE_SECONDS, 0.0, 1.0));
    return smoothstep(q);
  };
  float settle = 0;
  if (travel > 1.0f / 256.0f) {
    if (!l.moving) {
      // Keep the two heaviest recent resting places: where it last rested (weighted by how far it
      // had settled) and the older snapshots, faded by the same amount.
      const float h0 = settle_at(l.settled_at);
      // If a settle was cut off halfway, h0 is 0.5: the last place gets 0.5 and an older place of
      // weight 1 drops to 0.5. The stable sort favours the newer on a tie, and the third is
      // dropped.
      Snapshot candidates[3] = {{l.last, h0}, {l.a.rect, l.a.weight * (1 - h0)}, {l.b.rect, l.b.weight * (1 - h0)}};
      std::stable_sort(std::begin(candidates), std::end(candidates),
                       [](const Snapshot& x, const Snapshot& y) { return x.weight > y.weight; });
      l.a = candidates[0];
      l.b = candidates[1];
      l.moving = true;
    }
    l.last = cur;
    l.moved_at = now;
  } else {
    // `last` is left alone in this branch, so slow drift adds up until it passes the threshold and
    // counts as motion. The settle is timed from the last frame that moved.
    if (l.moving) {
      l.settled_at = l.moved_at;
      l.moving = false;
    }
    settle = settle_at(l.settled_at);
    if (settle == 1.0f) l.a = l.b = {cur, 0.0f};
  }
  l.frame = frame;

  LayerSnap snap;
  auto from_snapshot = [&](const Snapshot& s, SnapMap& map, float& weight) {
    if (s.weight > 0) {
      map = map_between(cur, s.rect);
      weight = s.weight * (1 - settle);
    }
  };
  from_snapshot(l.a, snap.a, snap.a_weight);
  from_snapshot(l.b, snap.b, snap.b_weight);
  snap.offset = offset;
  snap.settle = settle;
  snap.sharpness = sharpness_of(live, reference);
  snaps.push_back(snap);
  return uint32_t(snaps.size());
}

std::pair<Rect, std::optional<SnapState>> Glides::at_rest(NodeId node, const Rect& rect, Offset offset,
                                                          const std::optional<SnapState>& prev) {
  const Rect rel = relative(rect, offset);
  if (prev && prev->fraction != Edges{}) {
    // It was gliding: finish the glide if the box now rests about the same centre.
    if (resting(*prev, 0, rel[0], rel[2]) || resting(*prev, 1, rel[1], rel[3])) {
      // The distances are zero but `prev` goes along: an edge without initial travel reuses the
      // stored fraction instead of jumping to its snapped place.
      auto [shown, state] = glide(node, GlideTarget{{}, rect, 1.0f}, rect, offset, prev);
      return {shown, state};
    }
  }
  glides.erase(node.value);
  Rect snapped;
  for (int axis = 0; axis < 2; ++axis) {
    std::optional<std::pair<float, float>> span;
    if (prev) span = resting(*prev, axis, rel[axis], rel[axis + 2]);
    auto [lo, hi] = span ? *span : snap_span(rel[axis], rel[axis + 2]);
    snapped[axis] = lo;
    snapped[axis + 2] = hi;
  }
  // The zero fraction marks the box as at rest, so the next call skips the glide branch above.
  SnapState state{rel, snapped, rel, snapped, {}};
  return {absolute(snapped, rounded(offset)), state};
}

// Blends each edge's correction from start to end by the share of travel left. With zero offset,
// take a left edge going from 30.6 to 20.3: start is 31 - 30.6 = 0.4 and end is 20 - 20.3 = -0.3.
// Halfway, at 25.45, the correction is 0.05 and the edge is drawn at 25.5; on arrival it is drawn
// at 20.
std::pair<Rect, SnapState> Glides::glide(NodeId node, const GlideTarget& target, const Rect& rect, Offset offset,
                                         const std::optional<SnapState>& prev) {
  const Rect rel = relative(rect, offset);
  Rect rest;
  for (int i = 0; i < 4; ++i) rest[i] = rel[i] - target.d[i];

  Edges start{}, initial = target.d;
  std::optional<Edges> kept_end;  // a continued glide's stored end corrections
  auto found = glides.find(node.value);
  // For an unchanged target, start and initial must stay as first recorded, or the fraction would
  // be measured from a new beginning each frame.
  if (found != glides.end() && found->second.rest == target.rest && found->second.weight == target.weight) {
    const Glide& g = found->second;
    start = g.start;
    initial = g.initial;
    kept_end = g.end;
    if (prev && prev->rest != g.prev_rest) {
      for (int i = 0; i < 4; ++i) {
        // An edge without travel gets its fraction from `prev`. When that state has changed, the
        // correction reached so far becomes the new start, so the new fraction does not act on the
        // old range.
        if (std::fabs(initial[i]) <= TINY_DISTANCE) start[i] = (start[i] - g.end[i]) * g.fallback[i] + g.end[i];
      }
    }
  } else if (found != glides.end()) {
    // A new target: start from the correction the box shows now.
    const Glide& g = found->second;
    for (int i = 0; i < 4; ++i) {
      float f = std::fabs(g.initial[i]) > TINY_DISTANCE
                    ? std::clamp((rel[i] - g.rest_rel[i]) / g.initial[i], -1.0f, 1.0f)
                    : g.fallback[i];
      start[i] = g.end[i] + f * (g.start[i] - g.end[i]);
    }
  } else {
    for (int axis = 0; axis < 2; ++axis) {
      const float lo = rel[axis], hi = rel[axis + 2];
      auto [slo, shi] = snap_span(lo, hi);
      start[axis] = slo - lo;
      start[axis + 2] = shi - hi;
      if (!prev) continue;
      // A box that barely moved keeps leaning towards the span it was shown at.
      const float a = std::fabs((lo - prev->live[axis]) - (prev->live[axis + 2] - hi));
      // a is twice the centre's shift since `prev`. At 0 the start is the previous shown span
      // inset by k, at 0.25 it lies three quarters of the way there, and from 1 on the plain snap
      // stands.
      if (!(a < 1.0f)) continue;
      const float psl = prev->shown[axis], psh = prev->shown[axis + 2];
      const float k = std::floor(((psh - psl) - (hi - lo)) * 0.5f + 0.5f);
      if ((psh - psl) - 2.0f * k < 1.0f) continue;
      start[axis] += (1.0f - a) * ((psl + k) - lo - start[axis]);
      start[axis + 2] += (1.0f - a) * ((psh - k) - hi - start[axis + 2]);
    }
  }

  Edges end{};
  Rect rest_snapped;
  for (int axis = 0; axis < 2; ++axis) {
    const int lo = axis, hi = axis + 2;
    // Too thin to snap: a new glide sets end equal to start, which holds the correction constant,
    // and a continued one keeps its stored end.
    if (rest[hi] - rest[lo] < 0.5f) {
      end[lo] = kept_end ? (*kept_end)[lo] : start[lo];
      end[hi] = kept_end ? (*kept_end)[hi] : start[hi];
      rest_snapped[lo] = rest[lo] + end[lo];
      rest_snapped[hi] = rest[hi] + end[hi];
      continue;
    }
    std::optional<std::pair<float, float>> span;
    if (prev) span = resting(*prev, axis, rest[lo], rest[hi]);
    auto [slo, shi] = span ? *span : snap_span(rest[lo], rest[hi]);
    rest_snapped[lo] = slo;
    rest_snapped[hi] = shi;
    end[lo] = slo - rest[lo];
    end[hi] = shi - rest[hi];
  }

  Edges fraction, fallback;
  for (int i = 0; i < 4; ++i) {
    fallback[i] = prev ? prev->fraction[i] : 0.0f;
    // Overshooting the rest makes the fraction negative, and the clamp keeps the correction within
    // one full range of end.
    fraction[i] = std::fabs(initial[i]) > TINY_DISTANCE ? std::clamp(target.d[i] / initial[i], -1.0f, 1.0f)
                                                          : fallback[i];
  }

  const Offset ro = rounded(offset);
  Rect shown;
  for (int i = 0; i < 4; ++i) {
    const float o = ro[i % 2];
    const float correction = end[i] + (start[i] - end[i]) * fraction[i];
    // Working from rest_snapped once the correction equals end avoids float residue, so an edge
    // with no distance left lands exactly on its snapped value.
    shown[i] = correction == end[i] ? rest_snapped[i] + o + target.d[i] : rel[i] + o + correction;
  }

  Glide& g = glides[node.value];
  g.rest = target.rest;
  g.rest_rel = relative(target.rest, offset);
  g.start = start;
  g.end = end;
  g.initial = initial;
  g.fallback = fallback;
  g.prev_rest = prev ? prev->rest : Rect{};
  g.weight = target.weight;
  g.frame = frame;

  SnapState state{rest, rest_snapped, rel, relative(shown, ro), fraction};
  return {shown, state};
}

std::pair<Rect, std::optional<SnapState>> Glides::snapped(NodeId node, const std::optional<GlideTarget>& target,
                                                          const Rect& live, const Rect& reference, Offset offset,
                                                          float scale, uint32_t layer_index,
                                                          const std::optional<SnapState>& prev) {
  const std::optional<SnapState> none;
  if (layer_index == 0 || layer_index > snaps.size()) {
    const float s = sharpness_of(live, reference);
    if (s <= 0.0f) return {live, std::nullopt};
    // History is used and returned only at full sharpness, so a partly snapped box starts without
    // it once it becomes sharp.
    const std::optional<SnapState>& passed = s >= 1.0f ? prev : none;
    Rect snapped_rect;
    std::optional<SnapState> state;
    if (target) {
      std::tie(snapped_rect, state) = glide(node, *target, reference, offset, passed);
    } else {
      std::tie(snapped_rect, state) = at_rest(node, reference, offset, passed);
    }
    return {lerp(live, snapped_rect, s), s >= 1.0f ? state : std::nullopt};
  }

  const LayerSnap& ls = snaps[layer_index - 1];
  const float h = ls.settle, sigma = ls.sharpness;
  const Offset L = ls.offset;

  Rect w = live;
  if (sigma > 0.0f && h < 1.0f) {
    Rect x;
    if (target && h == 0.0f) {
      x = glide(node, *target, reference, offset, none).first;
    } else if (target) {
      // Calling glide here as well as in the settling step below would overwrite the node's one
      // stored glide, so the resting place is snapped directly and the distance added back.
      Rect resting_place;
      for (int i = 0; i < 4; ++i) resting_place[i] = reference[i] - target->d[i];
      x = snap_rect(resting_place, offset);
      for (int i = 0; i < 4; ++i) x[i] += target->d[i];
    } else {
      x = at_rest(node, reference, offset, none).first;
    }
    w = lerp(live, x, (1.0f - h) * sigma);
  }

  const Offset blended = {L[0] + (offset[0] - L[0]) * scale, L[1] + (offset[1] - L[1]) * scale};
  float largest_correction = 0;
  if (sigma < 1.0f) {
    auto correct = [&](const SnapMap& m, float weight) {
      if (!(weight > 0.0f)) return;
      const Rect rel = relative(live, L);
      const Rect mapped = absolute({rel[0] * m.sx + m.tx, rel[1] * m.sy + m.ty, rel[2] * m.sx + m.tx,
                                    rel[3] * m.sy + m.ty},
                                   L);
      // A remembered place counts less the further the box is from it: a quarter pixel leaves
      // 0.75, a pixel or more leaves nothing.
      const float c = std::clamp(1.0f - largest_gap(live, mapped), 0.0f, 1.0f);
      const Rect on_pixels = snap_rect(mapped, blended);
      for (int i = 0; i < 4; ++i) {
        const float correction = weight * (1.0f - sigma) * c * (on_pixels[i] - mapped[i]);
        w[i] += correction;
        largest_correction = std::max(largest_correction, std::fabs(correction));
      }
    };
    correct(ls.a, ls.a_weight);
    correct(ls.b, ls.b_weight);
  }

  Rect settled;
  if (h > 0.0f && target) {
    GlideTarget scaled = *target;
    for (float& d : scaled.d) d *= scale;
    // The weight is part of what identifies a glide, so a changed scale begins a new one from the
    // correction reached so far.
    scaled.weight = scale;
    settled = glide(node, scaled, live, offset, none).first;
  } else if (h > 0.0f) {
    settled = at_rest(node, live, offset, none).first;
  } else {
    // While h is 0 this adds nothing to the result; it serves only the test that sets `moving`.
    settled = snap_rect(live, blended);
  }
  if (h == 1.0f) return {settled, std::nullopt};

  Rect result;
  float largest = largest_correction;
  for (int i = 0; i < 4; ++i) {
    // What w adds to the live box carries the factor 1 - h, so as h nears 1 the result runs into
    // the settled box returned above without a step.
    result[i] = w[i] + h * (settled[i] - live[i]);
    largest = std::max(largest, std::fabs(settled[i] - live[i]) * (1.0f - h));
  }
  if (largest > 1.0f / 128.0f) moving = true;
  return {result, std::nullopt};
}

}  // namespace vorn::runtime::pixel_snap
