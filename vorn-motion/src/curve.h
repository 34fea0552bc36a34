#pragma once
// What kind of motion to run (`Curve`) and the full animation request handed to the store
// (`Anim`).
#include <cstdint>
#include <variant>

#include "vorn-motion/src/easing.h"
#include "vorn-motion/src/spring.h"

namespace vorn_motion::curve {

// Over `duration` seconds along an easing.
struct Timed {
  float duration = 0;
  easing::Easing easing;
  friend bool operator==(const Timed&, const Timed&) = default;
};

// Momentum that dies away at `rate` per second; the target becomes where it comes to rest.
struct Decay {
  float rate = 0;
  friend bool operator==(const Decay&, const Decay&) = default;
};

// Jump to the target.
struct Instant {
  friend bool operator==(const Instant&, const Instant&) = default;
};

// A cubic that arrives after `duration` seconds with `end_velocity`.
struct Arrive {
  float duration = 0;
  float end_velocity = 0;
  friend bool operator==(const Arrive&, const Arrive&) = default;
};

// Tags 0 Spring, 1 Timed, 2 Decay, 3 Instant, 4 Arrive.
using Curve = std::variant<spring::Spring, Timed, Decay, Instant, Arrive>;

// The planned length of a motion on this curve: the duration for Spring, Timed and Arrive,
// 1 / max(rate, 0.001) for Decay, 0 for Instant.
float planned_duration(const Curve& curve);

// The starting velocity of an animation. Tags 0 Inherit (the velocity the value has now; a lane
// already heading to the target is left alone), 1 FromRest, 2 Given (for every lane).
struct Inherit {
  friend bool operator==(const Inherit&, const Inherit&) = default;
};
struct FromRest {
  friend bool operator==(const FromRest&, const FromRest&) = default;
};
struct Given {
  float velocity = 0;
  friend bool operator==(const Given&, const Given&) = default;
};
using Velocity = std::variant<Inherit, FromRest, Given>;

// How a new motion takes over from a running one. Auto: Add for Timed curves, Replace otherwise.
// Any value other than these three behaves as Replace.
enum class Layering : uint8_t { Auto = 0, Replace = 1, Add = 2 };

struct Anim {
  Velocity velocity = Inherit{};
  Curve curve = Instant{};
  uint64_t token = 0;  // completion token; 0 for none
  float delay = 0;     // seconds; 0 or less starts at once
  Layering layering = Layering::Auto;
  friend bool operator==(const Anim&, const Anim&) = default;
};

}  // namespace vorn_motion::curve
