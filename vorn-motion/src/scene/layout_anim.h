#pragma once
// How a node moves to a new laid-out rectangle.
#include <optional>

#include "vorn-motion/src/curve.h"

namespace vorn_motion::scene {

struct LayoutAnim {
  // Curves of the edge toward which the node moves and of the opposite edge.
  struct Edges {
    curve::Anim leading;
    curve::Anim trailing;
    friend bool operator==(const Edges&, const Edges&) = default;
  };

  curve::Anim x;  // horizontal edges, and the x progress of a flight
  curve::Anim y;  // vertical edges, and the y progress of a flight
  std::optional<Edges> edges;  // when set, replaces x and y edge by edge
  bool travel = false;         // fly in world coordinates instead of animating the frame
  // Curves of the width and the height: when set, the far edges (right, bottom) follow these
  // while the near ones follow x and y, so a node that only changes size moves on these alone.
  struct Sizes {
    curve::Anim width;
    curve::Anim height;
    friend bool operator==(const Sizes&, const Sizes&) = default;
  };
  std::optional<Sizes> sizes;

  friend bool operator==(const LayoutAnim&, const LayoutAnim&) = default;

  // Both curves instant, no edges, no sizes, no travel.
  static LayoutAnim instant() { return {}; }
  bool is_instant() const;
  // A copy whose spring x curve lasts 0.78 of its duration, so the width lands before the height.
  LayoutAnim width_leads() const;
};

// What a caller adds to the drawn edges (dx, dy) and their velocities (dvx, dvy) before a flight.
struct DrawnOffset {
  float dx = 0, dy = 0, dvx = 0, dvy = 0;
};

}  // namespace vorn_motion::scene
