#pragma once
// One node of the motion scene: its place in the tree, presence, laid-out geometry, base values
// and the cached handles of its animated properties.
#include <array>
#include <cstdint>
#include <optional>

#include "vorn-motion/src/scene/presented.h"
#include "vorn-motion/src/store/store.h"
#include "vorn-motion/src/transition.h"

namespace vorn_motion::scene {

using store::TrackId;
inline constexpr uint32_t NONE = store::NONE;

// The scene's own properties, each cached in the node record.
inline constexpr PropId kOpacity{0}, kFrame{1}, kOffset{2}, kScale{3}, kRotation{4}, kBlur{5}, kRadius{6},
    kFill{7}, kMask{8}, kScroll{9}, kPresence{10}, kTravel{11};
inline constexpr uint16_t kOwnProps = 12;
// Lanes of each own property.
inline constexpr std::array<uint8_t, kOwnProps> kOwnWidth = {1, 4, 2, 1, 1, 1, 4, 4, 4, 2, 1, 2};

// How a node looks at one end of its presence lane. Offsets are points, shifts fractions of the
// node's size; wipe is how far a wipe has cut in (0 to 1).
struct Style {
  float opacity = 1, scale = 1;
  value::Vec2 offset, shift;
  float blur = 0, wipe = 0, content = 1;

  friend bool operator==(const Style&, const Style&) = default;
  // Fully shown: the style every presence change resets `shown` to.
  static Style reset() { return {}; }
  // The style of a (kit-ruled) effect: wipe 1 when the effect has a wipe edge.
  static Style of(const transition::Effect& effect);
  // a × (1 − k) + b × k, field by field.
  static Style mix(const Style& a, const Style& b, float k);
};

// A flight in world coordinates from `start` to the laid rectangle placed at `ancestors`.
struct TravelPath {
  value::Rect start;     // world coordinates
  value::Rect laid;      // the rest rectangle (relative to the parent) when the flight began
  value::Vec2 ancestors;  // sum of the ancestors' rest origins, refreshed while flying
};

struct Node {
  std::optional<Presented> presented;
  std::array<std::optional<TrackId>, kOwnProps> props{};
  Phase phase = Phase::Present;
  uint32_t exit_serial = 0;
  float wipe_feather = 0;
  uint8_t wipe_edge = 255;  // 255: no wipe; else 0 right, 1 left, 2 bottom, 3 top
  NodeId id;
  value::Rect rest;       // laid-out frame relative to the parent's content origin
  value::Corners radius;  // base radii without a "radius" track
  value::Color fill;      // base fill without a "fill" track
  value::Vec2 anchor{0.5f, 0.5f};
  value::Rect world;            // as last presented, without offsets
  value::Vec2 content_origin;  // where children are placed from
  std::optional<TravelPath> path;
  transition::Transition transition;
  uint32_t parent = NONE, first_child = NONE, last_child = NONE, next_sibling = NONE, prev_sibling = NONE;
  float opacity = 1;  // base opacity without an "opacity" track
  uint32_t presence_serial = 0;
  Style hidden, shown;
  bool live = false;
  bool ride_trailing = false;
  bool dirty = false;
};

}  // namespace vorn_motion::scene
