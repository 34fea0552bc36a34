// The last settled frame: when a timer-only frame would equal it, and when a frame settles.
#include "vorn/src/engine/windowing/presented.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vorn::window::presented {
namespace {

using std::chrono::milliseconds;
// Stands for the display tick; the tests set timer wakes to this instant or 5 ms to either side of
// it.
const Instant t0 = Instant{} + std::chrono::seconds(100);
const std::vector<uint8_t> kPaint{1, 2, 3, 4};

// A frame with nothing going on. Fields not set here keep their defaults, which must mean at rest,
// no input and no timer, or recorded() could not settle it.
FrameFacts facts() {
  FrameFacts f;
  f.width = 640;
  f.height = 400;
  f.format = 23;
  f.scale = 2;
  f.clear = {0.1f, 0.2f, 0.3f, 1};
  f.instances = kPaint;
  return f;
}

// Settles facts() unforced, with no tick, on screen and without a custom draw, which leaves a
// record that facts() matches exactly.
Presented recorded() {
  Presented p;
  EXPECT_TRUE(p.settle(facts(), false, std::nullopt, true, false));
  return p;
}

TEST(Presented, AFrameIsUnchangedUnlessAnyConditionHolds) {
  EXPECT_TRUE(recorded().unchanged(facts(), false, t0));
  // One list differs in its last byte, the other only by an added zero, so a comparison that stops
  // early or looks just at the shared length would be caught.
  const std::vector<uint8_t> other_paint{1, 2, 3, 5}, longer_paint{1, 2, 3, 4, 0};
  // `change` gets references to everything that goes into unchanged(), so a case can alter one
  // condition and leave the rest matching.
  struct Case {
    const char* name;
    std::function<void(FrameFacts&, Presented&, bool&, std::optional<Instant>&)> change;
  };
  // The not-a-number cases put NAN in both the frame and the record: NAN equals nothing, itself
  // included, so such a frame must count as changed. The timer case sets the wake equal to the
  // tick, which already counts as due.
  const Case cases[] = {
      {"forced", [](auto&, auto&, bool& forced, auto&) { forced = true; }},
      {"queued input", [](FrameFacts& f, auto&, auto&, auto&) { f.input_queued = true; }},
      {"a live source asks", [](FrameFacts& f, auto&, auto&, auto&) { f.live_frame_asked = true; }},
      {"a window-frame request", [](FrameFacts& f, auto&, auto&, auto&) { f.frame_request = true; }},
      {"a timer due before the tick", [](FrameFacts& f, auto&, auto&, auto& tick) { f.wall_wake = *tick; }},
      {"a custom draw", [](auto&, Presented& p, auto&, auto&) { p.custom = true; }},
      {"width", [](FrameFacts& f, auto&, auto&, auto&) { f.width = 641; }},
      {"height", [](FrameFacts& f, auto&, auto&, auto&) { f.height = 1; }},
      {"format", [](FrameFacts& f, auto&, auto&, auto&) { f.format = 24; }},
      {"blending", [](FrameFacts& f, auto&, auto&, auto&) { f.blends_srgb = true; }},
      {"scale", [](FrameFacts& f, auto&, auto&, auto&) { f.scale = 1; }},
      {"scale not a number", [](FrameFacts& f, Presented& p, auto&, auto&) { f.scale = p.scale = NAN; }},
      {"clear colour", [](FrameFacts& f, auto&, auto&, auto&) { f.clear[3] = 0.5f; }},
      {"clear colour not a number", [](FrameFacts& f, Presented& p, auto&, auto&) { f.clear[0] = p.clear[0] = NAN; }},
      {"translucency", [](FrameFacts& f, auto&, auto&, auto&) { f.translucent = true; }},
      {"pending work", [](FrameFacts& f, auto&, auto&, auto&) { f.pending_work = true; }},
      {"a paint byte", [&](FrameFacts& f, auto&, auto&, auto&) { f.instances = other_paint; }},
      {"the paint length", [&](FrameFacts& f, auto&, auto&, auto&) { f.instances = longer_paint; }},
      {"nothing recorded", [](auto&, Presented& p, auto&, auto&) { p.instances.reset(); }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so one case's change cannot make the next one pass.
    FrameFacts f = facts();
    Presented p = recorded();
    bool forced = false;
    std::optional<Instant> tick = t0;
    c.change(f, p, forced, tick);
    EXPECT_FALSE(p.unchanged(f, forced, tick)) << c.name;
  }
  // A timer due after the tick, or no tick known, changes nothing.
  FrameFacts later = facts();
  // The first wake falls 5 ms after the tick and so belongs to a later frame; the second is 5 ms
  // before t0, but without a tick there is nothing to compare it with.
  later.wall_wake = t0 + milliseconds(5);
  EXPECT_TRUE(recorded().unchanged(later, false, t0));
  later.wall_wake = t0 - milliseconds(5);
  EXPECT_TRUE(recorded().unchanged(later, false, std::nullopt));
}

// settle() returns whether the frame settled, while `instances` tells whether a record was kept.
// Refused cases start from recorded(), so an empty `instances` proves that the old record was
// dropped, not merely that none was made.
TEST(Presented, SettlingRecordsOrForgets) {
  FrameFacts busy = facts();
  busy.at_rest = false;
  Presented p = recorded();
  EXPECT_FALSE(p.settle(busy, false, t0, true, false));
  EXPECT_FALSE(p.instances);

  p = recorded();
  EXPECT_FALSE(p.settle(facts(), true, t0, true, false)) << "forced";
  EXPECT_FALSE(p.instances);

  FrameFacts timer = facts();
  // A wake equal to the tick is due, so the frame cannot settle while the timer still has to run.
  timer.wall_wake = t0;
  p = recorded();
  EXPECT_FALSE(p.settle(timer, false, t0, true, false)) << "a timer before the tick keeps pacing";
  EXPECT_FALSE(p.instances);

  p = recorded();
  // The two results part here: the frame settles, yet the record goes, so a later frame has
  // nothing to be compared with.
  EXPECT_TRUE(p.settle(facts(), false, t0, false, false)) << "settled, but off screen nothing is kept";
  EXPECT_FALSE(p.instances);

  EXPECT_TRUE(p.settle(facts(), false, t0, true, true));
  // The optional holds an empty list, which differs from holding nothing: a record exists, but
  // `custom` keeps unchanged() from matching it.
  EXPECT_EQ(p.instances, std::vector<uint8_t>{}) << "a custom draw keeps no paint list";
  EXPECT_TRUE(p.custom);
}

}  // namespace
}  // namespace vorn::window::presented
