#pragma once
// Tab stops every four columns in monospaced text.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/text/engine/font_spec.h"

namespace vorn::text {

struct TabStop {
  uint32_t offset = 0;  // byte of the tab
  uint32_t spaces = 0;  // 1 to 4 columns to the next stop
  bool operator==(const TabStop&) const = default;
};

// Tabs of the byte ranges given (each walked from column 0; a line feed resets the column).
// Ranges whose ends are not character boundaries are skipped.
std::vector<TabStop> tab_stops_in(std::string_view text, std::span<const std::pair<uint32_t, uint32_t>> ranges);

// Tabs inside the spans marked monospaced.
std::vector<TabStop> mono_tab_stops(std::string_view text, std::span<const Span> spans);

}  // namespace vorn::text
