#pragma once
// A single-line text shaped once and indexed by grapheme, so that many elements can each show
// one grapheme of it with the whole text's kerning and ligatures intact.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/src/text/engine/glyph_emit.h"

namespace sys::paragraph {
class Layout;
}

namespace vorn::text::run {

// One grapheme: where it starts in the text, its x in device pixels and its first glyph. The last
// entry closes the text: its length, the total width and the glyph count.
struct Boundary {
  uint32_t offset = 0;
  float x = 0;
  uint32_t glyph = 0;
};

struct RunFace {
  std::vector<int16_t> coords;
  glyph_emit::Face face;
};

struct RunGlyph {
  uint32_t id = 0;
  float x = 0;  // pen position plus the glyph's own x offset
  float y = 0;  // the glyph's y offset
  uint32_t run = 0;
};

struct RunLayout {
  std::vector<Boundary> boundaries;  // sorted by offset; the last one closes the text
  std::vector<RunFace> runs;
  std::vector<RunGlyph> glyphs;      // grouped by grapheme in text order
  std::shared_ptr<sys::paragraph::Layout> layout;

  // The x of the boundary at exactly `index`; absent between boundaries and at the last one.
  std::optional<float> x(uint32_t index) const;
  // The entry of the grapheme starting at `index`; absent between boundaries and at the last one.
  std::optional<size_t> grapheme_at(uint32_t index) const;
};

// Builds a run layout from a one-line layout of `text`.
RunLayout build(std::shared_ptr<sys::paragraph::Layout> layout);

// Byte offsets of every extended grapheme cluster start of a UTF-8 text.
std::vector<uint32_t> grapheme_starts(std::string_view text);

}  // namespace vorn::text::run
