#include "wrenly-app/src/fonts.h"

#include "base/src/embed.h"

// The font files are assembled into the binary's read-only data; the build passes their paths.
VORN_EMBED_FILE(wrenly_font_geist, WRENLY_FONT_GEIST);
VORN_EMBED_FILE(wrenly_font_geist_mono, WRENLY_FONT_GEIST_MONO);
VORN_EMBED_FILE(wrenly_font_fraunces, WRENLY_FONT_FRAUNCES);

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
