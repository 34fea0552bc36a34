#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "vorn/src/core/live_values/live_bound.h"
#include "vorn/src/media/recorder/recorder.h"
#include "vorn/src/media/video/video.h"
#include "vorn/tests/media/video/temp_dir.h"

namespace vorn::recorder {
namespace {

using vorn::testing::TempDir;

FakeSession session_of(fake::Signal::Kind kind, const std::string& path, std::optional<double> limit = {}) {
  FakeSession s;
  s.signal.kind = kind;
  s.signal.rate = 48000;
  s.signal.frequency = 1000;
  s.signal.amplitude = 1;
  s.path = path;
  s.limit = limit;
  return s;
}

// Steps the virtual clock from 0 at 60 frames a second up to `seconds`.
void run_frames(double seconds, double from = 0) {
  for (int k = 0; from + k / 60.0 <= seconds + 1e-12; ++k) {
    video::headless_frame(from + k / 60.0);
    headless_frame();
  }
}

TEST(Recorder, ASimulatedSessionEndsAtItsLimitWithExactlyItsSamples) {
  TempDir tmp;
  const std::string path = (tmp.dir / "take.wav").string();
  video::headless_reset();
  auto r = std::make_shared<Shared>();
  int heard = 0;
  r->set_listener([&] { ++heard; });
  start_simulated(r, session_of(fake::Signal::Kind::Tone, path, 2.5), true);
  run_frames(2.49);
  EXPECT_EQ(r->control.state, State::Recording);
  run_frames(3.0, 2.5);
  EXPECT_EQ(r->control.state, State::Interrupted);
  EXPECT_EQ(r->control.text, "the microphone went away");
  EXPECT_EQ(r->control.file, path);
  EXPECT_DOUBLE_EQ(r->control.duration, 2.5);
  EXPECT_DOUBLE_EQ(r->control.elapsed, 2.5);
  EXPECT_EQ(std::filesystem::file_size(path), 240044u);
  EXPECT_EQ(r->level_and_peak(), (std::pair{-160.0f, -160.0f}));
  const uint64_t version = r->control.version;
  r->follow();
  EXPECT_EQ(r->control.version, version) << "after the end nothing more happens";
  EXPECT_EQ(heard, 2) << "recording, then interrupted";
  std::ifstream in(path, std::ios::binary);
  std::vector<char> header(44);
  in.read(header.data(), 44);
  EXPECT_EQ(std::string(header.data(), 4), "RIFF");
  EXPECT_EQ(std::string(header.data() + 36, 4), "data");
}

TEST(Recorder, MetersSilenceAndAFullScaleSine) {
  TempDir tmp;
  struct Case {
    fake::Signal::Kind kind;
    float level;
    float published;  // the live value the element's view reads: (level + 60) / 60, within 0..1
  } cases[] = {{fake::Signal::Kind::Silence, -160, 0}, {fake::Signal::Kind::Sine, -3.01f, 0.95f}};
  for (const Case& c : cases) {
    video::headless_reset();
    auto r = std::make_shared<Shared>();
    start_simulated(r, session_of(c.kind, (tmp.dir / "m.wav").string()), true);
    run_frames(2.0);
    EXPECT_NEAR(r->level_and_peak().first, c.level, 0.02);
    EXPECT_NEAR(live::unpack(r->live->value.load())[0], c.published, 0.001);
  }
}

TEST(RecorderMeter, ThePeakFallsTwentyDecibelsASecond) {
  meter::Meter m;
  std::vector<float> loud(480, 1.0f), quiet(480, 0.0f);
  m.push_samples(loud, 48000);
  EXPECT_NEAR(m.peak_db, 0, 1e-9);
  for (int i = 0; i < 100; ++i) m.push_samples(quiet, 48000);  // one second of 10 ms blocks
  EXPECT_NEAR(m.peak_db, -20, 1e-9);
  m.push_samples(loud, 48000);
  EXPECT_NEAR(m.peak_db, 0, 1e-9);
}

TEST(Recorder, AHeadlessRecorderWaitsForTheClockAndResetsKeepTheRecordedTime) {
  TempDir tmp;
  std::thread([&] {  // a fresh thread has no headless clock
    auto r = std::make_shared<Shared>();
    start_simulated(r, session_of(fake::Signal::Kind::Silence, (tmp.dir / "a.wav").string()), true);
    headless_frame();
    EXPECT_FALSE(r->control.anchor);
    EXPECT_EQ(r->control.elapsed, 0);
  }).join();
  video::headless_reset();
  auto r = std::make_shared<Shared>();
  start_simulated(r, session_of(fake::Signal::Kind::Silence, (tmp.dir / "b.wav").string()), true);
  run_frames(3.0);
  {
    std::lock_guard lock(r->control_mutex);
    r->control.state = State::Paused;
  }
  headless_reset();
  EXPECT_DOUBLE_EQ(r->control.elapsed, 3.0);
  EXPECT_EQ(r->control.anchor, (std::pair{0.0, 3.0}));
}

TEST(Recorder, TheLastHolderLettingGoWritesTheFileSoFar) {
  TempDir tmp;
  const std::string path = (tmp.dir / "dropped.wav").string();
  video::headless_reset();
  {
    auto r = std::make_shared<Shared>();
    start_simulated(r, session_of(fake::Signal::Kind::Tone, path), true);
    run_frames(0.5);
  }
  EXPECT_EQ(std::filesystem::file_size(path), 44u + 2 * 24000);
  fake::Signal s;
  EXPECT_EQ(fake::write_wav((tmp.dir / "nowhere" / "x.wav").string(), s, 1).error().rfind("couldn't write ", 0), 0u);
  EXPECT_EQ(fake::write_wav(path, s, 2147483630ull).error(), "the recording is too long for a WAV file");
}

}  // namespace
}  // namespace vorn::recorder
