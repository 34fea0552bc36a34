#include "wrenly-app/src/fonts.h"

// The font files are assembled into the binary's read-only data; the build passes their paths.
#define WRENLY_EMBED(name, path)                                          \
  __asm__(".section .rodata\n.balign 16\n.global " #name "\n" #name ":\n" \
          ".incbin \"" path "\"\n.global " #name "_end\n" #name "_end:\n.previous\n")

WRENLY_EMBED(wrenly_font_geist, WRENLY_FONT_GEIST);
WRENLY_EMBED(wrenly_font_geist_mono, WRENLY_FONT_GEIST_MONO);
WRENLY_EMBED(wrenly_font_fraunces, WRENLY_FONT_FRAUNCES);

extern "C" const uint8_t wrenly_font_geist[], wrenly_font_geist_end[];
extern "C" const uint8_t wrenly_font_geist_mono[], wrenly_font_geist_mono_end[];
extern "C" const uint8_t wrenly_font_fraunces[], wrenly_font_fraunces_end[];

namespace wrenly_app::fonts {

std::vector<std::span<const uint8_t>> embedded() {
  return {{wrenly_font_geist, wrenly_font_geist_end},
          {wrenly_font_geist_mono, wrenly_font_geist_mono_end},
          {wrenly_font_fraunces, wrenly_font_fraunces_end}};
}

}  // namespace wrenly_app::fonts
