// Every broken invariant of the engine stops the program with its fixed message.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vorn-motion/src/easing.h"
#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/spring.h"
#include "vorn-motion/src/store/typed.h"

using vorn_motion::spring::Spring;
using vorn_motion::looping::LoopSpec;
using vorn_motion::looping::LoopTrack;
namespace easing = vorn_motion::easing;

// EXPECT_DEATH runs its statement in a child process, so a program stop there does not end the
// test run.
TEST(EngineDeathTest, BrokenInvariantsStopWithTheirMessage) {
  // The messages are used as regular expressions, so literal parentheses are escaped.
  static const char* kPeriod = "assertion failed: spec.period.is_finite\\(\\) && spec.period > 0.0";
  static const char* kDelay = "assertion failed: spec.delay.is_finite\\(\\) && spec.delay >= 0.0";
  // Two points with x going from 1 down to 0 are the shortest list that breaks the ascending
  // order.
  static const easing::Point kDescending[] = {{1, 0}, {0, 1}};
  struct Case {
    // The call is wrapped in a function so that building the table does not already stop the
    // program.
    std::function<void()> run;
    std::string message;
  };
  // NaN has cases of its own because it fails every ordered comparison: a check written as "stop
  // when period <= 0" would let it through. Infinity passes a plain "greater than 0" in the same
  // way. A duration of 10000 is refused, while 9999 is accepted below.
  const Case cases[] = {
      {[] { Spring::smooth(0, 0); }, "spring duration must be positive seconds"},
      {[] { Spring::smooth(10000, 0); }, "spring duration must be positive seconds"},
      {[] { Spring::smooth(std::nanf(""), 0); }, "spring duration must be positive seconds"},
      {[] { Spring::smooth(0.5f, 1); }, "spring bounce must be in \\(-1, 1\\)"},
      {[] { Spring::smooth(0.5f, std::nanf("")); }, "spring bounce must be in \\(-1, 1\\)"},
      {[] { Spring{0.5f, 0}.with_duration(-1); }, "spring duration must be positive seconds"},
      {[] { Spring{0.5f, 0}.settling_duration_from(1, 0, 0, 0); },
       "assertion failed: epsilon.is_finite\\(\\) && epsilon > 0.0"},
      {[] { Spring{0.5f, 0}.settling_duration_from(1, 0, 0, INFINITY); },
       "assertion failed: epsilon.is_finite\\(\\) && epsilon > 0.0"},
      {[] { easing::piecewise(kDescending, 0.5f); }, "piecewise easing points must be in ascending x"},
      {[] { vorn_motion::sequence::Sequence{}.sample(1); }, "a sequence needs at least one beat"},
      {[] { LoopTrack::create({vorn_motion::looping::Spin{}, 0, 0}, 0); }, kPeriod},
      {[] { LoopTrack::create({vorn_motion::looping::Spin{}, NAN, 0}, 0); }, kPeriod},
      {[] { LoopTrack::create({vorn_motion::looping::Spin{}, INFINITY, 0}, 0); }, kPeriod},
      {[] { LoopTrack::create({vorn_motion::looping::Spin{}, 1, -1}, 0); }, kDelay},
      {[] { LoopTrack::create({vorn_motion::looping::Spin{}, 1, NAN}, 0); }, kDelay},
      {[] { LoopTrack::create({vorn_motion::looping::Spin{}, 1, 0}, 0).retime({vorn_motion::looping::Spin{}, -2, 0}, 1); },
       kPeriod},
      {[] {
         vorn_motion::store::AnimationStore s;
         // The array really holds 17 floats, so the lane count alone breaks the rule.
         const float lanes[17] = {};
         s.ensure({1}, {1}, 0, lanes, 17);
       },
       "assertion failed: n > 0 && n <= MAX_LANES"},
      {[] {
         vorn_motion::store::AnimationStore s;
         // This creates the property with one lane for a float. The Vec2 call below uses the same
         // node and property ids but needs two lanes, and the message has to name both ids.
         vorn_motion::store::set_changed<float>(s, {7}, {2}, 0, 1.0f);
         vorn_motion::store::set_changed<vorn_motion::value::Vec2>(s, {7}, {2}, 0, {1, 2});
       },
       "property PropId\\(2\\) of NodeId\\(7\\) was created with 1 lanes, used with 2"},
      {[] {
         vorn_motion::store::AnimationStore s;
         const float lanes[4] = {};
         s.ensure({1}, {1}, 0, lanes, 4);
         // A smaller count is refused just like a larger one, although the array still holds
         // enough floats.
         s.ensure({1}, {1}, 0, lanes, 2);
       },
       "was created with 4 lanes, used with 2"},
      {[] {
         vorn_motion::store::AnimationStore s;
         const float at[1] = {0};
         // The store is empty, so no track has index 3, and the message repeats the index asked
         // for.
         s.set_raw(3, at);
       },
       "index out of bounds: no track 3 in the store"},
      {[] { vorn_motion::store::AnimationStore{}.sample_lane(0, 0); }, "index out of bounds: no lane 0 in the store"},
  };
  // The pattern may match a part of the output, so a case can leave out the start of its message.
  for (const auto& c : cases) EXPECT_DEATH(c.run(), c.message) << c.message;
  // Accepted at the edges of the valid ranges.
  EXPECT_EQ(Spring::smooth(9999, -0.99f).duration, 9999.0f);
  // -0.0 passes the check for delay >= 0.0 because it compares equal to 0, and adding it to 3
  // leaves the start at 3.
  EXPECT_EQ(LoopTrack::create({vorn_motion::looping::Spin{}, 1, -0.0}, 3).start, 3.0);
}
