/*
 * Finds the word a byte belongs to by binary search over start offsets, which must be sorted, and
 * turns the time since that word's start into an opacity.
 */
#include "vorn/src/engine/runtime/paint/content/reveal.h"

#include <algorithm>

namespace vorn::runtime::paint_content {

float Reveal::alpha(uint32_t offset) const {
  if (!state) return 1;
  const auto& words = state->words;
  // The last entry starting at or before the byte.
  auto after = std::upper_bound(words.begin(), words.end(), offset,
                                [](uint32_t b, const std::pair<uint32_t, double>& w) { return b < w.first; });
  if (after == words.begin()) return 1;
  const double start = std::prev(after)->second;
  if (duration <= 0) return node_time >= start ? 1.0f : 0.0f;
  const float x = std::clamp(float((node_time - start) / duration), 0.0f, 1.0f);
  const float rest = 1 - x;
  // Halfway through the fade x and rest are 0.5, giving 1 - 0.125 = 0.875.
  return 1 - rest * rest * rest;
}

}  // namespace vorn::runtime::paint_content
