#pragma once
// The last paint, one entry per applied node while `current` (paint/, read by the reports, the
// hit tests and the next commit): whether it drew, where (x, y, width, height), at what scale
// and opacity.
#include <array>
#include <cstdint>
#include <vector>

namespace vorn::runtime::drawn_boxes {

struct DrawnBoxes {
  bool current = false;
  std::vector<uint8_t> drew;
  std::vector<std::array<float, 4>> boxes;
  std::vector<float> scales;
  std::vector<float> opacity;
};

}  // namespace vorn::runtime::drawn_boxes
