#pragma once
// Glyph emission: laid-out text to positioned glyph quads at quantised subpixel positions, each
// pointing at a rasterised coverage glyph in the atlas or at a colour glyph image.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sys/font_collection/font_collection.h"
#include "sys/paragraph/layout.h"
#include "vorn/src/text/engine/atlas.h"

namespace vorn::text::glyph_emit {

// What identifies a glyph run's font instance for rasterising.
struct Face {
  sys::font_collection::FontBytes data;
  uint64_t font = 0;
  uint32_t index = 0;
  uint64_t coords = 0;  // hash of the normalised coordinates
  float size = 0;       // layout units
  float baseline = 0;   // layout units
  uint16_t style = 0;
  uint8_t skew = 0;     // synthetic slant in degrees

  // Fills `coords` with the run's normalised coordinates and returns its face.
  static Face of(const sys::paragraph::Layout& layout, const sys::paragraph::ShapedRun& run, float baseline,
                 std::vector<int16_t>& coords);
};

uint64_t coords_hash(std::span<const int16_t> coords);

struct Emitted {
  enum Kind : uint8_t { Placed, Empty, Other };
  Kind kind = Other;
  atlas::AtlasGlyph glyph;
  uint8_t x_phase = 0, y_phase = 0;
};

// A position quantised for rasterising: whole pixels and the subpixel phases.
struct Quantised {
  int64_t x = 0, y = 0;
  uint8_t x_phase = 0;  // sixtieths
  uint8_t y_phase = 0;  // quarters
};

// Fewer horizontal phases as the pixel size grows: 5 at 8.333 px and below, 1 above 33.333 px.
uint32_t phase_steps(float px);
Quantised quantise(float x, float y, float px, float phase_x, float phase_y);

}  // namespace vorn::text::glyph_emit
