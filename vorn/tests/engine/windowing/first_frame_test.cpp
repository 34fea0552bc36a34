// The first frame's wait and readiness, and the launch drawable count.
#include "vorn/src/engine/windowing/first_frame.h"

#include <gtest/gtest.h>

namespace vorn::window::win {
namespace {

using std::chrono::milliseconds;
// Well past the epoch, so tests can step back from it, as by 5 ms or 5 s below, and still hold an
// ordinary time.
const Instant t0 = Instant{} + std::chrono::seconds(1000);

TEST(FirstFrame, ARevealWaitsForAPresentedFrameOfCurrentWork) {
  struct Case {
    const char* name;
    // The first three are the state when the reveal is asked for; check_set says whether checks
    // are already running.
    bool presented, busy, shown, check_set;
    bool want_now, want_presented, want_check_started;
  };
  const Case cases[] = {
      {"already shown", false, true, true, false, true, false, false},
      {"a frame presented, nothing pending", true, false, false, false, true, true, false},
      {"a frame presented but work pending", true, true, false, false, false, false, true},
      {"no frame yet", false, false, false, false, false, false, true},
      {"no frame yet, checks running", false, false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    FirstFrame f = FirstFrame::opened(t0);
    f.presented = c.presented;
    // A check time already set, even one just past, means checks are under way, so the last row
    // expects no new start.
    if (c.check_set) f.check_at = t0 - milliseconds(5);
    const bool now = f.request_reveal(c.busy, c.shown, t0);
    EXPECT_EQ(now, c.want_now) << c.name;
    // A presented frame is used up when work is pending: the third row goes in true and comes out
    // false, so a newer frame has to be presented before the reveal.
    EXPECT_EQ(f.presented, c.want_presented) << c.name;
    // A reveal that cannot happen now is remembered, and one granted at once leaves no request
    // behind.
    EXPECT_EQ(f.reveal_requested, !c.want_now) << c.name;
    if (c.want_check_started) {
      EXPECT_EQ(f.check_at, t0) << c.name;
      EXPECT_EQ(f.give_up_at, t0 + std::chrono::seconds(2)) << c.name;
    }
  }
}

TEST(FirstFrame, MissesBackOffUnlessTheChecksPoll) {
  FirstFrame f = FirstFrame::opened(t0);
  f.presented = true;
  Duration backoff = kFirstFrameBackoff;
  std::vector<Duration> waits;
  // Every miss is reported at the same instant, so the differences are the bare delays. Doubling
  // from 16 ms, the eighth would be 2048 ms and is held to 2 s, as is the ninth.
  for (int i = 0; i < 9; ++i) waits.push_back(*f.missed(t0, backoff) - t0);
  EXPECT_FALSE(f.presented);
  EXPECT_EQ(waits.front(), milliseconds(16));
  EXPECT_EQ(waits[1], milliseconds(32));
  EXPECT_EQ(waits.back(), std::chrono::seconds(2)) << "capped";
  // Once prepare has started the checks, they do the polling, so a miss schedules no retry of its
  // own.
  f.prepare(t0);
  EXPECT_EQ(f.missed(t0, backoff), std::nullopt);
}

TEST(FirstFrame, ReadyASecondAfterOpeningOrAtOnceWhenAFrameIsSkipped) {
  FirstFrame f = FirstFrame::opened(t0);
  EXPECT_EQ(f.ready_deadline(), t0 + std::chrono::seconds(1));
  EXPECT_FALSE(f.ready_due(t0 + milliseconds(999)));
  EXPECT_TRUE(f.ready_due(t0 + std::chrono::seconds(1)));
  // A skipped frame pulls readiness forward from one second to 300 ms; the later skip at 600 ms
  // must not push it back.
  f.skipped(t0 + milliseconds(300));
  EXPECT_TRUE(f.ready_due(t0 + milliseconds(300)));
  f.skipped(t0 + milliseconds(600));
  EXPECT_EQ(f.ready_at, t0 + milliseconds(300)) << "the earlier time stays";
  // Once done, readiness is never due again and there is no deadline left to wake for.
  f.done = true;
  EXPECT_FALSE(f.ready_due(t0 + std::chrono::seconds(5)));
  EXPECT_EQ(f.ready_deadline(), std::nullopt);
}

TEST(LaunchDrawables, FullCountOnceSettledOrAfterAWholeSecond) {
  LaunchDrawables unsettled{false, 2, std::nullopt};
  // The first unsettled call starts the one-second wait at t0: 999 ms later still gives nothing,
  // 1000 ms gives the count.
  EXPECT_EQ(unsettled.settle(false, t0), std::nullopt);
  EXPECT_EQ(unsettled.settle(false, t0 + milliseconds(999)), std::nullopt);
  EXPECT_EQ(unsettled.settle(false, t0 + milliseconds(1000)), 2u);
  EXPECT_EQ(unsettled.settle(true, t0 + milliseconds(2000)), std::nullopt) << "applied once";

  LaunchDrawables settled{false, 3, std::nullopt};
  EXPECT_EQ(settled.settle(true, t0), 3u);
  // The wait already began at t0, so a reading five seconds earlier must count as zero elapsed,
  // not wrap or pass the limit.
  LaunchDrawables early_clock{false, 2, t0};
  EXPECT_EQ(early_clock.settle(false, t0 - std::chrono::seconds(5)), std::nullopt) << "a clock going back counts as no time";
  // The leading true marks the count as already applied, so even a settled call returns nothing.
  LaunchDrawables none{true, 2, std::nullopt};
  EXPECT_EQ(none.settle(true, t0), std::nullopt);
}

}  // namespace
}  // namespace vorn::window::win
