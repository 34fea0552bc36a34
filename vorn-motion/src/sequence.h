#pragma once
// Keyframe sequences: beats at times, each reached from the one before along its own easing.
#include <vector>

#include "vorn-motion/src/easing.h"

namespace vorn_motion::sequence {

struct Beat {
  easing::Easing easing;  // how this beat is reached from the previous one
  double at = 0;          // seconds from the start of the sequence
  float value = 0;
  float factor = 0;  // never negative when interpolated
  friend bool operator==(const Beat&, const Beat&) = default;
};

// Beats in ascending `at`; never empty.
struct Sequence {
  std::vector<Beat> beats;
  friend bool operator==(const Sequence&, const Sequence&) = default;

  // The interpolated beat at time t: the first beat up to 0, the last beat from its time on.
  // An empty sequence is a broken invariant.
  Beat sample(double t) const;
};

}  // namespace vorn_motion::sequence
