#pragma once
// Growth tracks: when an element's extent grows or shrinks (rows arriving, text streaming in),
// the visible extent chases the new size instead of jumping. A track accelerates smoothly under
// a speed cap (or follows a spring), can hand part of a change to a lift (an offset that makes
// up the difference), and drives an edge value for effects at the growing edge. The runtime
// steps each track in fixed substeps of 1/240 s.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "vorn-motion/src/spring.h"

namespace vorn::el {

// How an element's extent grows; read by every step of its track.
struct GrowthSpec {
  vorn_motion::spring::Spring base_spring{0.35f, 0};
  std::string text;
  float edge_max = 0;
  float edge_min = 0;
  float edge_fall_rate = 0;
  float approach_speed = 1;
  float spring_time = 1;
  float further = 0;
  bool flag_a = false;
  bool flag_b = false;
  friend bool operator==(const GrowthSpec&, const GrowthSpec&) = default;
};

}  // namespace vorn::el

namespace vorn::growth {

// The runtime's own specification for a track: its spring, whether its edge maximum replaces
// the element's, and the largest extent that animates.
struct TrackSpec {
  vorn_motion::spring::Spring spring;
  uint32_t code = 0;
  float edge_max = 0;
  float ceiling = std::numeric_limits<float>::infinity();
};

inline constexpr float kStep = 1.0f / 240.0f;

class GrowTrack {
 public:
  float current = 0;
  float velocity = 0;
  float target = 0;
  bool has_spec = false;
  vorn_motion::spring::Spring spec_spring;
  uint32_t spec_code = 0;
  float spec_edge_max = 0;
  float ceiling = std::numeric_limits<float>::infinity();
  bool riding = false;
  float ride_goal = 0;
  bool lift_active = false;
  float lift_intercept = 0;
  float lift_slope = 0;
  float motion_time = 0;
  float edge = 0;
  float min_duration = 0;
  float distance = 0;
  float settled_lift = 0;
  float energy = 0;
  float grow_timer = 0;
  bool kind = false;
  bool sticky_kind = false;
  bool distance_mode = false;
  // Set by apply on a row folded under a stuck header when its viewport has too little room left
  // to scroll the fold away: the row's shrink then carries the keep of that header along by
  // `follow_rate` of each step's change. The growth step clears it once the track settles.
  bool follow = false;
  float follow_rate = 0;

  void set_kind(bool kind_flag, bool distance_flag, const std::optional<TrackSpec>& spec);
  void retarget(float x);
  std::pair<float, float> ride_up(float amount);  // (ride distance, lift slope)
  float hide_above(float amount);                 // the amount hidden
  float lift() const;
  void step(const el::GrowthSpec& spec, bool cap);
  // Settled: at its target, nearly still, its edge value run down.
  bool at_rest() const;

 private:
  void spring_without_overshoot(const vorn_motion::spring::Spring& spring, float goal);
};

}  // namespace vorn::growth
