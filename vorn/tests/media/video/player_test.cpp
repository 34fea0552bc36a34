#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "sys/media/clip_writer.h"
#include "sys/media/media.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/media/video_linux/audio_drive.h"
#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/player.h"
#include "vorn/src/media/video_linux/system_platform.h"
#include "vorn/tests/media/video/alsa_file_device.h"
#include "vorn/tests/media/video/audio_fixtures.h"
#include "vorn/tests/media/video/loopback_http.h"
#include "vorn/tests/media/video/temp_dir.h"
#include "vorn/tests/media/video/thread_names.h"

namespace vorn::video {
namespace {

using system_media::PlayerClock;
using namespace std::chrono_literals;

// Windowed playback on a clock the test moves: the players and their turns read it, the pulls
// are due at it. The decode thread is real, so a check waits (in real time) for what it decodes.
struct WindowedPlayerTest : ::testing::Test {
  vorn::testing::TempDir temp;
  PlayerClock::time_point now = PlayerClock::time_point{} + 100s;
  std::mutex now_mutex;

  void SetUp() override {
    system_media::install();
    system_media::set_player_clock([this] {
      std::lock_guard lock(now_mutex);
      return now;
    });
  }
  void TearDown() override {
    system_media::set_player_clock({});
    install_platform(nullptr);
  }
  void advance(PlayerClock::duration by) {
    std::lock_guard lock(now_mutex);
    now += by;
  }
  PlayerClock::time_point clock() {
    std::lock_guard lock(now_mutex);
    return now;
  }

  // A clip of `frames` frames at 10 a second whose frame i is a flat grey of level 20·(i + 1).
  std::string grey_steps(const std::string& name, int frames) {
    media::ClipSpec spec;
    spec.codec = "libx264";
    spec.width = 32;
    spec.height = 16;
    spec.fps = 10;
    spec.frames = frames;
    spec.paint = [](int i, std::vector<uint8_t>& bgra) {
      for (size_t p = 0; p < bgra.size(); ++p) bgra[p] = p % 4 == 3 ? 255 : uint8_t(20 * (i + 1));
    };
    const std::string path = (temp.dir / name).string();
    const auto written = media::write_clip(path, spec);
    EXPECT_TRUE(written) << written.error();
    return path;
  }

  struct Drawn {
    native_surface::NativeSurface surface = native_surface::NativeSurface::make();
    std::shared_ptr<Shared> element;
  };
  Drawn drawn(const std::string& path, Shared::Start start = {.playing = true}) {
    Drawn d;
    d.element = Shared::make({MediaSource::Kind::Path, path}, {}, false, start);
    d.surface.attach_video(d.element);
    return d;
  }
  // One frame's pull at the clock: whether the element still needs frames.
  bool pull(const Drawn& d) { return d.surface.pull_video(clock(), nullptr)->second; }
  // Pulls until the player has shown the frame starting at `t` and no seek is in flight (the
  // decoder works meanwhile).
  bool pull_until_shown(const Drawn& d, double t) {
    for (int i = 0; i < 1000; ++i) {
      pull(d);
      if (settled_on(d, t)) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  static bool settled_on(const Drawn& d, double t) {
    std::lock_guard lock(d.element->native_mutex);
    const auto& player = system_media::native_of(*d.element).player;
    return player && player->shown && std::abs(*player->shown - t) < 1e-9 && !player->seeking;
  }
  static bool has_player(const Drawn& d) {
    std::lock_guard lock(d.element->native_mutex);
    return system_media::native_of(*d.element).player.has_value();
  }

  // Audio elements are never drawn: the audio drive's step takes them through their turn. The
  // probe's result (and any tick) comes through the main queue.
  static bool step(Shared& audio) {
    platform::main_queue::drain();
    return system_media::step_audio(audio);
  }
  static bool step_until_ready(Shared& audio) {
    for (int i = 0; i < 1000; ++i) {
      step(audio);
      {
        std::lock_guard lock(audio.native_mutex);
        const auto& player = system_media::native_of(audio).player;
        if (player && player->ready) return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Runs the clock `by` further in 10 ms steps, a step of the element each. The sound thread
  // writes at most a tenth of a second ahead of the clock: with `catch_up` it gets the wall time
  // to do so at every tenth of a second, so that none of it is cut short by a loop.
  void play_for(Shared& audio, PlayerClock::duration by, bool catch_up = false) {
    int steps = 0;
    for (auto gone = PlayerClock::duration::zero(); gone < by; gone += 10ms) {
      advance(10ms);
      step(audio);
      std::this_thread::sleep_for(catch_up && ++steps % 10 == 0 ? 100ms : 2ms);
    }
  }
  // What the file device wrote, once the element's sound thread has closed it.
  std::vector<int16_t> written_once_closed(std::shared_ptr<Shared>& audio) {
    audio.reset();
    EXPECT_TRUE(vorn::testing::thread_ended("vorn-audio"));
    std::ifstream in((temp.dir / "out.raw").string(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }
};

// Every sample the readers decode from `path`.
std::vector<int16_t> decoded_samples(const std::string& path) {
  std::vector<int16_t> all;
  auto reader = media::AudioReader::open({false, path, {}});
  EXPECT_TRUE(reader) << reader.error();
  if (!reader) return all;
  while (true) {
    auto block = (*reader)->read(4800);
    EXPECT_TRUE(block) << block.error();
    if (!block || block->empty()) return all;
    all.insert(all.end(), block->begin(), block->end());
  }
}

TEST_F(WindowedPlayerTest, PlaysPausesSeeksAndLoopsOnItsClockWithBuffersDecodedOffTheMainThread) {
  const Drawn d = drawn(grey_steps("steps.mp4", 10));
  EXPECT_TRUE(pull(d)) << "loading asks for frames";
  ASSERT_TRUE(pull_until_shown(d, 0.0));
  EXPECT_TRUE(vorn::testing::thread_named("vorn-video-dec"));
  const auto first = d.surface.latest_mirrored()->first;
  const auto* buffer = std::get_if<pixel_buffer::Ref>(&first->pixels);
  ASSERT_TRUE(buffer) << "a pool buffer, imported in place";
  EXPECT_EQ((*buffer)->format(), pixel_buffer::FORMAT_420_VIDEO);
  EXPECT_NEAR((*buffer)->plane(0).data[0], 16 + 20 * 219 / 255, 2) << "frame 0's luma";
  EXPECT_EQ(d.element->snapshot().state, Snapshot::State::Playing);
  EXPECT_EQ(d.element->snapshot().size, (Size{32, 16}));

  advance(350ms);
  ASSERT_TRUE(pull_until_shown(d, 0.3));
  const auto third = std::get<pixel_buffer::Ref>(d.surface.latest_mirrored()->first->pixels);
  EXPECT_NEAR(third->plane(0).data[0], 16 + 80 * 219 / 255, 2) << "frame 3's luma";
  EXPECT_NEAR(d.element->snapshot().time, 0.35, 1e-9);

  d.element->pause();
  EXPECT_FALSE(pull(d)) << "paused and settled: parked";
  EXPECT_TRUE(has_player(d));
  advance(1s);
  pull(d);
  EXPECT_NEAR(d.element->snapshot().time, 0.35, 1e-9) << "the clock stands while paused";

  d.element->seek(0.72);
  // The decoder may finish the seek between the pull's seek and its look for a frame (a loaded
  // machine preempts the pulling thread there); then the seek is over within that pull.
  EXPECT_TRUE(pull(d) || settled_on(d, 0.7)) << "a seek in flight asks for frames";
  ASSERT_TRUE(pull_until_shown(d, 0.7));
  EXPECT_FALSE(pull(d));
  EXPECT_NEAR(d.element->snapshot().time, 0.72, 1e-9);
  d.element->seek(0.78);
  EXPECT_FALSE(pull(d)) << "inside the frame shown: no seek in flight, parked at once";
  EXPECT_NEAR(d.element->snapshot().time, 0.78, 1e-9);

  d.element->set_looping(true);
  d.element->play();
  pull(d);
  const uint64_t before = d.element->generation();
  advance(300ms);  // past the end at 1.0
  pull(d);
  EXPECT_EQ(d.element->generation(), before + 1) << "one loop";
  EXPECT_EQ(d.element->snapshot().time, 0.0);
  ASSERT_TRUE(pull_until_shown(d, 0.0));
  advance(1050ms);
  pull(d);
  EXPECT_EQ(d.element->generation(), before + 2) << "and one more";

  d.element->set_looping(false);
  ASSERT_TRUE(pull_until_shown(d, 0.0));
  advance(1100ms);
  EXPECT_FALSE(pull(d));
  const Snapshot s = d.element->snapshot();
  EXPECT_EQ(s.state, Snapshot::State::Ended);
  EXPECT_DOUBLE_EQ(s.time, 1.0);
}

TEST_F(WindowedPlayerTest, LoadingGetsThirtySecondsExactly) {
  vorn::testing::LoopbackHttp silent([](const std::string&) { return std::string(); });  // never answers
  const auto element = Shared::make({MediaSource::Kind::Url, silent.url("/clip.mp4")}, {}, false, {.playing = true});
  const auto surface = native_surface::NativeSurface::make();
  surface.attach_video(element);
  struct Step {
    PlayerClock::duration by;
    Snapshot::State state;
  } steps[] = {{0s, Snapshot::State::Loading}, {30s, Snapshot::State::Loading}, {1ns, Snapshot::State::Failed}};
  for (const Step& step : steps) {
    advance(step.by);
    EXPECT_EQ(surface.pull_video(clock(), nullptr)->second, step.state == Snapshot::State::Loading);
    EXPECT_EQ(element->snapshot().state, step.state);
  }
  EXPECT_EQ(element->snapshot().error, "timed out loading after 30 s");
}

TEST_F(WindowedPlayerTest, FivePausedPlayersKeepTheNewestFour) {
  const std::string path = grey_steps("five.mp4", 4);
  std::vector<Drawn> videos;
  for (int i = 0; i < 5; ++i) {
    videos.push_back(drawn(path));
    ASSERT_TRUE(pull_until_shown(videos.back(), 0.0));
    videos.back().element->pause();
    EXPECT_FALSE(pull(videos.back()));
  }
  EXPECT_EQ(system_media::parked_count(), 4u);
  EXPECT_FALSE(has_player(videos[0])) << "the oldest parked player is let go";
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(has_player(videos[size_t(i)])) << i;
  EXPECT_FALSE(pull(videos[0])) << "its last frame stays; it had shown one, so no poster is asked for";
  EXPECT_FALSE(has_player(videos[0]));
  videos[1].element->play();
  EXPECT_TRUE(pull(videos[1]));
  EXPECT_EQ(system_media::parked_count(), 3u) << "playing again: out of the list";
  videos.clear();
  EXPECT_EQ(system_media::parked_count(), 0u);
}

TEST_F(WindowedPlayerTest, AVideosSoundGoesToTheDeviceSampleForSampleOnThePlayersClock) {
  vorn::testing::use_alsa_file_device(temp.dir);
  const std::string path = (temp.dir / "sound.mkv").string();
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x16:rate=10:duration=0.5 -f lavfi "
                           "-i sine=frequency=440:sample_rate=48000:duration=0.5 -c:v libx264 -c:a pcm_s16le '" +
                           path + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::vector<int16_t> want = decoded_samples(path);
  ASSERT_EQ(want.size(), 24000u);
  {
    const Drawn d = drawn(path);
    ASSERT_TRUE(pull_until_shown(d, 0.0));
    // The clock runs in 10 ms steps to past the end, stopping a while short of it so that the
    // sound thread, however slow, writes the last tenth of a second it may run ahead.
    for (int step = 0; step < 60; ++step) {
      advance(10ms);
      pull(d);
      std::this_thread::sleep_for(step == 45 ? 500ms : 5ms);
    }
    EXPECT_EQ(d.element->snapshot().state, Snapshot::State::Ended);
  }
  EXPECT_TRUE(vorn::testing::thread_ended("vorn-video-snd"));
  std::ifstream in((temp.dir / "out.raw").string(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), want.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), want.data(), bytes.size()), 0);
  ::unsetenv("VORN_AUDIO_DEVICE");
}

TEST_F(WindowedPlayerTest, AnAudioElementLoopsOnAnAudioOnlyPlayerWritingItsDecodedSamplesEachTime) {
  vorn::testing::AudioFixtures foreign;  // Ogg Opus: it plays from the WAV it is decoded into
  foreign.sine_opus("tone.opus", 14400);
  vorn::testing::use_alsa_file_device(temp.dir);
  auto element = Shared::make({MediaSource::Kind::Path, (foreign.temp.dir / "tone.opus").string()}, {}, true,
                              {.looping = true, .playing = true});
  EXPECT_FALSE(step(*element)) << "no metadata yet: the probe comes first";
  ASSERT_TRUE(step_until_ready(*element)) << element->snapshot().error;
  EXPECT_TRUE(vorn::testing::thread_named("vorn-audio"));
  const auto wav = system_media::native_of(*element).wav->wav_path();
  ASSERT_TRUE(wav);
  const std::vector<int16_t> once = decoded_samples(*wav);
  ASSERT_EQ(once.size(), 14400u);
  const uint64_t before = element->generation();

  play_for(*element, 700ms, true);  // past the end twice
  EXPECT_EQ(element->generation(), before + 2) << "two loops";
  EXPECT_EQ(element->snapshot().state, Snapshot::State::Playing);
  element->set_looping(false);
  play_for(*element, 400ms, true);
  const Snapshot s = element->snapshot();
  EXPECT_EQ(s.state, Snapshot::State::Ended);
  EXPECT_DOUBLE_EQ(s.time, 0.3);
  EXPECT_FALSE(s.size);
  EXPECT_FALSE(step(*element)) << "ended: parked, no tick";
  {
    std::lock_guard lock(element->control_mutex);
    EXPECT_EQ(element->control.frames, 0u) << "no frames";
  }

  const std::vector<int16_t> written = written_once_closed(element);
  ASSERT_EQ(written.size(), 3 * once.size());
  for (size_t pass = 0; pass < 3; ++pass)
    EXPECT_TRUE(std::equal(once.begin(), once.end(), written.begin() + ptrdiff_t(pass * once.size()))) << pass;
  ::unsetenv("VORN_AUDIO_DEVICE");
}

TEST_F(WindowedPlayerTest, AnAudioElementPausesSeeksAndChangesRateOnThePlayersClock) {
  vorn::testing::use_alsa_file_device(temp.dir);
  const std::string path = (temp.dir / "second.wav").string();
  const std::string make =
      "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 '" + path + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  auto element = Shared::make({MediaSource::Kind::Path, path}, {}, true, {.muted = true, .playing = true});
  ASSERT_TRUE(step_until_ready(*element)) << element->snapshot().error;
  struct Turn {
    const char* what;
    std::function<void()> control;
    PlayerClock::duration run;
    double time;
    Snapshot::State state;
    bool busy;
  } turns[] = {
      {"plays", [] {}, 300ms, 0.3, Snapshot::State::Playing, true},
      {"at twice the rate", [&] { element->set_rate(2); }, 100ms, 0.5, Snapshot::State::Playing, true},
      {"paused: the clock stands", [&] { element->pause(); }, 200ms, 0.5, Snapshot::State::Ready, false},
      {"a paused seek", [&] { element->seek(0.8); }, 0ms, 0.8, Snapshot::State::Ready, false},
      {"resumed at rate 1 to the end", [&] { element->set_rate(1), element->play(); }, 300ms, 1.0,
       Snapshot::State::Ended, false},
      {"played again from the start", [&] { element->play(); }, 0ms, 0.0, Snapshot::State::Playing, true},
  };
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.what);
    turn.control();
    step(*element);
    play_for(*element, turn.run);
    EXPECT_EQ(step(*element), turn.busy);
    const Snapshot s = element->snapshot();
    EXPECT_EQ(s.state, turn.state);
    EXPECT_NEAR(s.time, turn.time, 1e-9);
  }
  EXPECT_EQ(system_media::parked_count(), 0u) << "playing: not parked";
  element->pause();
  EXPECT_FALSE(step(*element));
  EXPECT_EQ(system_media::parked_count(), 1u) << "audio players park as videos' do";

  const std::vector<int16_t> written = written_once_closed(element);
  EXPECT_GE(written.size(), 24000u) << "the half second played at rate 1";
  EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](int16_t v) { return v == 0; })) << "muted";
  ::unsetenv("VORN_AUDIO_DEVICE");
}

}  // namespace
}  // namespace vorn::video
