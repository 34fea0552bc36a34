#pragma once
// A private ALSA configuration whose playback device "vorn_out" writes what it plays, as raw
// samples, into `dir`/out.raw; audio elements are pointed at it through VORN_AUDIO_DEVICE.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vorn::testing {

inline std::filesystem::path use_alsa_file_device(const std::filesystem::path& dir) {
  const auto out = dir / "out.raw";
  std::ofstream((dir / "asound.conf").string()) << "pcm.null { type null }\n"
                                                << "pcm.vorn_out { type file slave.pcm \"null\" file \"" << out.string()
                                                << "\" format \"raw\" }\n";
  ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  ::setenv("VORN_AUDIO_DEVICE", "vorn_out", 1);
  return out;
}

}  // namespace vorn::testing
