// Damaged Ogg, Matroska and WebM audio must come back as a text or a WAV file, never a crash or
// a file left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vorn/src/media/video_linux/foreign_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto wav = vorn::video::foreign::Wav::decode(std::vector<uint8_t>(data, data + size));
  if (!wav && wav.error().empty()) std::abort();  // every failure says what went wrong
  return 0;
}
