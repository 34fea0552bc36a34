#pragma once
// How a node looks when fully hidden on one side of its enter or exit transition.
#include <cstdint>

#include "vorn-motion/src/value.h"

namespace vorn_motion::transition {

struct Effect {
  float wipe_feather = 0;        // width of a wipe's soft edge
  uint8_t wipe = 255;            // edge a wipe cuts from: 0 right, 1 left, 2 bottom, 3 top, 255 none
  float opacity = 1;             // enter only; an exit always ends at 0
  float scale = 1;
  value::Vec2 anchor{0.5f, 0.5f};  // fractions of the node's size
  value::Vec2 offset;            // points
  value::Vec2 shift;             // fractions of the node's size
  float blur = 0;
  float content = 1;  // content level
  bool deep = false;  // allows a deeper scale

  friend bool operator==(const Effect&, const Effect&) = default;

  // The effect within what the framework allows: scale in [0.9, 1.1] ([0.5, 1.1] when deep),
  // blur only without movement and at most 4, opacity and content in [0, 1].
  Effect kit_rules() const;
};

}  // namespace vorn_motion::transition
