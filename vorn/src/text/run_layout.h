#pragma once
// The grapheme boundaries of a single-line run layout, and the x position of a byte index.
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::text::run {

struct Boundary {
  uint32_t offset = 0;  // byte
  float x = 0;
  uint32_t glyph = 0;   // first glyph of the grapheme
};

struct RunLayout {
  std::vector<Boundary> boundaries;  // sorted by offset; the last one closes the text

  // The x of the boundary at exactly `index`; absent between boundaries and at the last one.
  std::optional<float> x(uint32_t index) const;
};

}  // namespace vorn::text::run
