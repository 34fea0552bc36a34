#pragma once
// Content slides: when a commit moves the content inside a growing row (a line inserted above the
// row's first child), the layout puts the content at its new place at once while the row around
// it is still short. A slide holds the content at its old place and lets it follow the row's
// growth: the offset shrinks with the growth that remains, and when the growth ends what is left
// springs away. Apply starts and ends slides, the growth step moves them, and the growth-row
// placement adds their offsets to the paint pass's per-node shift.
#include <cstdint>
#include <ranges>
#include <utility>
#include <span>
#include <vector>

#include "vorn-motion/src/props.h"
#include "vorn-motion/src/spring.h"

namespace vorn::growth { class GrowTrack; }

namespace vorn::runtime::content_slide {

using vorn_motion::props::NodeId;

// Slides spring back in fixed sub-steps so the motion does not depend on the frame rate.
inline constexpr float kSlideStep = 0.004166667f;

struct Slide {
  uint32_t following = 1;  // 1: the offset follows the row's growth; 0: it springs back to 0
  float start = 0;         // the row's height when the slide last followed it
  NodeId node;             // the node whose content slides
  NodeId row;              // the growth row it belongs to
  float offset = 0;        // points, added to the node's vertical position
  float velocity = 0;      // points per second, carried into the spring
};

// The slides of one growth container's rows.
class ContentSlides {
 public:
  std::vector<Slide> items;  // insertion order, except that a replaced slide leaves by swap-removal

  // Starts or restarts the slide of `node` in `row` by `shift` (old position − new position), an
  // earlier slide of the node folded in. Returns the part no slide takes: 0 when a slide took it.
  float follow(NodeId node, NodeId row, const growth::GrowTrack& track, float shift);
  // Moves the row's slides by `substeps` steps and drops finished slides; true while the row
  // still has one.
  bool step(NodeId row, const growth::GrowTrack& track, uint32_t substeps, const vorn_motion::spring::Spring& spring);
  // Keeps only the slides of `rows`.
  void keep(std::span<const NodeId> rows);
  // Drops every slide of `row`.
  void land(NodeId row);
  bool empty() const { return items.empty(); }
  // Each sliding node with its offset now, as (node, offset) pairs.
  auto offsets() const {
    return std::views::transform(items, [](const Slide& s) { return std::pair{s.node, s.offset}; });
  }
};

}  // namespace vorn::runtime::content_slide
