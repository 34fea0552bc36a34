#pragma once
// Evidence behind a finding: a text dump of chosen elements' snaps, and a contact sheet of the
// window around one frame with the elements outlined and one element's paint as swatches.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/core/motion_rules/rules.h"

namespace vorn::motion_gate::check::evidence {

// One line per track whose path contains `filter`, then one per snap with first ≤ frame < end.
std::string dump(const Recording& r, std::string_view filter, uint64_t first, uint64_t end);

struct Sheet {
  uint64_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 8-bit RGB, row by row
};

// The largest side a sheet may have, in pixels.
inline constexpr uint64_t kMaxSheetSide = 16384;

// The contact sheet of the frames around `frame`; an error text (one line) when no recorded frame
// lies near it or a side would pass kMaxSheetSide.
std::expected<Sheet, std::string> sheet(const Recording& r, uint64_t frame, std::string_view filter);

}  // namespace vorn::motion_gate::check::evidence
