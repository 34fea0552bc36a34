// Damaged media files must come back from the readers as texts, never as a crash: each input is
// written to a file, opened, and asked for pictures and samples.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/media/media.h"

namespace {

char media_fuzz_dir[] = "/tmp/vorn-media-fuzz-XXXXXX";

// A file in a private folder, both removed when the run ends.
const std::string& media_fuzz_file() {
  static const std::string path = [] {
    if (!::mkdtemp(media_fuzz_dir)) std::abort();
    std::atexit([] {
      ::unlink((std::string(media_fuzz_dir) + "/input").c_str());
      ::rmdir(media_fuzz_dir);
    });
    return std::string(media_fuzz_dir) + "/input";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = media_fuzz_file();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const media::Source source{false, path, {}};
  if (auto reader = media::Reader::open(source)) {
    if ((*reader)->info().video) {
      (void)(*reader)->picture_at(0);
      (void)(*reader)->picture_at(0.15, 8);
    }
  }
  if (auto audio = media::AudioReader::open(source)) (void)(*audio)->read(4800);
  return 0;
}
