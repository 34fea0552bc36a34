#pragma once
// Writes small media files for tests and probes through ffmpeg's libraries: a video stream whose
// frames a callback paints, in the container the file name's extension picks, optionally with a
// display turn. Nothing here is needed to play media; it makes the fixtures that playback reads.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace media {

struct ClipSpec {
  std::string codec = "rawvideo";  // an encoder name: "rawvideo", "libx264", "libvpx-vp9", ...
  uint32_t width = 16, height = 16;
  int fps = 30;
  int frames = 3;
  int rotation = 0;  // clockwise display turn in degrees (0, 90, 180, 270)
  // Paints frame `index` as BGRA, tight rows (width × height × 4 bytes).
  std::function<void(int index, std::vector<uint8_t>& bgra)> paint;
};

std::expected<void, std::string> write_clip(const std::string& path, const ClipSpec& spec);

}  // namespace media
