#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sys/media/clip_writer.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/media/video_linux/audio_drive.h"
#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/posters.h"
#include "vorn/src/media/video_linux/system_platform.h"
#include "vorn/tests/media/video/audio_fixtures.h"

namespace vorn::video::system_media {
namespace {

// Frame i of the clip: every byte 20·i + 10 (alpha 255).
std::vector<uint8_t> flat_frame(int i, size_t pixels) {
  std::vector<uint8_t> bgra(pixels * 4, uint8_t(20 * i + 10));
  for (size_t p = 3; p < bgra.size(); p += 4) bgra[p] = 255;
  return bgra;
}

// Waits (at most 5 s) for `done`, running the main thread's queue meanwhile.
template <class Done>
bool wait_for(Done done) {
  for (int i = 0; i < 500; ++i) {
    platform::main_queue::drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct PosterTest : ::testing::Test, vorn::testing::AudioFixtures {
  void SetUp() override { system_media::install(); }
  void TearDown() override { install_platform(nullptr); }
};

TEST_F(PosterTest, ScrubbingAPausedVideoShowsThePosterOfTheLastSeek) {
  media::ClipSpec spec;
  spec.width = 4;
  spec.height = 2;
  spec.fps = 10;
  spec.frames = 5;
  spec.paint = [](int i, std::vector<uint8_t>& bgra) { bgra = flat_frame(i, 8); };
  const std::string path = (temp.dir / "scrub.avi").string();
  ASSERT_TRUE(media::write_clip(path, spec));
  auto element = Shared::make({MediaSource::Kind::Path, path}, {}, false, {});
  const auto surface = native_surface::NativeSurface::make();
  surface.attach_video(element);
  std::atomic<int> wakes{0};
  const auto wake = live::Wake::make([&] { ++wakes; });
  const auto now = [] { return std::chrono::steady_clock::now(); };

  EXPECT_FALSE(surface.pull_video(now(), wake)->second) << "a paused video asks for no frames";
  for (double t : {0.15, 0.25, 0.35}) {
    element->seek(t);
    surface.pull_video(now(), wake);
  }
  const auto last = flat_frame(3, 8);
  ASSERT_TRUE(wait_for([&] {
    wake->pending = false;
    surface.pull_video(now(), wake);
    const auto latest = surface.latest_mirrored();
    return latest && std::get<native_surface::ByteFrame>(latest->first->pixels).plane0 == last;
  }));
  EXPECT_GE(wakes.load(), 1) << "the worker wakes the window";
  EXPECT_LE(surface.latest_mirrored()->first->sequence, 4u) << "at most one poster a request";
  const Snapshot s = element->snapshot();
  EXPECT_EQ(s.state, Snapshot::State::Ready);
  EXPECT_EQ(s.size, (Size{4, 2}));
  EXPECT_DOUBLE_EQ(s.time, 0.35);
}

TEST_F(PosterTest, APosterFitsA1920PixelSquare) {
  media::ClipSpec spec;
  spec.width = 4000;
  spec.height = 200;
  spec.frames = 1;
  spec.paint = [](int i, std::vector<uint8_t>& bgra) { bgra = flat_frame(i, 4000 * 200); };
  const std::string path = (temp.dir / "wide.avi").string();
  ASSERT_TRUE(media::write_clip(path, spec));
  auto element = Shared::make({MediaSource::Kind::Path, path}, {}, false, {});
  const auto surface = native_surface::NativeSurface::make();
  surface.attach_video(element);
  ASSERT_TRUE(wait_for([&] {
    surface.pull_video(std::chrono::steady_clock::now(), nullptr);
    return bool(surface.latest_mirrored());
  }));
  const auto poster = surface.latest_mirrored()->first;
  EXPECT_EQ(poster->width, 1920u);
  EXPECT_EQ(poster->height, 96u);
  EXPECT_EQ(element->snapshot().size, (Size{4000, 200})) << "the element keeps its own size";
}

TEST(TakePoster, AppliesMetadataAndShowsThePictureOnlyWhileWanted) {
  struct Case {
    const char* name;
    bool wanted;
    bool known;  // the element already has metadata
    std::optional<std::string> error;
    bool pushed;
  } cases[] = {
      {"a paused element", true, false, std::nullopt, true},
      {"an element that started playing", false, false, std::nullopt, false},
      {"an element that knows its source", true, true, std::nullopt, true},
      {"a failed open", true, false, "no such file: x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Native native;
    native.poster_wanted = c.wanted;
    Control control;
    control.time = 7;
    if (c.known) control.meta = Meta{.duration = 9};
    PosterResult result;
    result.error = c.error;
    result.meta = Meta{.duration = 5, .size = Size{2, 2}};
    native_surface::ByteFrame frame;
    frame.width = frame.height = 2;
    frame.plane0.assign(16, 0xFF);
    result.frame = std::move(frame);
    native.posters->result = std::move(result);
    const auto surface = native_surface::NativeSurface::make();

    take_poster(native, control, &surface);
    EXPECT_FALSE(native.posters->result) << "taken";
    EXPECT_EQ(bool(surface.latest_mirrored()), c.pushed);
    EXPECT_EQ(control.frames, c.pushed ? 1u : 0u);
    EXPECT_EQ(control.error, c.error);
    if (!c.error) {
      EXPECT_EQ(control.meta->duration, c.known ? 9 : 5);
      EXPECT_EQ(control.time, c.known ? 7 : 5) << "the time stays inside a learnt duration";
    }
  }
}

TEST_F(PosterTest, EnablingLoadsPausedAudioThroughTheWorker) {
  sine_opus("quiet.opus", 9600);
  auto element = Shared::make({MediaSource::Kind::Path, (temp.dir / "quiet.opus").string()}, {}, true, {});
  platform()->enable();
  EXPECT_TRUE(wait_for([&] { return element->snapshot().state == Snapshot::State::Ready; }))
      << element->snapshot().error;
  ASSERT_TRUE(element->snapshot().duration);
  EXPECT_NEAR(*element->snapshot().duration, 0.2, 1e-6);
  EXPECT_FALSE(step_audio(*element)) << "a paused element needs no tick";
  element->seek(0.15);
  EXPECT_FALSE(step_audio(*element));
  EXPECT_DOUBLE_EQ(element->snapshot().time, 0.15) << "a paused seek moves the time without a player";
}

}  // namespace
}  // namespace vorn::video::system_media
