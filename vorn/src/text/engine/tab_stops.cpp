/*
 * Finds the tabs in byte ranges of UTF-8 text and works out how many columns each one takes to
 * reach the next multiple of four.
 */
#include "vorn/src/text/engine/tab_stops.h"

#include <algorithm>

namespace vorn::text {

namespace {
// The end of the text counts as a boundary; testing it first keeps the index in range.
bool boundary(std::string_view text, uint32_t at) {
  return at >= text.size() || (uint8_t(text[at]) & 0xC0) != 0x80;
}
}  // namespace

std::vector<TabStop> tab_stops_in(std::string_view text, std::span<const std::pair<uint32_t, uint32_t>> ranges) {
  std::vector<TabStop> out;
  for (auto [start, end] : ranges) {
    end = std::min<uint32_t>(end, uint32_t(text.size()));
    if (start >= end || !boundary(text, start) || !boundary(text, end)) continue;
    uint32_t column = 0;
    for (uint32_t i = start; i < end; ++i) {
      uint8_t b = uint8_t(text[i]);
      if ((b & 0xC0) == 0x80) continue;  // continuation bytes belong to the character before
      if (b == '\t') {
        // In "ab" and a tab the column is 2, so n is 2; a tab already on a stop takes the full 4.
        uint32_t n = 4 - column % 4;
        out.push_back({i, n});
        column += n;
      } else if (b == '\n') {
        column = 0;
      } else {
        column += 1;
      }
    }
  }
  return out;
}

std::vector<TabStop> mono_tab_stops(std::string_view text, std::span<const Span> spans) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const Span& s : spans) {
    if (s.mono && s.start < std::min<uint32_t>(s.end, uint32_t(text.size()))) ranges.push_back({s.start, s.end});
  }
  return tab_stops_in(text, ranges);
}

}  // namespace vorn::text
