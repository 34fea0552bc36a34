#pragma once
// Turned layers: a node with a rotation is painted upright into a layer of its own, which the
// renderer composites rotated about a pivot. A `Turn` maps that layer's space to the screen;
// nested turns compose, so each turn in the frame's list maps straight to the screen. Geometry is
// device pixels of the window; positive angles turn x towards y (clockwise on screen).
//
// The paint pass writes the frame's turns; apply and the frame step read them back (a node's
// clip on screen), so the geometry sits below both.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::turn {

using Bounds = std::array<float, 4>;  // x0, y0, x1, y1

// "No clip": recognised by exact comparison, never mapped through a rotation.
inline constexpr Bounds kOpenClip = types::Inh::kUnbounded;

struct Turn {
  std::array<float, 4> rect{};    // the turned node's box (x, y, w, h) in the space it is drawn in
  Bounds clip = kOpenClip;        // screen clip where the layer is composited
  std::array<float, 4> linear{1, 0, 0, 1};  // xx, xy, yx, yy: layer space to screen
  std::array<float, 2> offset{};  // tx, ty
  std::array<float, 2> pivot{};   // in the space the node is drawn in
  float angle = 0;                // the node's own rotation, radians

  // The rotation by `angle` about `pivot` alone.
  static Turn about(float angle, std::array<float, 2> pivot);
  // Bounds of `r`'s four corners mapped to the screen.
  static Bounds bbox(const Turn& t, const Bounds& r);
  // `inner` first, then `outer`; rect, pivot and angle are the inner turn's.
  static Turn after(const Turn& outer, const Turn& inner);
};
static_assert(sizeof(Turn) == 17 * 4);

// Per node drawn inside a turn: its box in points and its screen clip in device pixels.
struct TurnedRect {
  Bounds rect{};
  Bounds clip = kOpenClip;
};

// `a` narrowed by `b`: larger lower edges, smaller upper edges; where b is NaN, a stays.
Bounds intersect(const Bounds& a, const Bounds& b);

// The turn in force for a node and its 1-based index. A turning node composes its own rotation
// with its parent's turn and appends the result to `turns`; otherwise the parent's comes back.
std::pair<std::optional<Turn>, uint32_t> compose_turn(std::vector<Turn>& turns, uint32_t parent, bool turns_itself,
                                                       float angle, const std::array<float, 4>& rect,
                                                       std::array<float, 2> pivot, const Bounds& clip);

// The clip of node `node` expressed on the screen, from the frame's inherited states and turns.
Bounds screen_clip_of(std::optional<size_t> node, std::span<const types::Inh> states, std::span<const Turn> turns);

}  // namespace vorn::runtime::turn
