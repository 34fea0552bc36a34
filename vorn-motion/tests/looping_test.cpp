/*
 * Checks beat sequences, effect limits and loop tracks at chosen times. Many of the track tests
 * switch, retime or shift one track and then sample it again, so their later expectations rest on
 * the earlier calls and the order matters. Passing true first to `sample_at` asks for a fixed
 * value in place of the motion.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/sequence.h"
#include "vorn-motion/src/transition.h"

using namespace vorn_motion::looping;
using vorn_motion::sequence::Beat;
using vorn_motion::sequence::Sequence;
using vorn_motion::value::Vec2;
namespace easing = vorn_motion::easing;

namespace {

constexpr float kPi = 3.14159274f;

// Over two seconds the value rises from 0 to 1 while the factor falls from 1 to 0. At 0.5 s a
// quarter has passed, which gives 0.25 and 0.75.
Sequence two_beats() {
  return Sequence{{Beat{easing::Linear{}, 0.0, 0.0f, 1.0f}, Beat{easing::Linear{}, 2.0, 1.0f, 0.0f}}};
}

LoopSpec spec(LoopKind kind, double period, double delay = 0) { return LoopSpec{std::move(kind), period, delay}; }

}  // namespace

TEST(SequenceSample, InterpolatesAndHoldsTheEnds) {
  const Sequence seq = two_beats();
  EXPECT_EQ(seq.sample(-1).value, 0.0f);
  EXPECT_EQ(seq.sample(2).value, 1.0f);
  // Past the end the last beat comes back with its own time, 2, and not the time asked for.
  EXPECT_EQ(seq.sample(5).at, 2.0);
  const Beat mid = seq.sample(0.5);
  EXPECT_EQ(mid.at, 0.5);
  EXPECT_EQ(mid.value, 0.25f);
  EXPECT_EQ(mid.factor, 0.75f);
  // The factor never goes negative, even when the eased value overshoots.
  static const easing::Point kOver[] = {{0, 0}, {0.5f, 1.5f}, {1, 1}};
  const Sequence over{{Beat{easing::Linear{}, 0.0, 0.0f, 1.0f}, Beat{easing::Piecewise{kOver}, 1.0, 1.0f, 0.0f}}};
  // The easing of the beat being approached applies, here 1.5 at the midpoint. The factor would be
  // 1 - 1.5 = -0.5 and is held at 0, while the value may overshoot.
  EXPECT_EQ(over.sample(0.5).factor, 0.0f);
  EXPECT_EQ(over.sample(0.5).value, 1.5f);
}

TEST(EffectKitRules, LimitsScaleBlurAndLevels) {
  vorn_motion::transition::Effect e;
  e.scale = 0.2f;
  e.blur = 8;
  e.opacity = 2;
  EXPECT_EQ(e.kit_rules().scale, 0.9f);
  EXPECT_EQ(e.kit_rules().blur, 4.0f);
  EXPECT_EQ(e.kit_rules().opacity, 1.0f);
  e.deep = true;
  EXPECT_EQ(e.kit_rules().scale, 0.5f);
  // Movement comes last because it forces the blur to 0, which would hide the limit of 4 checked
  // above.
  e.offset = {0, 12};
  EXPECT_EQ(e.kit_rules().blur, 0.0f);
  EXPECT_EQ(e.kit_rules().offset.y, 12.0f);
}

TEST(LoopTrack, SpinTurnsOncePerPeriodAfterItsDelay) {
  // The delay moves the first turn to 10.5. Half a period later, at 11.5, the angle is pi, and at
  // 12.5 it has wrapped back to 0.
  LoopTrack spin = LoopTrack::create(spec(Spin{}, 2, 0.5), 10);
  EXPECT_EQ(spin.sample_at(false, 10.2, 0), 0.0f);
  EXPECT_TRUE(spin.pending_start(10.2));
  EXPECT_FLOAT_EQ(spin.sample_at(false, 11.5, 0), kPi);
  EXPECT_FALSE(spin.pending_start(10.5));
  EXPECT_NEAR(spin.sample_at(false, 12.5, 0), 0.0f, 1e-6);
  EXPECT_EQ(spin.sample_at(true, 11.5, 0), 0.0f);

  // Retiming keeps the phase and continues at the new speed.
  spin.retime(spec(Spin{}, 4, 0.5), 11.0);  // phase 0.25 at 11.0
  EXPECT_DOUBLE_EQ(spin.phase(11.0), 0.25);
  EXPECT_DOUBLE_EQ(spin.phase(12.0), 0.5);

  // shift moves the cycle with the node's clock.
  const float before = spin.sample_at(false, 12.3, 0);
  spin.shift(5);
  EXPECT_EQ(spin.sample_at(false, 17.3, 0), before);
}

TEST(LoopTrack, PulseAndKeyframesAndReducedMotion) {
  const LoopTrack pulse = LoopTrack::create(spec(Pulse{0.2f, 1.0f}, 2), 0);
  EXPECT_FLOAT_EQ(pulse.sample_at(false, 0.0, 0), 0.2f);
  EXPECT_FLOAT_EQ(pulse.sample_at(false, 1.0, 0), 1.0f);  // the top at half a cycle
  // 0.5 s is half of the rising half cycle, so the level is midway between 0.2 and 1.
  EXPECT_FLOAT_EQ(pulse.sample_at(false, 0.5, 0), 0.6f);  // ease-in-out is symmetric
  EXPECT_EQ(pulse.sample_at(true, 1.0, 0), 0.2f);

  const LoopTrack keys =
      LoopTrack::create(spec(Keyframes{{{0, 0.2f}, {0.5f, 1}, {1, 0.2f}}, 2, 0, 0.7f, 0}, 1), 100);
  EXPECT_FLOAT_EQ(keys.sample_at(false, 0, 0.5), 0.6f);  // follows the clock, not t
  EXPECT_FLOAT_EQ(keys.sample_at(false, 0, 2.0), 0.2f);
  EXPECT_EQ(keys.sample_at(true, 0, 0.5), 0.7f);
  LoopTrack lagged = LoopTrack::create(spec(Keyframes{{{0, 0.2f}, {0.5f, 1}, {1, 0.2f}}, 2, 0.25f, 0, 0}, 1), 0);
  EXPECT_FLOAT_EQ(lagged.sample_at(false, 0, 0.0), 0.6f);  // u = -0.25 wraps to 0.75
  const float before = lagged.sample_at(false, 0, 0.3);
  // Shifting the node's time must not move keyframes, since they follow the clock.
  lagged.shift(5);
  EXPECT_EQ(lagged.sample_at(false, 0, 0.3), before);

  const LoopTrack floating = LoopTrack::create(spec(Float{{0, -4}, {0, 4}}, 2), 0);
  EXPECT_EQ(floating.offset(true, 0.7)->y, 0.0f);
  EXPECT_EQ(floating.offset(false, 0.0)->y, -4.0f);
  // A Float carries its motion in `offset`, so its sample stays at 1; a Pulse has no offset at
  // all.
  EXPECT_EQ(floating.sample_at(false, 0.3, 0), 1.0f);
  EXPECT_FALSE(pulse.offset(false, 0.3).has_value());
}

TEST(LoopTrack, DisablingFadesOutWithoutAJumpAndBackIn) {
  LoopTrack floating = LoopTrack::create(spec(Float{{10, 0}, {20, 0}}, 4), 0);
  const double off_at = 1.0;
  const float full = floating.offset(false, off_at)->x;
  floating.enabled(false, off_at);
  // The fade starts from the full amount, so the offset is unchanged at the moment of switching
  // off.
  EXPECT_NEAR(floating.offset(false, off_at)->x, full, 1e-4);
  EXPECT_TRUE(floating.active(off_at + 0.1));
  EXPECT_LT(std::fabs(floating.offset(false, off_at + 0.1)->x), std::fabs(full));
  // The end of the fade is read from the track itself, and the checks below hold it within a
  // range.
  const double fade_end = floating.amount.layers[0].end;
  EXPECT_GT(fade_end, off_at + 0.1);
  EXPECT_LT(fade_end, off_at + 0.6);
  EXPECT_FALSE(floating.active(fade_end));
  EXPECT_FALSE(floating.pending_start(0.0));

  // Switched on again mid-fade, the level carries on from where it was.
  floating.enabled(true, off_at + 0.05);
  const float level = floating.amount.sample(off_at + 0.05);
  EXPECT_GT(level, 0.0f);
  EXPECT_LT(level, 1.0f);
  // A microsecond later the level has hardly changed, which shows that the new fade joins the old
  // one without a jump.
  EXPECT_NEAR(floating.amount.sample(off_at + 0.05 + 1e-6), level, 1e-4);
  EXPECT_EQ(floating.amount.sample(off_at + 2), 1.0f);
  floating.enabled(true, 3);  // unchanged target: nothing moves
  EXPECT_EQ(floating.amount.sample(3), 1.0f);
}

TEST(LoopTrack, BeatsPlayOnceAndRestart) {
  LoopTrack beats = LoopTrack::create(spec(Beats{two_beats(), 0}, 1), 0);
  // The two-second sequence is fitted into the period of 1, so half of the period lands on its
  // middle.
  EXPECT_EQ(beats.sample_at(false, 0.5, 0), 0.5f);  // the beats at 1 second
  EXPECT_EQ(beats.pose(false, 0.5)->factor, 0.5f);
  EXPECT_TRUE(beats.active(0.5));
  EXPECT_EQ(beats.sample_at(false, 1.5, 0), 1.0f);
  EXPECT_FALSE(beats.active(1.5));
  EXPECT_EQ(beats.sample_at(true, 0.1, 0), 1.0f);

  beats.enabled(false, 0.2);
  // Beats do not fade like the other loops: switching off stops them and puts the phase at the
  // end.
  EXPECT_TRUE(beats.stopped);
  EXPECT_EQ(beats.phase(0.3), 1.0);
  beats.enabled(true, 0.4);  // target is 0 exactly: the play restarts
  EXPECT_FALSE(beats.stopped);
  EXPECT_EQ(beats.start, 0.4);

  // An equal spec changes nothing; a change involving Beats rebuilds the track.
  beats.retime(spec(Beats{two_beats(), 0}, 1), 0.9);
  // The start is still 0.4, so the equal spec given at 0.9 did not replay the beats.
  EXPECT_EQ(beats.start, 0.4);
  LoopTrack pulse = LoopTrack::create(spec(Pulse{0, 1}, 1), 0);
  pulse.enabled(false, 0.1);
  pulse.retime(spec(Beats{two_beats(), 0}, 1, 0.25), 2);
  // The rebuilt track starts at 2 plus its delay of 0.25. It is also switched on again, so turning
  // off the old pulse has no effect on it.
  EXPECT_EQ(pulse.start, 2.25);
  EXPECT_EQ(pulse.amount.targets[0], 1.0f);
  EXPECT_TRUE(pulse.amount.layers[0].resting());
}

TEST(LoopSpecTags, DriftSharesTheEasingTags) {
  // The tag of a Drift depends on its easing: Linear gives 0 and Steps gives 2, below the 4 of
  // Pulse.
  EXPECT_EQ(spec(Drift{easing::Linear{}, {}, {}}, 1).tag(), 0);
  EXPECT_EQ(spec(Drift{easing::Steps{}, {}, {}}, 1).tag(), 2);
  EXPECT_EQ(spec(Pulse{}, 1).tag(), 4);
  EXPECT_EQ(spec(Float{}, 1).tag(), 8);
  EXPECT_NE(spec(Keyframes{{}, 1, 0, 0, 1}, 1), spec(Keyframes{{}, 1, 0, 0, 2}, 1));
}
