#include "vorn/src/text/engine/inter_faces.h"

#include <array>

// Each file lands in read-only data between a start and an end symbol; the assembler reads it
// at build time, so nothing is looked up when the program runs.
#define VORN_EMBED_FACE(symbol, file)                                                     \
  __asm__(".section .rodata\n.balign 16\n.type " #symbol ", @object\n" #symbol ":\n"      \
          ".incbin \"" VORN_SOURCE_DIR "/deps/npm/node_modules/inter-ui/web/" file "\"\n" \
          ".type " #symbol "_end, @object\n" #symbol "_end:\n.previous\n")

VORN_EMBED_FACE(vorn_inter_regular, "Inter-Regular.woff2");
VORN_EMBED_FACE(vorn_inter_medium, "Inter-Medium.woff2");
VORN_EMBED_FACE(vorn_inter_semibold, "Inter-SemiBold.woff2");

extern "C" const unsigned char vorn_inter_regular[], vorn_inter_regular_end[];
extern "C" const unsigned char vorn_inter_medium[], vorn_inter_medium_end[];
extern "C" const unsigned char vorn_inter_semibold[], vorn_inter_semibold_end[];

namespace vorn::text::inter_faces {

std::span<const std::span<const unsigned char>> files() {
  static const std::array<std::span<const unsigned char>, 3> all{
      std::span<const unsigned char>(vorn_inter_regular, vorn_inter_regular_end),
      std::span<const unsigned char>(vorn_inter_medium, vorn_inter_medium_end),
      std::span<const unsigned char>(vorn_inter_semibold, vorn_inter_semibold_end)};
  return all;
}

}  // namespace vorn::text::inter_faces
