/*
 * Finds the two beats around a time and blends value and factor between them, with progress bent
 * by the later beat's easing.
 */
#include "vorn-motion/src/sequence.h"

#include <algorithm>

#include "base/src/fatal.h"

namespace vorn_motion::sequence {

Beat Sequence::sample(double t) const {
  if (beats.empty()) vorn::fatal("a sequence needs at least one beat");
  if (t <= 0.0) return beats.front();
  // Strictly later, so a beat reached exactly at t is already the one departed from; of beats
  // sharing that time, the last wins.
  const auto next = std::find_if(beats.begin() + 1, beats.end(), [t](const Beat& b) { return b.at > t; });
  if (next == beats.end()) return beats.back();
  const Beat& from = *(next - 1);
  const Beat& to = *next;
  const float progress = static_cast<float>((t - from.at) / (to.at - from.at));
  const float eased = easing::eval(to.easing, progress);
  Beat out;
  out.easing = to.easing;
  out.at = t;
  out.value = from.value + (to.value - from.value) * eased;
  out.factor = std::max(0.0f, from.factor + (to.factor - from.factor) * eased);
  return out;
}

}  // namespace vorn_motion::sequence
