// Display-link pacing over the vertical-blank stand-in, with ticks delivered by hand.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "vorn/src/services/frame_timing/display_link.h"

namespace vorn::frame_timing::display_link {
namespace {

using namespace std::chrono_literals;
using frame::surface_stats::Pacing;

struct ManualTicks : ::testing::Test {
  void SetUp() override {
    vblank::set_tick_thread(false);
    vblank::inject({});
    vblank::set_low_power_mode(false);
    reset_failures();
  }
  void TearDown() override { vblank::set_tick_thread(true); }
  int wakes = 0;
  std::unique_ptr<DisplayLink> make(std::optional<std::uint32_t> display = 2) {
    return DisplayLink::create(display, [this] { ++wakes; });
  }
  static vblank::TimeStamp at(std::int64_t from_now_ns, std::int64_t period_ns = 16'666'666) {
    return {1'000'000'000, period_ns, vblank::HostTime(std::int64_t(vblank::current_host_time()) + from_now_ns),
            vblank::HOST_TIME_VALID};
  }
  static void deliver(DisplayLink& link, const vblank::TimeStamp& stamp) {
    tick(stamp, const_cast<Callback*>(&link.callback()));
  }
};

TEST_F(ManualTicks, OneWakePerConsumedTickAndTheLaterTimeWins) {
  auto link = make();
  ASSERT_TRUE(link);
  ASSERT_TRUE(link->start());
  // Measured from when the stamps were made, so time the run itself loses (a loaded machine, a
  // sanitizer) does not count: the target is the later stamp's time, 5 ms on, not the first's 3.
  const auto made = std::chrono::steady_clock::now();
  const auto first = at(3'000'000), second = at(5'000'000);
  deliver(*link, first);
  deliver(*link, second);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(link->callback().pending.load(), second.host_time);
  const auto frame = link->next_frame();
  ASSERT_TRUE(std::holds_alternative<Ready>(frame));
  const auto ahead = std::get<Ready>(frame).target - made;
  EXPECT_GT(ahead, 4ms);
  EXPECT_LT(ahead, 15ms);
  deliver(*link, at(20'000'000));
  EXPECT_EQ(wakes, 2);
}

TEST_F(ManualTicks, TargetsMustLieAheadAndBeSpaced) {
  auto link = make();
  link->start();
  link->last_target = std::chrono::steady_clock::now() - 16ms;
  deliver(*link, at(5'000'000));
  EXPECT_TRUE(std::holds_alternative<Ready>(link->next_frame()));
  // A blank in the past is never a target: with the last target ahead, wait.
  deliver(*link, at(-2'000'000));
  EXPECT_TRUE(std::holds_alternative<Wait>(link->next_frame()));
  // Nothing pending, the last target behind and no recent present: draw now, untimed.
  link->last_target = std::chrono::steady_clock::now() - 50ms;
  EXPECT_TRUE(std::holds_alternative<NoTarget>(link->next_frame()));
  // A present half a frame ago holds the next target back.
  link->last_target = std::chrono::steady_clock::now() - 50ms;
  link->last_present = std::chrono::steady_clock::now();
  deliver(*link, at(5'000'000));
  EXPECT_TRUE(std::holds_alternative<Wait>(link->next_frame()));
}

TEST_F(ManualTicks, LowPowerCapsTheBuiltInDisplayAt60Hz) {
  vblank::set_builtin_display(1);
  vblank::set_low_power_mode(true);
  auto builtin = make(1), external = make(2);
  builtin->start();
  external->start();
  deliver(*builtin, at(1'000'000, 8'333'333));
  deliver(*external, at(1'000'000, 8'333'333));
  EXPECT_NEAR(builtin->refresh_hz(), 1e9 / 16'666'666, 1e-9);
  EXPECT_NEAR(external->refresh_hz(), 120, 0.01);
  const auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(builtin->tick_after(t) - t, std::chrono::nanoseconds(16'666'666));
}

TEST_F(ManualTicks, FailuresArePrintedOnceAndRetriesSpaced) {
  vblank::inject({-6660, 0, 0});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(make());
  EXPECT_EQ(pacing(nullptr, true), (std::pair{Pacing::DisplayLinkFailed, std::int32_t(-6660)}));
  const auto created = vblank::created();
  EXPECT_FALSE(DisplayLink::retry(2, [] {}));  // within a second of the failure: not asked
  EXPECT_EQ(vblank::created(), created);
  auto link = make();  // a creation succeeds again
  ASSERT_TRUE(link);
  EXPECT_EQ(pacing(link.get(), true), (std::pair{Pacing::Unpaced, std::int32_t(0)}));
  EXPECT_EQ(pacing(link.get(), false).first, Pacing::Idle);

  // A start that fails frame after frame is reported once, until one succeeds.
  for (int i = 0; i < 3; ++i) {
    vblank::inject({0, 0, -1});
    EXPECT_TRUE(std::holds_alternative<NoTarget>(link->next_frame()));
  }
  EXPECT_TRUE(link->start());
  EXPECT_EQ(pacing(link.get(), false).first, Pacing::DisplayLink);
  link->stop();
  vblank::inject({0, 0, -2});
  EXPECT_FALSE(link->start());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "display link creation failed: -6660\n"
            "display link created once a display woke\n"
            "display link start failed: -1\n"
            "display link start failed: -2\n");
}

TEST_F(ManualTicks, DefersTheFirstStartAfterIdle) {
  auto link = make();
  const auto t = std::chrono::steady_clock::now();
  EXPECT_TRUE(link->defers_start(t));
  link->last_present = t - 5ms;
  EXPECT_FALSE(link->defers_start(t));
  link->last_present = t - 30ms;
  EXPECT_TRUE(link->defers_start(t));
  link->start();
  EXPECT_FALSE(link->defers_start(t));
}

TEST(DisplayLinkThread, TicksWakeTheLoop) {
  reset_failures();
  std::atomic<int> wakes{0};
  auto link = DisplayLink::create(2, [&] { ++wakes; });
  ASSERT_TRUE(link && link->start());
  for (int i = 0; i < 100 && wakes.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(wakes.load(), 1);
  EXPECT_NE(link->callback().pending.load(), 0u);
  link->stop();
  EXPECT_EQ(link->callback().pending.load(), 0u);
}

// The stand-in's own tick thread keeps the rate the window server reported for the link's display.
TEST(VBlankThread, ALinkTicksAtItsDisplaysRate) {
  struct Seen {
    std::mutex mutex;
    std::condition_variable told;
    std::optional<std::int64_t> period;
  } seen;
  vblank::set_display_period(41, 8'333'333);
  vblank::Link* link = nullptr;
  ASSERT_EQ(vblank::create_with_active_displays(&link), 0);
  vblank::set_output_callback(
      link,
      [](const vblank::TimeStamp& stamp, void* context) {
        auto& s = *static_cast<Seen*>(context);
        {
          std::lock_guard lock(s.mutex);
          s.period = stamp.video_refresh_period;
        }
        s.told.notify_all();
        return 0;
      },
      &seen);
  vblank::set_current_display(link, 41);
  ASSERT_EQ(vblank::start(link), 0);
  {
    std::unique_lock lock(seen.mutex);
    seen.told.wait_for(lock, 2s, [&] { return seen.period.has_value(); });
  }
  vblank::release(link);
  EXPECT_EQ(seen.period, 8'333'333);
  EXPECT_EQ(vblank::display_period(42), vblank::DEFAULT_PERIOD_NS) << "a display no server told of";
  vblank::set_display_period(41, 0);
  EXPECT_EQ(vblank::display_period(41), vblank::DEFAULT_PERIOD_NS);
}

}  // namespace
}  // namespace vorn::frame_timing::display_link
