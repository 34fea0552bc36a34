/*
 * Records through alsa::start and alsa::stop from a made-up capture device that plays back a file
 * of known samples, then compares the written WAV with them. The device is chosen by environment
 * variables, which must be set before start is called.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "vorn/src/media/recorder_alsa/microphone.h"
#include "vorn/tests/media/video/temp_dir.h"

namespace vorn::recorder {
namespace {

// A private ALSA configuration whose capture device reads a file of PCM samples.
struct FileMicrophone : vorn::testing::TempDir {
  std::vector<int16_t> samples;
  FileMicrophone() {
    // A sawtooth from -10000 to 9999 in steps of 37, so lost or shifted samples show up in the
    // comparison.
    for (int i = 0; i < 4800; ++i) samples.push_back(int16_t((i * 37) % 20000 - 10000));
    std::ofstream((dir / "in.raw").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    // The file plugin takes its input from infile, while the null device behind it stands in for
    // hardware.
    std::ofstream((dir / "asound.conf").string())
        << "pcm.null { type null }\n"
        << "pcm.vorn_mic { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << (dir / "in.raw").string()
        << "\" format \"raw\" }\n";
    ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  }
};

TEST(Microphone, ARecordingFromTheCaptureDeviceWritesItsSamples) {
  FileMicrophone mic;
  ::setenv("VORN_MICROPHONE", "vorn_mic", 1);
  auto r = std::make_shared<Shared>();
  const std::string path = (mic.dir / "take.wav").string();
  alsa::start(r, path);
  ASSERT_EQ(r->control.state, State::Recording) << r->control.text;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto seconds = alsa::stop(r);
  ASSERT_TRUE(seconds) << seconds.error();
  EXPECT_EQ(r->control.state, State::Stopped);
  EXPECT_EQ(r->control.file, path);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // The recording may run longer than the 4800 known samples, so only a minimum size is required
  // and only the first 4800 are compared.
  ASSERT_GE(bytes.size(), 44u + mic.samples.size() * 2);
  std::vector<int16_t> got(mic.samples.size());
  std::memcpy(got.data(), bytes.data() + 44, got.size() * 2);
  EXPECT_EQ(got, mic.samples);
  EXPECT_FALSE(alsa::stop(r)) << "the recording already ended";

  ::setenv("VORN_MICROPHONE", "no_such_device", 1);
  auto none = std::make_shared<Shared>();
  // An unknown device is reported through the shared state and its text.
  alsa::start(none, (mic.dir / "none.wav").string());
  EXPECT_EQ(none->control.state, State::Failed);
  EXPECT_EQ(none->control.text, "no microphone");
  ::unsetenv("VORN_MICROPHONE");
}

}  // namespace
}  // namespace vorn::recorder
