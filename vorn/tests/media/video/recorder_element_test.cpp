#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "vorn/src/media/recorder_alsa/recorder_element.h"
#include "vorn/src/media/video/video.h"
#include "vorn/tests/media/video/temp_dir.h"

namespace vorn::recorder {
namespace {

// Simulated recorders on the virtual clock: what a stop at `stop_at` answers and writes.
TEST(RecorderElement, StopsWithItsFileOrSaysWhyNot) {
  vorn::testing::TempDir temp;
  fake::Signal sine;
  sine.kind = fake::Signal::Kind::Sine;
  sine.frequency = 1000;
  sine.amplitude = 1;
  struct Case {
    const char* name;
    std::optional<double> limit;
    double stop_at;
    State state_before_stop;
    std::optional<double> seconds;  // none: "the recording already ended"
    State state_after;
  } cases[] = {
      {"plain", std::nullopt, 1.5, State::Recording, 1.5, State::Stopped},
      {"limited", 1.0, 1.5, State::Interrupted, std::nullopt, State::Interrupted},
      {"at once", std::nullopt, 0.0, State::Recording, 0.0, State::Stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (temp.dir / (std::string(c.name) + ".wav")).string();
    const Element element({.path = path, .signal = sine, .limit = c.limit});
    EXPECT_EQ(element.state(), State::Idle);
    video::headless_reset();
    element.start();
    for (double t = 0; t <= c.stop_at + 1e-9; t += 0.25) {
      video::headless_frame(t);
      headless_frame();
    }
    EXPECT_EQ(element.state(), c.state_before_stop);
    const auto stopped = element.stop();
    EXPECT_EQ(element.state(), c.state_after);
    if (!c.seconds) {
      ASSERT_FALSE(stopped);
      EXPECT_EQ(stopped.error(), "the recording already ended");
      continue;
    }
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_DOUBLE_EQ(*stopped, *c.seconds);
    EXPECT_EQ(std::filesystem::file_size(path), 44 + uintmax_t(*c.seconds * 48000) * 2);
    EXPECT_EQ(element.shared()->control.file, path);
    EXPECT_EQ(element.shared()->level_and_peak().first, -160.0f) << "the meter rests";
    EXPECT_FALSE(element.stop()) << "a second stop";
  }
}

TEST(RecorderElement, WithoutAMicrophoneItFails) {
  vorn::testing::TempDir temp;
  ::setenv("VORN_MICROPHONE", "no_such_device", 1);
  const Element element({.path = (temp.dir / "none.wav").string()});
  element.start();
  EXPECT_EQ(element.state(), State::Failed);
  EXPECT_EQ(element.shared()->control.text, "no microphone");
  EXPECT_FALSE(std::filesystem::exists(temp.dir / "none.wav"));
  ::unsetenv("VORN_MICROPHONE");
}

}  // namespace
}  // namespace vorn::recorder
