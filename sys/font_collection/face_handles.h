#pragma once
// The font reader's and shaper's objects behind one Face. Only the engine's own sources include
// this header, so FreeType and HarfBuzz stay out of everyone else's includes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>

#include "base/src/fx_hash.h"

namespace sys::font_collection {

struct FaceHandles {
  FT_Face ft = nullptr;
  hb_face_t* hb = nullptr;
  // Shaping fonts per variation set (keyed by a hash of the settings), in font units.
  vorn::FxHashMap<uint64_t, hb_font_t*> fonts;
  // Bitmap-only faces: glyph advances in pixels at each strike, keyed by (strike << 32 | glyph).
  vorn::FxHashMap<uint64_t, float> strike_advances;
  // Whether a layout lookup reads or writes the space glyph: -1 until the shaper asks.
  int8_t space_in_lookups = -1;
  ~FaceHandles();
};

}  // namespace sys::font_collection
