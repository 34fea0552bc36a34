#pragma once
// How a node looks when fully hidden on one side of its enter or exit transition.
#include <cstdint>

#include "vorn-motion/src/spring.h"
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

// A spring of exactly this duration and no bounce stands for an instant change.
inline constexpr spring::Spring kInstantSpring{0.000001f, 0.0f};
inline bool is_instant(const spring::Spring& s) { return s.duration == 0.000001f && s.bounce == 0.0f; }

// A node's enter and exit: the springs that run them and how it looks fully hidden on each side.
// The default is no transition at all: identity effects and instant springs.
struct Transition {
  spring::Spring enter_spring = kInstantSpring;
  spring::Spring exit_spring = kInstantSpring;
  Effect enter;
  Effect exit;
  bool inert_on_exit = false;  // an exiting node takes no input

  friend bool operator==(const Transition&, const Transition&) = default;
};

}  // namespace vorn_motion::transition
