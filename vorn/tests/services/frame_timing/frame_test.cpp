// Frame timing: the clock's steps, frame reports, the surface meter's rates and spin warning,
// present times in the trace and their statistics, and the GPU events.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/services/frame_timing/gpu_events.h"
#include "vorn/src/services/frame_timing/present_time.h"
#include "vorn/src/services/frame_timing/surface_stats.h"

namespace vorn::frame {
namespace {

using namespace std::chrono_literals;
// Far enough from the zero instant that the cases stepping back by a few seconds stay after it.
// Times in these tests are built from it, so the results don't depend on the real clock.
const Instant T0 = Instant{} + 1000s;

// A step returns two parts that together make up the time to advance, with the last part at most
// 1/120 s in these cases. The 2 s stall is capped at 0.25 s and splits into 0.2417 and 0.0083; the
// 5 ms gap fits wholly in the last part.
TEST(FrameClock, Steps) {
  const struct {
    std::chrono::nanoseconds gap;
    bool continuing;
    double main, last;
  } cases[] = {
      {10s, false, 0, 1.0 / 120},              // after a rest: one short step, the gap not replayed
      {2s, true, 0.25 - 1.0 / 120, 1.0 / 120},  // a stall: capped at 0.25 s
      {5ms, true, 0, 0.005},
      {-3s, true, 0, 0},  // an earlier instant: nothing elapsed
  };
  for (const auto& c : cases) {
    clock::FrameClock clock(T0);
    const auto [main, last] = clock.step(T0 + c.gap, c.continuing);
    EXPECT_NEAR(main, c.main, 1e-9) << c.gap.count();
    EXPECT_NEAR(last, c.last, 1e-9) << c.gap.count();
    // The clock moves to the new instant even when the time handed out was cut short, so the lost
    // time is not paid back later. An earlier instant leaves it where it was.
    EXPECT_EQ(clock.last(), std::max(T0, T0 + c.gap));
  }
  clock::FrameClock clock(T0);
  // Holding moves the clock forward without a step, and never back.
  clock.hold(T0 - 1s);
  EXPECT_EQ(clock.last(), T0);
  clock.hold(T0 + 1s);
  EXPECT_EQ(clock.last(), T0 + 1s);
}

TEST(FrameReports, SequenceTimingsAndOff) {
  std::vector<encoded::FrameReport> got;
  int clock_reads = 0;
  auto now = [&] {
    ++clock_reads;
    return T0 + 1s;
  };
  // With an empty callback, reporting is off, and the time source must not even be read.
  encoded::FrameReports off({}, nullptr, now);
  off.unchanged(T0);
  off.skipped();
  EXPECT_EQ(clock_reads, 0);

  encoded::FrameReports reports([&](const encoded::FrameReport& r) { got.push_back(r); },
                                std::make_shared<const std::string>("main"), now);
  reports.refresh_rate = 120;
  // The encode time is what remains of the 10 ms since `T0` once the 4 ms build is taken off: 6
  // ms. In the next call 10 - 25 is negative and is reported as 0.
  reports.drawn(T0 + 10ms, T0 + 16ms, T0, 4);
  reports.drawn(T0 + 10ms, std::nullopt, T0, 25);  // build longer than the whole frame
  reports.drawn(std::nullopt, std::nullopt, T0, 1);  // submitted while reports were off
  reports.unchanged(T0 + 8ms);
  reports.skipped();
  // Five calls give four reports. The `drawn` without a submit time is dropped and uses up no
  // sequence number, so the skipped frame is number 3.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].sequence, 0u);
  EXPECT_NEAR(*got[0].encode_ms, 6, 1e-9);
  EXPECT_EQ(*got[1].encode_ms, 0);
  EXPECT_EQ(got[2].kind, encoded::ReportKind::Unchanged);
  // The report's time comes from the injected `now`, not from the instant passed to `unchanged`.
  EXPECT_EQ(got[2].at, T0 + 1s);
  EXPECT_FALSE(got[2].started);
  EXPECT_EQ(got[3].kind, encoded::ReportKind::Skipped);
  EXPECT_EQ(got[3].sequence, 3u);
  EXPECT_EQ(*got[3].label, "main");
  EXPECT_EQ(*got[3].refresh_rate, 120);
}

// ---- surface meter ----------------------------------------------------------------------------------

using namespace surface_stats;

TEST(SurfaceMeter, RatesOnceASecond) {
  Instant now = T0;
  auto stats = std::make_shared<SurfaceStats>();
  // The meter reads `now` by reference, so assigning to the variable moves its clock.
  SurfaceMeter meter("main", stats, [&] { return now; });
  for (int i = 0; i < 30; ++i) {
    now = T0 + 30ms * i;
    meter.presented();
  }
  // The 30 presents span 0 to 870 ms, less than a second, so the totals have moved but no rate has
  // been worked out.
  EXPECT_FALSE(read(*stats, now).updated_at);
  EXPECT_EQ(read(*stats, now).totals[PRESENTS], 30u);
  now = T0 + 1200ms;
  meter.presented();
  const auto s = read(*stats, now);
  EXPECT_EQ(s.rates[PRESENTS], 26u);  // 31 / 1.2 = 25.8
  // A rate that has not been refreshed for 2.5 s reads as zero, so a surface at rest does not show
  // its old speed. The totals stay.
  EXPECT_EQ(read(*stats, now + 2500ms).rates[PRESENTS], 0u);
  EXPECT_EQ(read(*stats, now + 2500ms).totals[PRESENTS], 31u);
}

TEST(SurfaceMeter, UnpacedRedrawsAndTheSpinWarning) {
  Instant now = T0;
  auto stats = std::make_shared<SurfaceStats>();
  SurfaceMeter meter("main", stats, [&] { return now; });
  meter.set_pacing(Pacing::DisplayLinkFailed, -6660);
  // The turn covers one redraw. The first call uses that up, and the second is counted as unpaced.
  meter.turn(false, true);
  meter.redraw(false);  // announced by the turn
  meter.redraw(false);  // not announced
  EXPECT_EQ(meter.counts()[UNPACED], 1u);
  // 500 unpaced redraws a second: the warning comes once, after the second hot second.
  testing::internal::CaptureStderr();
  // Steps of 2 ms make 500 redraws a second, and 1500 of them last 3 s, long enough for a second
  // warning if the meter repeated itself.
  for (int i = 1; i <= 1500; ++i) {
    now = T0 + 2ms * i;
    meter.redraw(false);
  }
  const std::string warnings = testing::internal::GetCapturedStderr();
  // `rfind` with position 0 tests for a prefix; the rest of the line is left open here.
  EXPECT_EQ(warnings.rfind("vorn: surface has spun for 2 s, a bug in Vorn: main: 500 redraws/s (500 unpaced)", 0), 0u)
      << warnings;
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1);
  EXPECT_NE(warnings.find("pacing: display link failed (-6660)"), std::string::npos);
}

TEST(SurfaceMeter, PacingTexts) {
  EXPECT_EQ(pacing_text(Pacing::Idle, 0), "idle");
  EXPECT_EQ(pacing_text(Pacing::DisplayLink, 0), "display link");
  EXPECT_EQ(pacing_text(Pacing::Unpaced, 0), "unpaced");
  EXPECT_EQ(pacing_text(Pacing::Vsync, 0), "vsync");
  EXPECT_EQ(pacing_text(Pacing::DisplayLinkFailed, -6660), "display link failed (-6660)");
}

// ---- present times ----------------------------------------------------------------------------------

using namespace present_time;

// The lines a run writes, read back from a temporary file.
std::vector<std::string> lines_of(std::FILE* f) {
  // Reading runs to the end of the file, which is what allows a later write on the same stream and
  // makes it append. A line has to fit in the 512-byte buffer to come back as one entry.
  std::rewind(f);
  std::vector<std::string> out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    out.push_back(s);
  }
  return out;
}

TEST(Presents, LinesWaitForTheirPresentTimes) {
  Log log;
  Presents presents(T0, log);
  std::FILE* f = std::tmpfile();
  const auto a = log.acquire(), b = log.acquire(), c = log.acquire();
  // The text is pushed without its closing brace, so that the present time can be added before the
  // line is closed.
  presents.push("{\"f\":1", a, false, f);
  presents.push("{\"f\":2", b, true, f);
  presents.push("{\"f\":0", std::nullopt, true, f);  // no drawable: waits behind the others
  EXPECT_TRUE(lines_of(f).empty());
  // 166'667 µs is 166.667 ms. The second present follows at 333.334 ms, so its line also carries
  // the difference, 166.667.
  log.presented(a, T0 + std::chrono::microseconds(16'6667));
  log.presented(b, T0 + std::chrono::microseconds(33'3334));
  presents.push("{\"f\":3", c, true, f);
  // A drawable that never got a present time releases its line with a null, and no interval is
  // given although the line was pushed with `true`.
  log.presented(c, std::nullopt);
  presents.push("{\"f\":4", std::nullopt, false, f);
  EXPECT_EQ(lines_of(f), (std::vector<std::string>{
                             "{\"f\":1,\"present_ms\":166.667}",
                             "{\"f\":2,\"present_ms\":333.334,\"present_dt_ms\":166.667}",
                             "{\"f\":0}",
                             "{\"f\":3,\"present_ms\":null}",
                             "{\"f\":4}",
                         }));
  // `c` was acquired last but has no time, so `b` stays the highest presented.
  EXPECT_EQ(log.max_presented(), b);
  std::fclose(f);
}

TEST(Presents, ALineWaitsAtMost32Frames) {
  Log log;
  Presents presents(T0, log);
  std::FILE* f = std::tmpfile();
  // No present time ever arrives. After 40 pushes the newest 32 lines still wait and the oldest 8
  // have been written, without a `present_ms` field.
  for (int i = 0; i < 40; ++i) presents.push("{\"f\":" + std::to_string(i), log.acquire(), true, f);
  const auto lines = lines_of(f);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "{\"f\":0}");
  std::fclose(f);
}

TEST(Presents, AWriteErrorFailsTheRun) {
  Log log;
  Presents presents(T0, log);
  // On Linux, writes to this device fail with ENOSPC.
  std::FILE* f = std::fopen("/dev/full", "w");
  ASSERT_TRUE(f);
  // Without buffering the failure shows at the write itself; otherwise it could stay hidden until
  // the file is flushed or closed.
  std::setvbuf(f, nullptr, _IONBF, 0);
  testing::internal::CaptureStderr();
  presents.push("{\"f\":1", std::nullopt, false, f);
  presents.push("{\"f\":2", std::nullopt, false, f);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(presents.error());
  EXPECT_EQ(*presents.error(), std::strerror(ENOSPC));
  EXPECT_EQ(err, "") << "the trace that owns the file reports it";
  std::fclose(f);
}

// The percentiles are values from the samples, not interpolated: for 1, 2, 3 the p95 is 3, where
// interpolation would give 2.9. An empty list has no spread.
TEST(PresentStatistics, SpreadSummaryAndMsSince) {
  const std::vector<double> three = {3, 1, 2};
  const auto s = Spread::of(three);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->p50, 2);
  EXPECT_EQ(s->p95, 3);
  EXPECT_EQ(s->max, 3);
  EXPECT_EQ(display(s), "p50 2.00 p95 3.00 max 3.00 ms");
  EXPECT_FALSE(Spread::of({}));
  EXPECT_EQ(display(std::optional<Spread>{}), "none");
  Summary sum;
  sum.interval = s;
  sum.refresh_rate = 120;
  sum.frames = 10, sum.presented = 9, sum.skipped = 1, sum.bunched = 2, sum.missed = 3;
  // The missed limit follows the refresh rate: one and a half frames at 120 Hz is 1.5 * 8.33 =
  // 12.50 ms. No lag was set, so it prints as "none".
  EXPECT_EQ(display(sum), "present: 10 frames, 9 presented, 1 skipped at 120 Hz; interval p50 2.00 p95 3.00 max "
                          "3.00 ms; 2 bunched (<2 ms), 3 missed (>12.50 ms); lag none");
  // Rounded to a thousandth of a millisecond: 16.666666 becomes 16.667. A later start gives a
  // negative result, not zero.
  EXPECT_EQ(ms_since(T0, T0 + std::chrono::nanoseconds(16'666'666)), 16.667);
  EXPECT_EQ(ms_since(T0 + 1ms, T0), -1);
}

TEST(GpuEvents, TheHookHearsTheFirstPresentAfterEachStart) {
  std::vector<frame_timing::gpu_events::Event> heard;
  ASSERT_TRUE(frame_timing::gpu_events::set_hook([&](frame_timing::gpu_events::Event e) { heard.push_back(e); }));
  // A second hook is refused while the first is in place, so the events below still reach `heard`.
  EXPECT_FALSE(frame_timing::gpu_events::set_hook([](frame_timing::gpu_events::Event) {}));
  using frame_timing::gpu_events::Event;
  // This present comes before any start and is not heard. Of the two presents after the first
  // start, the hook hears one.
  frame_timing::gpu_events::presented();
  frame_timing::gpu_events::starting();
  frame_timing::gpu_events::presented();
  frame_timing::gpu_events::presented();
  frame_timing::gpu_events::starting();
  frame_timing::gpu_events::presented();
  EXPECT_EQ(heard, (std::vector<Event>{Event::Starting, Event::Presented, Event::Starting, Event::Presented}));
}

}  // namespace
}  // namespace vorn::frame
