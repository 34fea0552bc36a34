// Turn geometry: composing rotations and mapping clips to the screen.
#include "vorn/src/engine/runtime/turn/geometry/turn_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/src/fatal.h"

namespace vorn::runtime::turn {

Turn Turn::about(float angle, std::array<float, 2> pivot) {
  const float c = std::cos(angle), s = std::sin(angle);
  Turn t;
  t.linear = {c, -s, s, c};
  // The offset is the pivot minus its rotated image, which leaves the pivot fixed. For a quarter
  // turn about (10, 0) it is (10, -10): (10, 0) maps to itself and (11, 0) to (10, 1).
  t.offset = {pivot[0] - (c * pivot[0] - s * pivot[1]), pivot[1] - (s * pivot[0] + c * pivot[1])};
  t.pivot = pivot;
  t.angle = angle;
  return t;
}

Bounds Turn::bbox(const Turn& t, const Bounds& r) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Starting inside out lets the first corner set all four bounds. Every corner is needed, as
  // rotation can make any of them the extreme one.
  Bounds out{inf, inf, -inf, -inf};
  const auto [xx, xy, yx, yy] = t.linear;
  for (const auto& [x, y] : {std::array{r[0], r[1]}, std::array{r[2], r[1]}, std::array{r[0], r[3]},
                             std::array{r[2], r[3]}}) {
    const float X = xx * x + xy * y + t.offset[0];
    const float Y = yx * x + yy * y + t.offset[1];
    out = {std::min(out[0], X), std::min(out[1], Y), std::max(out[2], X), std::max(out[3], Y)};
  }
  return out;
}

// Boxes that don't overlap give inverted bounds: 0..10 with 20..30 becomes 20..10, and it is left
// that way.
Bounds intersect(const Bounds& a, const Bounds& b) {
  // std::max(a, NaN) keeps a; comparisons with NaN are false.
  return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

namespace {

// A clip of the inner layer mapped to the screen; the open clip stays open.
Bounds mapped_clip(const Turn& outer, const Bounds& clip) {
  return clip == kOpenClip ? kOpenClip : Turn::bbox(outer, clip);
}

}  // namespace

Turn Turn::after(const Turn& o, const Turn& i) {
  Turn t = i;
  const auto [oxx, oxy, oyx, oyy] = o.linear;
  const auto [ixx, ixy, iyx, iyy] = i.linear;
  t.linear = {oxx * ixx + oxy * iyx, oxx * ixy + oxy * iyy, oyx * ixx + oyy * iyx, oyx * ixy + oyy * iyy};
  // The inner offset is a point in the outer layer, so it goes through the outer matrix before the
  // outer offset is added.
  t.offset = {oxx * i.offset[0] + oxy * i.offset[1] + o.offset[0], oyx * i.offset[0] + oyy * i.offset[1] + o.offset[1]};
  // The inner clip is measured in the outer layer's space. Mapping takes its bounding box, so
  // under a slanted turn it covers more than the rotated clip itself.
  t.clip = intersect(o.clip, mapped_clip(o, i.clip));
  return t;
}

std::pair<std::optional<Turn>, uint32_t> compose_turn(std::vector<Turn>& turns, uint32_t parent, bool turns_itself,
                                                       float angle, const std::array<float, 4>& rect,
                                                       std::array<float, 2> pivot, const Bounds& clip) {
  std::optional<Turn> outer;
  if (parent != 0) {
    if (parent > turns.size()) fatal("turn index outside the frame's turns");
    // Copied out of the list, because the `push_back` below may reallocate it. Indices are 1-based
    // and 0 means no turn.
    outer = turns[parent - 1];
  }
  if (!turns_itself) return {outer, parent};
  Turn local = Turn::about(angle, pivot);
  local.rect = rect;
  local.clip = clip;
  const Turn t = outer ? Turn::after(*outer, local) : local;
  // The stored turn already includes its ancestors, so a child composes with its direct parent
  // only.
  turns.push_back(t);
  return {t, uint32_t(turns.size())};
}

Bounds screen_clip_of(std::optional<size_t> node, std::span<const types::Inh> states, std::span<const Turn> turns) {
  if (!node || *node >= states.size()) return kOpenClip;
  const types::Inh& inh = states[*node];
  // Without a usable turn index, the node's clip is taken to be in screen space already.
  if (inh.turn == 0 || inh.turn > turns.size()) return inh.clip;
  const Turn& t = turns[inh.turn - 1];
  // `inh.clip` lies in layer space and needs mapping; `t.clip` is already on the screen.
  return intersect(mapped_clip(t, inh.clip), t.clip);
}

}  // namespace vorn::runtime::turn
