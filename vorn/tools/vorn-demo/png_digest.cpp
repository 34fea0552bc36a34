// png-digest FILE...: one line per file, "{width}x{height} {digest}", the digest a 64-bit FNV-1a
// over the decoded 8-bit RGBA pixels. Tests compare pictures by it, so a PNG encoder that packs
// the same pixels differently changes nothing.
#include <cstdint>
#include <cstdio>

#include "base/src/help_option.h"
#include "vorn/tests/render/renderer/png_read.h"

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, "usage: png-digest FILE.png...")) return 0;
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    const auto image = vorn::render::golden::read_png(argv[i]);
    if (!image) {
      std::fprintf(stderr, "png-digest: %s: not a readable PNG\n", argv[i]);
      ++failures;
      continue;
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : image->pixels) hash = (hash ^ byte) * 1099511628211ull;
    std::printf("%ux%u %016llx\n", image->width, image->height, static_cast<unsigned long long>(hash));
  }
  return failures == 0 ? 0 : 1;
}
