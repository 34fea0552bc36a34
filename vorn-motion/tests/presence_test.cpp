// Enter and exit presence: the phase table, continuity when an exit is interrupted, early
// removal and the limits applied to effects.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "vorn-motion/tests/scene_fixture.h"

using namespace scene_test;

namespace {

// Fades and scales in, and shrinks out, on 0.3 s springs.
Transition card() {
  // The scales differ on purpose of the checks: 0.9 can only come from the enter effect and 0.95
  // from the exit one.
  Transition t = fade(0.3f);
  t.enter.scale = 0.9f;
  t.exit.scale = 0.95f;
  return t;
}

// With the animate argument false the node is Present at once, although its transition has an
// enter effect. No frame is stepped here; a test that needs the node drawn first must step one
// itself.
void present(Scene& s) { s.insert_delayed(id(1), laid({0, 0, 100, 50}, std::nullopt, card()), false, 0); }
void entering(Scene& s) {
  s.insert_delayed(id(1), laid({0, 0, 100, 50}, std::nullopt, card()), true, 0);
  // The frame at 0.05 s moves the lane off 0. Removed before that, this node would leave the scene
  // at once instead of exiting, because at lane 0 its opacity is 0.
  step(s, 0.05);
}
void exiting(Scene& s) {
  present(s);
  // The node is drawn once before its removal, and the frame at 0.05 s leaves the 0.3 s exit under
  // way. Frames stepped afterwards should use later times.
  step(s, 0);
  s.remove(id(1));
  step(s, 0.05);
}
// Node 1 must be in the scene, as the lookup is dereferenced unchecked.
uint32_t slot1(const Scene& s) { return *s.slot(id(1)); }
// Where the presence lane is going, not where it is: 1 for shown, 0 for gone. It needs a presence
// track, which a node inserted without animation may not have; such rows leave the check out.
float heading(const Scene& s) { return *vorn_motion::store::target<float>(s.store, id(1), kPresence); }

}  // namespace

// Each row gets a fresh scene, is brought to its starting phase by `before`, and is checked
// straight after one `operation`. No frame is stepped in between unless the operation does so
// itself.
TEST(Presence, PhaseTableRowByRow) {
  // NaN marks "not checked" because 0 and 1 are both real targets. It never equals itself, so the
  // loop has to test for it with isnan.
  constexpr float kAny = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* name;
    std::function<void(Scene&)> before;
    std::function<void(Scene&)> operation;
    std::optional<Phase> after;  // none: absent
    float lane_heads_to;         // NaN: not checked
  };
  const Row rows[] = {
      {"absent, animated insert", [](Scene&) {},
       [](Scene& s) { s.insert_delayed(id(1), laid({}, std::nullopt, card()), true, 0.2f); }, Phase::Entering, 1},
      {"absent, plain insert", [](Scene&) {}, present, Phase::Present, kAny},
      {"absent, animated insert of the identity", [](Scene&) {},
       [](Scene& s) { s.insert_delayed(id(1), laid({}), true, 0); }, Phase::Present, kAny},
      {"entering, lane settles", entering, [](Scene& s) { run(s, 0.06, 1.5); }, Phase::Present, 1},
      {"entering, enter_now", entering, [](Scene& s) { s.enter_now(id(1)); }, Phase::Present, 1},
      {"entering, land_waiting before it began",
       [](Scene& s) { s.insert_delayed(id(1), laid({}, std::nullopt, card()), true, 0.5f); },
       [](Scene& s) { s.land_waiting(id(1)); }, Phase::Present, 1},
      {"entering, present_now", entering, [](Scene& s) { s.present_now(slot1(s)); }, Phase::Present, 1},
      {"present, reenter", present, [](Scene& s) { s.reenter(id(1)); }, Phase::Entering, 1},
      {"entering, remove never visible",
       [](Scene& s) { s.insert_delayed(id(1), laid({}, std::nullopt, card()), true, 0); },
       [](Scene& s) { s.remove(id(1)); }, std::nullopt, kAny},
      {"entering, remove", entering, [](Scene& s) { s.remove(id(1)); }, Phase::Exiting, 0},
      {"present, remove", present, [](Scene& s) { s.remove(id(1)); }, Phase::Exiting, 0},
      {"exiting, remove again", exiting, [](Scene& s) { s.remove(id(1)); }, Phase::Exiting, 0},
      {"exiting, set_transition", exiting, [](Scene& s) { s.set_transition(id(1), Transition{}); },
       Phase::Exiting, 0},
      {"exiting, animated insert", exiting,
       [](Scene& s) { s.insert_delayed(id(1), laid({0, 0, 100, 50}, std::nullopt, card()), true, 0); },
       Phase::Entering, 1},
      {"exiting, revive", exiting, [](Scene& s) { s.revive(slot1(s)); }, Phase::Entering, 1},
      {"exiting, plain insert", exiting,
       [](Scene& s) { s.insert_delayed(id(1), laid({0, 0, 100, 50}, std::nullopt, card()), false, 0); },
       Phase::Present, 1},
      {"exiting, present_now", exiting, [](Scene& s) { s.present_now(slot1(s)); }, Phase::Present, 1},
      {"exiting, lane settles", exiting, [](Scene& s) { run(s, 0.06, 1.5); }, std::nullopt, kAny},
      {"present, unmount", present, [](Scene& s) { s.unmount(id(1)); }, std::nullopt, kAny},
      {"exiting, remove_now", exiting, [](Scene& s) { s.remove_now(slot1(s)); }, std::nullopt, kAny},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene s;
    row.before(s);
    // The phase paired with its serial, or none while the node is absent. Both this and the
    // counter are read after `before` has run, so the comparisons cover the operation alone.
    const auto serial_before = s.phase(id(1));
    const uint64_t lost_before = s.presence_lost;
    row.operation(s);
    const auto phase = s.phase(id(1));
    // A present node that leaves the present phase or the scene is counted: callers keep what
    // they learnt of present nodes while the count stands.
    if (serial_before && serial_before->first == Phase::Present && (!phase || phase->first != Phase::Present)) {
      // Reached by the rows that reenter, remove or unmount a present node.
      EXPECT_GT(s.presence_lost, lost_before);
    }
    // Fatal on mismatch, so that past the next line `row.after` is known to hold a value and can
    // be dereferenced.
    ASSERT_EQ(phase.has_value(), row.after.has_value());
    if (!phase) continue;
    EXPECT_EQ(phase->first, *row.after);
    if (!std::isnan(row.lane_heads_to)) {
      EXPECT_EQ(heading(s), row.lane_heads_to);
    }
    // Covers removing twice and changing the transition during an exit: an unchanged serial shows
    // that no second exit was started.
    if (serial_before && serial_before->first == Phase::Exiting && phase->first == Phase::Exiting) {
      EXPECT_EQ(phase->second, serial_before->second);  // the first exit stands
    }
  }
}

// A transition that arrives during an exit is ignored. Otherwise the look being faded out would
// change halfway.
TEST(Presence, ExitingNodeKeepsTheTransitionItLeavesWith) {
  Scene s;
  exiting(s);
  s.set_transition(id(1), Transition{});
  EXPECT_EQ(s.nodes[slot1(s)].transition, card());
}

TEST(Presence, AnimatedInsertWaitsForItsDelayAndANegativeDelayStartsAtOnce) {
  Scene s;
  s.insert_delayed(id(1), laid({}, std::nullopt, card()), true, 0.2f);
  s.insert_delayed(id(2), laid({}, std::nullopt, card()), true, -1);
  s.insert_delayed(id(3), laid({}, std::nullopt, card()), true, std::nanf(""));
  const SceneFrame f = step(s, 0.1);
  // While it waits, node 1 stays at lane 0 and is drawn in its enter look, with opacity 0 and
  // scale 0.9, rather than being left out of the frame.
  EXPECT_EQ(*lane(s, 1), 0.0f);
  EXPECT_GT(*lane(s, 2), 0.0f);
  // NaN is treated just like the negative delay: both lanes have the same value after 0.1 s.
  EXPECT_EQ(*lane(s, 3), *lane(s, 2));
  EXPECT_EQ(record_of(f, id(1))->opacity, 0.0f);
  EXPECT_FLOAT_EQ(record_of(f, id(1))->scale_x, 0.9f);
  step(s, 0.19);
  EXPECT_EQ(*lane(s, 1), 0.0f);
  step(s, 0.25);
  EXPECT_GT(*lane(s, 1), 0.0f);
}

// Moving the anchor changes nothing on screen when the effect neither scales nor fades, so the
// insert counts as one of the identity: Present at once, with no presence track made.
TEST(Presence, AnEffectThatOnlyMovesTheAnchorDoesNotAnimate) {
  Scene s;
  Transition t;
  t.enter.anchor = {0, 0};
  t.enter_spring = Spring{0.3f, 0};
  s.insert_delayed(id(1), laid({}, std::nullopt, t), true, 0);
  EXPECT_EQ(s.phase(id(1))->first, Phase::Present);
  EXPECT_FALSE(s.store.find(id(1), kPresence).has_value());
}

TEST(Presence, EffectsAreKeptWithinTheKitLimits) {
  struct Case {
    Effect enter;
    float scale, blur;
  };
  Effect shrink, deep, blurred, moving;
  shrink.scale = 0.3f;
  deep.scale = 0.3f, deep.deep = true;
  blurred.blur = 6;
  moving.blur = 6, moving.offset = {0, 8};
  // A scale of 0.3 is raised to 0.9, or only to 0.5 when the effect is marked deep. A blur of 6 is
  // cut to 4, and to 0 when the effect also has an offset.
  const Case cases[] = {{shrink, 0.9f, 0}, {deep, 0.5f, 0}, {blurred, 1, 4}, {moving, 1, 0}};
  for (const Case& c : cases) {
    Scene s;
    Transition t;
    t.enter = c.enter;
    t.enter_spring = Spring{0.3f, 0};
    s.insert_delayed(id(1), laid({0, 0, 10, 10}, std::nullopt, t), true, 0);
    const Presented p = *record_of(step(s, 0), id(1));  // lane 0: fully hidden
    EXPECT_FLOAT_EQ(p.scale_x, c.scale);
    EXPECT_FLOAT_EQ(p.blur, c.blur);
  }
}

TEST(Presence, ChildRidesItsParentsEntranceUntilHalfway) {
  for (const float parent_lane : {0.3f, 0.7f}) {
    Scene s;
    s.insert_delayed(id(1), laid({}, std::nullopt, card()), true, 0);
    // Puts the parent's lane at a chosen point without stepping frames. At 0.3 the child starts
    // Present and is carried by the parent's entrance; at 0.7 the parent is mostly visible, so the
    // child gets an entrance of its own.
    s.set<float>(id(1), kPresence, 7, parent_lane);
    s.insert_delayed(id(2), laid({}, 1, card()), true, 0);
    EXPECT_EQ(s.phase(id(2))->first, parent_lane < 0.5f ? Phase::Present : Phase::Entering) << parent_lane;
  }
  Scene s;
  exiting(s);
  s.insert_delayed(id(2), laid({}, 1, card()), true, 0);
  EXPECT_EQ(s.phase(id(2))->first, Phase::Present);  // never enters into a leaving parent
}

TEST(Presence, RemovedInTheFrameItWasInsertedNeverShowsAsExiting) {
  Scene s;
  s.insert_delayed(id(1), laid({}, std::nullopt, card()), true, 0);
  // The enter effect starts at opacity 0 and no frame was drawn, so there is nothing to fade out
  // and the node goes at once.
  s.remove(id(1));
  EXPECT_FALSE(s.contains(id(1)));
  const SceneFrame f = step(s, 0);
  EXPECT_FALSE(record_of(f, id(1)).has_value());
  // The removal is still reported, once, in the next frame.
  ASSERT_EQ(f.removed.size(), 1u);
}

TEST(Presence, RemovingBeforeAVisibleEnterBeganFadesOutFromItsCurrentLook) {
  Scene s;
  Transition t = card();
  // Half opaque at lane 0, so unlike a node that starts at opacity 0 this one can already be seen,
  // and its removal has to run an exit.
  t.enter.opacity = 0.5f;
  s.insert_delayed(id(1), laid({0, 0, 100, 50}, std::nullopt, t), true, 0);
  const Presented before = *record_of(step(s, 0), id(1));
  EXPECT_EQ(before.opacity, 0.5f);
  s.remove(id(1));
  ASSERT_TRUE(s.contains(id(1)));
  // An exit runs the lane from 1 to 0, and from lane 0 it would have no distance to cover. The
  // lane is therefore put back to 1, while `shown` takes over the drawn look, opacity 0.5 and
  // scale 0.9, as the new starting point.
  EXPECT_EQ(*lane(s, 1), 1.0f);
  EXPECT_EQ(s.nodes[slot1(s)].shown.opacity, 0.5f);
  EXPECT_FLOAT_EQ(s.nodes[slot1(s)].shown.scale, 0.9f);
  // Draws again without moving the clock, so any difference would come from the removal itself.
  s.present();
  EXPECT_EQ(s.frame_list.back().opacity, 0.5f);
  EXPECT_FLOAT_EQ(s.frame_list.back().scale_x, 0.9f);
  EXPECT_EQ(heading(s), 0.0f);
}

// Removal at one lane and revival at another leave every drawn value where it was.
TEST(Presence, RemoveAndReviveMidFlightDoNotJump) {
  // Two transitions are needed because an effect that moves has its blur dropped, so offset and
  // blur can't be checked in one. The second also grows to 1.05 on exit after entering from 0.9,
  // which puts the two scales on opposite sides of 1.
  Transition moves = card();
  moves.enter.offset = {0, 16};
  moves.enter.shift = {0.1f, 0};
  moves.exit.offset = {-8, 0};
  Transition blurs = card();
  blurs.enter.blur = 3;
  blurs.exit.blur = 2;
  blurs.exit.scale = 1.05f;
  for (const Transition& t : {moves, blurs}) {
    Scene s;
    s.insert_delayed(id(1), laid({10, 20, 100, 50}, std::nullopt, t), true, 0);
    double now = 0;
    auto same_look = [&](const char* when) {
      SCOPED_TRACE(when);
      // The last record still shows the look from before the operation, so this must run before
      // another frame is stepped. It is copied because drawing again replaces the list's contents.
      const Presented a = s.frame_list.back();
      s.present();
      const Presented b = s.frame_list.back();
      EXPECT_NEAR(a.opacity, b.opacity, 1e-5f);
      EXPECT_NEAR(a.scale_x, b.scale_x, 1e-5f);
      EXPECT_NEAR(a.blur, b.blur, 1e-4f);
      EXPECT_NEAR(a.rect.x, b.rect.x, 1.0f / 64);
      EXPECT_NEAR(a.rect.y, b.rect.y, 1.0f / 64);
    };
    while (*lane(s, 1) < 0.4f) step(s, now += 1.0 / 240.0);
    // Read before the removal, which may put the lane at another value while keeping the look.
    const float k_removed = *lane(s, 1);
    s.remove(id(1));
    same_look("remove");
    while (*lane(s, 1) > 0.25f) step(s, now += 1.0 / 240.0);
    const float k_revived = *lane(s, 1);
    s.revive(slot1(s));
    same_look("revive");
    // Makes sure both operations happened in mid-flight. With the lane at either end the looks
    // could match without proving anything.
    EXPECT_LT(k_removed, 0.999f);
    EXPECT_GT(k_revived, 0.001f);
    // And the motion carries on from there without a step.
    const Presented at = s.frame_list.back();
    // One frame of 1/240 s later, opacity may move by at most 0.05 and the position by one unit.
    const Presented next = *record_of(step(s, now + 1.0 / 240.0), id(1));
    EXPECT_NEAR(at.opacity, next.opacity, 0.05f);
    EXPECT_NEAR(at.rect.y, next.rect.y, 1.0f);
  }
}

TEST(Presence, AnExitInterruptedByReviveIsNotCollected) {
  Scene s;
  present(s);
  step(s, 0);
  s.remove(id(1));
  step(s, 0.1);
  s.revive(slot1(s));
  // Runs well past the 0.3 s springs, so an exit still pending from the removal would have taken
  // the node out by now.
  run(s, 0.11, 2.0);
  ASSERT_TRUE(s.contains(id(1)));
  EXPECT_EQ(s.phase(id(1))->first, Phase::Present);
  EXPECT_EQ(*lane(s, 1), 1.0f);
}

TEST(Presence, AnExitEndsAsSoonAsItIsNoLongerVisible) {
  Scene s;
  Transition t = card();
  // A 2 s spring has a long tail in which the node is too faint to see, which separates the end of
  // visibility from the end of the spring.
  t.exit_spring = Spring{2.0f, 0};
  s.insert_delayed(id(1), laid({}, std::nullopt, t), false, 0);
  step(s, 0);
  s.remove(id(1));
  // Looked up while the node is still in the scene; the index is needed after the node has gone.
  const uint32_t track = s.store.find(id(1), kPresence).value();
  double now = 0;
  float last_opacity = 1;
  // The 10 s bound ends the loop if the node is never collected, and the assertion after it then
  // fails.
  while (s.contains(id(1)) && now < 10) {
    now += 1.0 / 60.0;
    const SceneFrame f = step(s, now);
    // Counts only frames after which the node is still in the scene, so the frame that collects it
    // doesn't lower the result.
    if (const auto p = record_of(f, id(1)); p && s.contains(id(1))) last_opacity = p->opacity;
  }
  ASSERT_FALSE(s.contains(id(1)));
  EXPECT_GE(last_opacity, 1.0f / 255.0f);  // every frame it was drawn, it could be seen
  EXPECT_LT(now, s.store.settles_at[track]);  // the spring itself had not come to rest
}

TEST(Presence, ReducedMotionFadesOnly) {
  Scene s;
  s.set_reduced_motion(true);
  Transition t = card();
  t.enter.offset = {0, 24};
  t.enter.blur = 3;
  s.insert_delayed(id(1), laid({10, 10, 100, 50}, std::nullopt, t), true, 0);
  step(s, 0);
  const Presented p = *record_of(step(s, 0.09), id(1));
  EXPECT_GT(p.opacity, 0.0f);
  EXPECT_LT(p.opacity, 1.0f);
  // The offset is dropped altogether, so the rectangle equals the rest exactly even halfway
  // through the fade. Scale and blur stay at their neutral values in the same way.
  EXPECT_EQ(p.rect, (Rect{10, 10, 100, 50}));
  EXPECT_EQ(p.scale_x, 1.0f);
  EXPECT_EQ(p.blur, 0.0f);
  EXPECT_EQ(p.content, 1.0f);
}
