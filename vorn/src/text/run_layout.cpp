/*
 * Finds the x position of a byte index by binary search over the sorted grapheme boundaries.
 */
#include "vorn/src/text/run_layout.h"

#include <algorithm>

namespace vorn::text::run {

std::optional<float> RunLayout::x(uint32_t index) const {
  auto after = std::upper_bound(boundaries.begin(), boundaries.end(), index,
                                [](uint32_t i, const Boundary& b) { return i < b.offset; });
  if (after == boundaries.begin()) return std::nullopt;
  auto at = std::prev(after);
  // The closing boundary is refused too, so callers must handle the text's end themselves.
  if (at->offset != index || after == boundaries.end()) return std::nullopt;
  return at->x;
}

}  // namespace vorn::text::run
