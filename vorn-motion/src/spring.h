#pragma once
// A spring described the way designers tune it: how long one undamped swing takes and how much
// it bounces.
#include <utility>

namespace vorn_motion::spring {

struct Spring {
  float duration = 0;  // seconds, the period of the undamped oscillation; in (0, 10000)
  float bounce = 0;    // (-1, 1): 0 critically damped, > 0 overshoots, < 0 over-damped

  // Stops the program on a duration outside (0, 10000) or a bounce outside (-1, 1).
  static Spring smooth(float duration, float bounce);
  Spring with_duration(float duration) const;

  // The value t seconds after leaving `from` with `velocity` toward `to`, with no settle cut-off.
  float sample(float from, float velocity, float to, float t) const;
  // Displacement from the rest point and velocity t seconds after leaving `displacement` with
  // `velocity`: a motion stepped frame by frame carries both from one step to the next.
  std::pair<float, float> sample_motion(float displacement, float velocity, float t) const;
  // Seconds until the motion stays within `epsilon` of `to` (and 10 epsilon per second of rest).
  float settling_duration_from(float from, float velocity, float to, float epsilon) const;

  friend bool operator==(const Spring&, const Spring&) = default;
};

}  // namespace vorn_motion::spring
