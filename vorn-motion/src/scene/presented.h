#pragma once
// What the scene hands to painting for one node and one frame, and where each node will come to
// rest once every geometry animation of it and its ancestors has ended.
#include <array>
#include <cstdint>
#include <optional>

#include "vorn-motion/src/props.h"
#include "vorn-motion/src/value.h"

namespace vorn_motion::scene {

using props::NodeId;
using props::PropId;

// Presence phase of a node.
enum class Phase : uint32_t { Entering = 0, Present = 1, Exiting = 2 };

// Insets from each side (left, top, right, bottom) and the soft edge of each side.
struct Mask {
  std::array<float, 4> insets{};
  std::array<float, 4> feathers{};
  friend bool operator==(const Mask&, const Mask&) = default;
  static bool is_none(const Mask& mask);
};

// Bits of `Presented::flags`.
inline constexpr uint32_t kChangedItself = 1u;     // own motion, or dirty on its own account
inline constexpr uint32_t kParentChanged = 2u;     // presented again because the parent was
inline constexpr uint32_t kHasMask = 8u;
inline constexpr uint32_t kHasBlur = 16u;
inline constexpr uint32_t kOwnKindsShift = 8u;      // bits 8 to 15: own motion kinds
inline constexpr uint32_t kInheritedKindsShift = 16u;  // bits 16 to 23: the parent's kinds

// The kind of motion each scene property makes, for flags and trace intents; other ids give 64.
uint32_t motion_kind_bits(PropId prop);

struct Presented {
  std::optional<NodeId> parent;
  Phase phase = Phase::Present;
  uint32_t exit_serial = 0;
  NodeId id;
  value::Rect rect;    // visual rectangle in world coordinates, snapped to 1/64 device pixel
  value::Vec2 anchor;  // where scaling is anchored, in world coordinates
  std::array<float, 4> radii{};
  value::Color fill;
  Mask mask;
  float opacity = 1;
  std::array<float, 2> reserved{};  // always 0 from the scene
  float scale_x = 1, scale_y = 1;
  float rotation = 0;
  float blur = 0;  // 0 or at least 1/64
  uint32_t flags = 0;
  float content = 1;  // presence content level
  bool active = true;  // false while an inert exit plays

  friend bool operator==(const Presented&, const Presented&) = default;
};

// Where a node settles: its target world rectangle (offsets included), the origin its children's
// targets are placed from, and whether it is still on the way.
struct Rest {
  value::Rect target;
  value::Vec2 target_origin;
  bool moving = false;
};

// A value with its velocity (units per second).
struct Dual {
  float value = 0, velocity = 0;
};
// Edges x0, y0, x1, y1.
struct DualRect {
  std::array<Dual, 4> edges{};
};
struct DualPoint {
  Dual x, y;
};

// Rounds each coordinate to 1/64 of a device pixel, half away from zero; the far edge is snapped
// on its own so the size is the difference of two snapped edges.
float snap(float v, float pixel_scale);
value::Rect snap_rect(const value::Rect& r, float pixel_scale);

}  // namespace vorn_motion::scene
