#pragma once
// Interaction regions: where each painted node can be reached by the pointer this frame. The
// lists are appended in paint order, so a later entry lies above an earlier one; input handling
// reads them until the next paint pass.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn-motion/src/props.h"

namespace vorn::runtime {

struct HitBox {
  vorn_motion::props::NodeId node;
  std::array<float, 4> rect{};  // left, top, right, bottom, window points
};

struct DropTarget {
  std::array<float, 4> rect{};
  vorn_motion::props::NodeId node;
  uint64_t hit_index = 0;  // the position the node's own hit box takes in the hit boxes
};

namespace regions {

using Rect = std::array<float, 4>;  // left, top, right, bottom

// `box` narrowed by `clip`: larger left and top edges, smaller right and bottom; the box's edge
// stays where the clip's is NaN.
Rect intersect(const Rect& box, const Rect& clip);
bool empty(const Rect& r);
// The hit area of a node drawn at `press` scale about `origin`: the press scale taken back out,
// so a node that shrinks while pressed keeps a steady hit area.
Rect unpressed(const Rect& box, float press, std::array<float, 2> origin);

// The regions of the last paint (regions.cpp), in paint order; help regions are kept in the
// help state.
struct Regions {
  std::vector<HitBox> hit_boxes;
  std::vector<DropTarget> drop_targets;
  std::vector<Rect> capture_rects;  // screen points
};

}  // namespace regions
}  // namespace vorn::runtime
