#pragma once
// Looping motions of an element: a drifting or floating offset, a pulse, a keyframed flicker, a
// one-shot play of beats, a spin. A loop track is evaluated in closed form from a time, its start
// and phase, and an animated on/off amount that fades it in and out; nothing is stepped per frame.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "vorn-motion/src/animated.h"
#include "vorn-motion/src/easing.h"
#include "vorn-motion/src/sequence.h"
#include "vorn-motion/src/value.h"

namespace vorn_motion::looping {

// An offset moving from `from` to `to` along `easing` each cycle.
struct Drift {
  easing::Easing easing;
  value::Vec2 from, to;
  friend bool operator==(const Drift&, const Drift&) = default;
};

// A number going from `from` to `to` and back each cycle, eased in and out.
struct Pulse {
  float from = 0, to = 0;
  friend bool operator==(const Pulse&, const Pulse&) = default;
};

// A number following the points piecewise-linearly on the runtime's clock; x is a fraction of
// the cycle.
struct Keyframes {
  std::vector<easing::Point> points;
  float cycle = 1;  // seconds
  float lag = 0;    // fraction of a cycle
  float rest_value = 0;
  float extra = 0;  // compared, otherwise unused
  friend bool operator==(const Keyframes&, const Keyframes&) = default;
};

// The beats played once, stretched over the period.
struct Beats {
  sequence::Sequence beats;
  double extra = 0;  // compared, otherwise unused
  friend bool operator==(const Beats&, const Beats&) = default;
};

// An angle turning once per cycle.
struct Spin {
  friend bool operator==(const Spin&, const Spin&) = default;
};

// A drift along the standard ease-in-out.
struct Float {
  value::Vec2 from, to;
  friend bool operator==(const Float&, const Float&) = default;
};

using LoopKind = std::variant<Drift, Pulse, Keyframes, Beats, Spin, Float>;

struct LoopSpec {
  LoopKind kind;
  double period = 1;  // seconds per cycle; for Beats, the length of the one play
  double delay = 0;   // seconds from creation (or restart) to the start

  // The kind's byte tag: a Drift takes its easing's tag (0 to 3), then Pulse 4 to Float 8.
  uint8_t tag() const;
  friend bool operator==(const LoopSpec&, const LoopSpec&) = default;
};

class LoopTrack {
 public:
  animated::Animated amount;  // on/off level: target 1 enabled, 0 disabled
  LoopSpec spec;
  double start = 0;           // the time the current cycle counting starts from
  double phase_at_start = 0;  // in [0, 1)
  bool stopped = false;       // Beats only: the play was switched off

  // Enabled at full level, waiting `delay` seconds. A period that is not finite and positive, or
  // a delay that is not finite and non-negative, stops the program.
  static LoopTrack create(const LoopSpec& spec, double now);

  // Adopts a changed spec, keeping the place in the cycle (a Beats loop restarts instead).
  void retime(const LoopSpec& spec, double now);
  // Switches the loop on or off; the amount springs to its new level without a jump.
  void enabled(bool on, double now);

  std::optional<value::Vec2> offset(bool reduced, double t) const;
  // The loop's number at t; `clock` is the runtime's clock, which Keyframes follow.
  float sample_at(bool reduced, double t, double clock) const;
  std::optional<sequence::Beat> pose(bool reduced, double t) const;
  double phase(double t) const;
  bool active(double t) const;
  bool pending_start(double t) const;
  // Moves every time of the track by dt, so the loop and its fade go on unchanged after a jump of
  // the node's clock.
  void shift(double dt);

 private:
  float amount_at(double t) const { return amount.sample(t); }
  sequence::Beat beat_at(bool reduced, double t) const;
};

}  // namespace vorn_motion::looping
