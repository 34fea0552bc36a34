// Frame pacing: retries after a miss, the hidden window's pace, timer wakes and refresh rates.
#include "vorn/src/engine/windowing/pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorn::window::pacing {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// retry takes the backoff by reference and returns the instant of the next try, or nothing, so the
// five occluded calls below share one variable that grows between them.
TEST(Pacing, RetryAfterAMiss) {
  const Instant now = Instant{} + std::chrono::seconds(100);
  // An occluded window backs off from the reset value: 250 ms, 500 ms, 1 s, 2 s, 2 s.
  Duration backoff = kBackoffStart;
  std::vector<milliseconds> waits;
  // The dereference relies on an occluded miss giving an instant; subtracting `now` leaves the
  // wait alone, cut to whole milliseconds.
  for (int i = 0; i < 5; ++i) waits.push_back(std::chrono::duration_cast<milliseconds>(*retry(Missed::Occluded, false, now, backoff) - now));
  EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(250), milliseconds(500), milliseconds(1000), milliseconds(2000),
                                              milliseconds(2000)}));
  EXPECT_EQ(backoff, kBackoffCap);

  struct Case {
    Missed kind;
    bool paced;
    std::optional<milliseconds> wait;
  };
  // The second field decides a timeout: with a running display link there is nothing to schedule,
  // without one the next try comes 16 ms later. Outdated and Refused wait 250 ms.
  const Case cases[] = {
      {Missed::Timeout, true, std::nullopt},  // the running display link ticks again
      {Missed::Timeout, false, milliseconds(16)},
      {Missed::Outdated, true, milliseconds(250)},
      {Missed::Refused, false, milliseconds(250)},
  };
  for (const Case& c : cases) {
    // 700 ms equals none of the expected waits, so a wait wrongly taken from the backoff would
    // show in the result too.
    Duration untouched = milliseconds(700);
    const auto got = retry(c.kind, c.paced, now, untouched);
    EXPECT_EQ(got.has_value(), c.wait.has_value()) << int(c.kind);
    // A mismatch was already reported by the line above; this guard keeps an empty optional from
    // being dereferenced.
    if (got && c.wait) {
      EXPECT_EQ(*got - now, *c.wait) << int(c.kind);
    }
    EXPECT_EQ(untouched, milliseconds(700)) << "only an occluded miss moves the backoff";
  }
  // A backoff below the floor still waits 250 ms.
  Duration short_backoff = milliseconds(10);
  EXPECT_EQ(*retry(Missed::Occluded, false, now, short_backoff) - now, milliseconds(250));
}

// Doubling Duration::max() must end the process with this message instead of wrapping to a
// negative wait. EXPECT_DEATH runs the call in a child process, so the test itself goes on.
TEST(PacingDeathTest, ABackoffThatCannotDoubleStops) {
  Duration huge = Duration::max();
  EXPECT_DEATH(retry(Missed::Occluded, false, Instant{}, huge), "overflow when multiplying duration by scalar");
}

TEST(Pacing, HiddenWindowsRedrawAtMostEveryQuarterSecond) {
  const Instant t = Instant{} + std::chrono::seconds(10);
  HiddenPace fresh;
  // With no earlier redraw recorded, a change may be drawn at once and leaves nothing owed, hence
  // no deadline either.
  EXPECT_TRUE(fresh.changed(t));
  EXPECT_FALSE(fresh.due);
  EXPECT_EQ(fresh.deadline(), std::nullopt);

  // The last redraw was 100 ms ago, inside the 250 ms pace, so the change is held back as due and
  // its deadline lies 150 ms after t.
  HiddenPace pace{t - milliseconds(100), false};
  EXPECT_FALSE(pace.changed(t));
  EXPECT_TRUE(pace.due);
  EXPECT_EQ(pace.deadline(), *pace.last + milliseconds(250));
  // The bound is inclusive: 249 ms is too early and leaves the debt standing, 250 ms pays it. The
  // times are built from pace.last on each line, so they hold even if a call moves it.
  EXPECT_FALSE(pace.take_due(*pace.last + milliseconds(249)));
  EXPECT_TRUE(pace.take_due(*pace.last + milliseconds(250)));
  EXPECT_FALSE(pace.due);
  EXPECT_FALSE(pace.take_due(*pace.last + milliseconds(900))) << "nothing owed any more";
  EXPECT_TRUE(pace.changed(*pace.last + milliseconds(250)));
}

// The wall wake is the origin plus the earlier of the timers and the pending wake, in seconds. The
// deadline also stays at least a frame past the clock: at 2 s a timer at 2.005 s gives a wall wake
// of 2005 ms but a deadline of 2016.667 ms.
TEST(Pacing, TimersWakeTheLoopNoSoonerThanAFrameAfterTheClock) {
  const Instant origin = Instant{} + std::chrono::seconds(50);
  struct Case {
    const char* name;
    std::optional<Instant> origin;
    double now;
    std::vector<double> timers;
    std::optional<double> pending;
    std::optional<Instant> wall, deadline;
  };
  const Case cases[] = {
      {"a timer 5 ms after the clock", origin, 2, {2.005}, std::nullopt, origin + milliseconds(2005),
       origin + milliseconds(2000) + nanoseconds(16'667'000)},
      {"a timer a second later", origin, 2, {3}, std::nullopt, origin + milliseconds(3000), origin + milliseconds(3000)},
      {"the pending wake is earlier", origin, 0, {5}, 1.0, origin + milliseconds(1000), origin + milliseconds(1000)},
      {"no wake", origin, 0, {}, std::nullopt, std::nullopt, std::nullopt},
      {"no origin", std::nullopt, 0, {1}, std::nullopt, std::nullopt, std::nullopt},
      {"a negative wake", origin, 0, {-1}, std::nullopt, std::nullopt, std::nullopt},
      {"a wake past the clock's range", origin, 0, {1e300}, std::nullopt, std::nullopt, std::nullopt},
      {"a clock time that is no instant", origin, -5, {1}, std::nullopt, origin + milliseconds(1000), origin + milliseconds(1000)},
  };
  for (const Case& c : cases) {
    const TimerClock clock{c.origin, c.now, c.timers, c.pending};
    EXPECT_EQ(wall_wake_deadline(clock), c.wall) << c.name;
    EXPECT_EQ(timer_deadline(clock), c.deadline) << c.name;
  }
}

TEST(Pacing, RefreshRates) {
  // A known refresh period wins over the 120'000 mHz mode, and the true flag doubles it: 8,333,333
  // ns becomes 16,666,666 ns, about 60 Hz instead of 120.
  EXPECT_NEAR(*display_hz(nanoseconds(8'333'333), true, 120'000), 1e9 / 16'666'666, 1e-9);
  EXPECT_NEAR(*display_hz(nanoseconds(8'333'333), false, std::nullopt), 1e9 / 8'333'333, 1e-9);
  // Without a period the mode's millihertz are used, 120'000 / 1000 = 120; a mode of zero counts
  // as unknown.
  EXPECT_EQ(display_hz(std::nullopt, false, 120'000), 120);
  EXPECT_EQ(display_hz(std::nullopt, false, 0), std::nullopt);
  EXPECT_EQ(display_hz(std::nullopt, false, std::nullopt), std::nullopt);

  // The rate is in millihertz and the period is cut to whole nanoseconds: 10^12 / 60'000 =
  // 16,666,666.67 gives 16,666,666.
  EXPECT_EQ(frame_period(60'000), nanoseconds(16'666'666));
  EXPECT_EQ(frame_period(144'000), nanoseconds(6'944'444));
  EXPECT_EQ(frame_period(0), nanoseconds(16'666'666)) << "unknown: 60 Hz";
  EXPECT_EQ(frame_period(std::nullopt), nanoseconds(16'666'666));
  EXPECT_EQ(frame_period(500), nanoseconds(16'666'666)) << "under 1 Hz is no rate";
}

}  // namespace
}  // namespace vorn::window::pacing
