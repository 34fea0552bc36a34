#pragma once
// Audio files for the decoding tests, made at run time by the ffmpeg program in a private
// folder, which also serves as the temporary directory (TMPDIR) while the test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "vorn/tests/media/video/temp_dir.h"

namespace vorn::testing {

inline std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct AudioFixtures {
  TempDir temp;
  std::optional<std::string> old_tmpdir;

  AudioFixtures() {
    if (const char* t = std::getenv("TMPDIR")) old_tmpdir = t;
    ::setenv("TMPDIR", temp.dir.c_str(), 1);  // decoded audio goes inside this folder
  }
  ~AudioFixtures() {
    if (old_tmpdir) ::setenv("TMPDIR", old_tmpdir->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  AudioFixtures(const AudioFixtures&) = delete;
  AudioFixtures& operator=(const AudioFixtures&) = delete;

  // The file the ffmpeg program makes from `inputs` with the `encode` options, as bytes.
  std::vector<uint8_t> make(const std::string& name, const std::string& inputs, const std::string& encode) {
    const auto path = temp.dir / name;
    const std::string command = "ffmpeg -loglevel error -y " + inputs + " " + encode + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_file_bytes(path);
  }
  // `samples` of the program's 1 kHz test sine (amplitude 1/8) as 48 kHz mono Ogg Opus.
  std::vector<uint8_t> sine_opus(const std::string& name, int samples) {
    return make(name, "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1",
                "-af atrim=end_sample=" + std::to_string(samples) + " -c:a libopus -b:a 128k");
  }
};

}  // namespace vorn::testing
