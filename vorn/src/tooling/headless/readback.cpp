#include "vorn/src/tooling/headless/readback.h"

#include <cstring>

namespace vorn::tooling::record {

std::vector<std::uint8_t> unpad(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                                std::uint32_t padded_row) {
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> out(row * height);
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memcpy(out.data() + r * row, bytes.data() + std::size_t(r) * padded_row, row);
  }
  return out;
}

}  // namespace vorn::tooling::record
