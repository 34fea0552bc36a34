/*
 * Runs video and audio elements on a fake platform against clock values the tests supply, then
 * checks the media time, frame index, errors and notifications that result. A pull on the surface
 * brings the attached element up to the given clock value, decodes when the frame index has
 * changed, and reports whether another frame is wanted. The first pull after a start or a control
 * change only anchors the clock, so expected times come from the differences between later pulls.
 * Control state is read or altered directly only under the element's mutex.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "vorn/src/core/live_values/live.h"
#include "vorn/src/media/video/video.h"
#include "vorn/tests/media/video/fake_platform.h"

namespace vorn::video {
namespace {

using testing::FakeScope;

// The source must be registered under "clip" before the element that names it is made, hence the
// constructor's order. Members are destroyed in reverse, so the fake platform outlives the surface
// and the element.
struct Clip {
  FakeScope platform;
  native_surface::NativeSurface surface = native_surface::NativeSurface::make();
  std::shared_ptr<Shared> element;

  explicit Clip(Meta meta, Shared::Start start = {.playing = true}, bool audio = false) {
    platform.fake->sources["clip"] = meta;
    element = Shared::make({MediaSource::Kind::Path, "clip"}, {}, audio, start);
    surface.attach_video(element);
  }
  // The second value of the pair tells whether the element asks for another frame. The result is
  // dereferenced unchecked, so a video must be attached.
  std::pair<uint64_t, bool> at(double now) { return *surface.pull_video(now, nullptr); }
  double time() { return element->snapshot().time; }
  // With nothing decoded yet this gives the largest 64-bit value, which no expected index in these
  // tests equals.
  uint64_t decoded() {
    std::lock_guard lock(element->control_mutex);
    return element->control.decoded.value_or(~0ull);
  }
};

// The index is media time over frame length, held to the last frame: 1.0 / 0.1 gives ten frames,
// so a pull at 5 shows index 9. Time 0.3 - 1e-8 falls just short of 3 in the division yet must
// count as 3, so a plain floor would fail. Looping takes 2.25 to 0.25 and index 2.
TEST(VideoClock, FrameIndexAndDecodeTimeAtVirtualTime) {
  struct Case {
    const char* what;
    double duration, frame;
    Shared::Start start;
    // Clock values in pull order; the first is the anchor. At rate 2, pulls at 1 and 2 play one
    // second of clock as 2.0 of media, index 4. In the last case the clock falls from 6 to 1 with
    // media time at 1.0, which is kept, and the half second after it gives 1.5.
    std::vector<double> pulls;
    double time;
    uint64_t index;
    bool ended;
  } cases[] = {
      {"the last frame is n - 1", 1.0, 0.1, {.playing = true}, {0, 5}, 1.0, 9, true},
      {"a millionth before a boundary is the next frame", 1.0, 0.1, {.time = 0.3 - 1e-8}, {0}, 0.3 - 1e-8, 3, false},
      {"looping wraps by the remainder", 1.0, 0.1, {.looping = true, .playing = true}, {0, 2.25}, 0.25, 2, false},
      {"duration 0 never loops and ends at once", 0.0, 0.1, {.looping = true, .playing = true}, {0}, 0.0, 0, true},
      {"rate scales media time", 10.0, 0.5, {.rate = 2, .playing = true}, {1, 2}, 2.0, 4, false},
      {"an earlier clock re-anchors at the time shown", 10.0, 0.5, {.playing = true}, {5, 6, 1, 1.5}, 1.5, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clip clip({c.duration, c.frame, Size{2, 2}}, c.start);
    for (double now : c.pulls) clip.at(now);
    EXPECT_NEAR(clip.time(), c.time, 1e-12);
    EXPECT_EQ(clip.decoded(), c.index);
    EXPECT_EQ(clip.element->snapshot().state == Snapshot::State::Ended, c.ended);
  }
}

// Four pulls make three decodes, since 0 and 0.05 both fall in frame 0. The time asked for is
// (index + 0.5) x 0.1, so index 9, where the pull at 5 ends up, is decoded at 0.95.
TEST(VideoClock, DecodesOnlyWhenTheIndexChangesAtTheFramesMiddle) {
  Clip clip({1.0, 0.1, Size{2, 2}});
  clip.at(0);
  clip.at(0.05);
  clip.at(0.1);
  clip.at(5);
  const auto& d = clip.platform.fake->decodes;
  ASSERT_EQ(d.size(), 3u);
  EXPECT_DOUBLE_EQ(d[0], 0.05);
  EXPECT_DOUBLE_EQ(d[1], 0.15);
  EXPECT_DOUBLE_EQ(d[2], 0.95);
  const auto latest = clip.surface.latest_mirrored();
  EXPECT_EQ(latest->first->sequence, 3u) << "the frame count is the sequence";
  EXPECT_FALSE(clip.at(6).second) << "ended: no more frames asked for";
}

// Clock time between a change and the next pull is not played. After the rate change the pull at
// 13 anchors at media time 3, and the second up to 14 adds 2, giving 5. The rate stays 2 through
// the seek, so one second after 50 gives 52.
TEST(VideoControls, ChangesRestartTheClockFromTheTimeShown) {
  Clip clip({100.0, 0.1, Size{2, 2}});
  clip.at(0);
  clip.at(2);  // media 2
  clip.element->pause();
  clip.at(10);
  EXPECT_DOUBLE_EQ(clip.time(), 2);
  clip.element->play();
  clip.at(11);
  clip.at(12);
  EXPECT_DOUBLE_EQ(clip.time(), 3) << "the resume does not skip the paused ten seconds";
  clip.element->set_rate(2);
  clip.at(13);
  clip.at(14);
  EXPECT_DOUBLE_EQ(clip.time(), 5) << "the new rate does not rescale the time already played";
  clip.element->seek(50);
  clip.at(20);
  clip.at(21);
  EXPECT_DOUBLE_EQ(clip.time(), 52) << "a seek while playing plays on from the seek without a jump";
  clip.element->seek(-4);
  clip.element->pause();
  clip.at(22);
  EXPECT_DOUBLE_EQ(clip.time(), 0) << "seeks below 0 clamp to 0";
}

// The source is never registered, so opening it fails with the fake's message, and the later call
// to fail must not replace that.
TEST(VideoFailure, TheFirstErrorStaysAndTheGreyFrameIsPushedOnce) {
  FakeScope platform;
  const auto surface = native_surface::NativeSurface::make();
  auto element = Shared::make({MediaSource::Kind::Path, "missing"}, {}, false, {.playing = true});
  surface.attach_video(element);
  const auto first = *surface.pull_video(0.0, nullptr);
  EXPECT_FALSE(first.second);
  {
    // The lock covers just this block and is released before the next pull.
    std::lock_guard lock(element->control_mutex);
    Control::fail(element->control, "second failure");
  }
  surface.pull_video(1.0, nullptr);
  const Snapshot s = element->snapshot();
  EXPECT_EQ(s.state, Snapshot::State::Failed);
  EXPECT_EQ(s.error, "no such media");
  const auto grey = surface.latest_mirrored()->first;
  // The placeholder carries the largest sequence number, which tells it apart from the frame
  // pushed below with sequence 5. A second placeholder push would bring this number back.
  EXPECT_EQ(grey->sequence, ~0ull);
  EXPECT_EQ(grey->width, 32u);
  EXPECT_EQ(grey->height, 18u);
  const auto& px = std::get<native_surface::ByteFrame>(grey->pixels).plane0;
  EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)), (std::vector<uint8_t>{0x46, 0x46, 0x46, 0xFF}));
  ASSERT_TRUE(surface.push_bytes(native_surface::ByteFrame{std::vector<uint8_t>(4, 1), {}, 1, 1}, 5));
  surface.pull_video(2.0, nullptr);
  EXPECT_EQ(surface.latest_mirrored()->first->sequence, 5u) << "the placeholder comes once";
  // Looking up the missing name must not have inserted an entry for it.
  EXPECT_EQ(platform.fake->sources.size(), 0u);
}

// The source opens normally here, so the error can come only from the decode that the first pull
// asks for.
TEST(VideoFailure, ADecodeFailureIsTheElementsError) {
  Clip clip({1.0, 0.1, Size{2, 2}});
  clip.platform.fake->decode_error = "can't decode";
  EXPECT_FALSE(clip.at(0).second);
  EXPECT_EQ(clip.element->snapshot().error, "can't decode");
}

// The first headless frame anchors the clock at 1.0 and the second adds two seconds, without any
// pull of the surface. This needs playback to be off in the process.
TEST(VideoHeadless, AudioFollowsTheFrameClockUntilPlaybackIsEnabled) {
  Clip clip({10.0, 1.0 / 30, std::nullopt}, {.playing = true}, true);
  headless_reset();
  EXPECT_EQ(headless_clock(), 0.0);
  headless_frame(1.0);
  headless_frame(3.0);
  EXPECT_DOUBLE_EQ(clip.time(), 2.0) << "never drawn, still advanced";
  EXPECT_FALSE(clip.at(4.0).second) << "audio never asks for frames";
  EXPECT_TRUE(clip.platform.fake->decodes.empty());
}

// A generation counts changes that listeners and windows must hear about. Whichever of pull or
// settle sees a new one first takes it, so repeated settles add nothing.
TEST(VideoSettle, ListenersAndWindowsHearEachGenerationOnce) {
  Clip clip({1.0, 0.1, Size{2, 2}}, {});
  int heard = 0, woken = 0;
  clip.element->set_listener([&] { ++heard; });
  auto wake = live::Wake::make([&] { ++woken; });
  clip.surface.pull_video(0.0, wake);  // opens: generation 1
  EXPECT_EQ(heard, 1);
  wake->pending = false;
  // Position 5 lies past the one-second duration, so playing from there ends at the next pull.
  clip.element->seek(5);
  clip.element->play();
  clip.at(1.0);  // ends: generation 2, settled by the pull without waking
  clip.element->settle(true);
  clip.element->settle(true);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(woken, 0) << "the pull already exchanged the generation";
  {
    std::lock_guard lock(clip.element->control_mutex);
    // Raised by hand to make a change that no pull has taken, which leaves the wake to the first
    // settle.
    ++clip.element->control.generation;
  }
  clip.element->settle(true);
  clip.element->settle(true);
  EXPECT_EQ(woken, 1);
}

// Times are written with four decimals, while an unknown duration or size becomes null. The error
// key appears only in the failed snapshot, with its quotes escaped.
TEST(VideoSnapshot, WritesTheTracingObject) {
  Snapshot s;
  s.state = Snapshot::State::Playing;
  s.time = 0.05;
  s.duration = 2;
  s.size = Size{640, 360};
  s.rate = 1.5f;
  EXPECT_EQ(snapshot_json(s),
            R"({"kind":"video","state":"playing","time":0.0500,"duration":2.0000,"size":[640,360],"rate":1.5,"loop":false,"mute":false})");
  Snapshot f;
  f.audio = true;
  f.state = Snapshot::State::Failed;
  f.error = "can't \"open\"";
  f.mute = true;
  EXPECT_EQ(snapshot_json(f),
            R"({"kind":"audio","state":"failed","time":0.0000,"duration":null,"size":null,"rate":1,"loop":false,"mute":true,"error":"can't \"open\""})");
}

// The child reports through its exit code, 0 only if two calls started the platform once and
// playback is on. The last check shows that the parent's own state was not touched.
TEST(VideoPlayback, EnablingStartsThePlatformOnce) {
  // Playback, once on, stays on in the process: a child process keeps it from the other tests.
  EXPECT_EXIT(
      {
        FakeScope platform;
        enable_playback();
        enable_playback();
        std::exit(platform.fake->enabled == 1 && playback_enabled() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(playback_enabled());
}

}  // namespace
}  // namespace vorn::video

namespace vorn::video {
namespace {

// These pulls pass a steady-clock time point instead of seconds. The first anchors at 100 s, and
// 1250 ms later media time is 1.25, which over 0.5 is 2.5, so index 2.
TEST(VideoWindowed, WithoutASystemPlayerTheMonotonicClockDrivesThePictures) {
  Clip clip({10.0, 0.5, Size{2, 2}});
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
  clip.surface.pull_video(t0, nullptr);
  const auto played = clip.surface.pull_video(t0 + std::chrono::milliseconds(1250), nullptr);
  EXPECT_TRUE(played->second);
  EXPECT_DOUBLE_EQ(clip.time(), 1.25);
  EXPECT_EQ(clip.decoded(), 2u);
  // From here a pull no longer advances the element, so the time stays at 1.25 although the clock
  // reads five seconds past the start.
  clip.platform.fake->windowed = false;  // a platform with its own player decides alone
  clip.surface.pull_video(t0 + std::chrono::seconds(5), nullptr);
  EXPECT_DOUBLE_EQ(clip.time(), 1.25);
}

}  // namespace
}  // namespace vorn::video
