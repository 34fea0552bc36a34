#include "vorn/src/tooling/headless/readback.h"


namespace vorn::tooling::record {

std::vector<std::uint8_t> unpad(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                                std::uint32_t padded_row) {
  const std::size_t row = std::size_t(width) * 4;
  // Built by appending rows, so the frame's bytes are written once (no zero fill first).
  std::vector<std::uint8_t> out;
  if (row == padded_row) {
    out.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(row * height));
    return out;
  }
  out.reserve(row * height);
  for (std::uint32_t r = 0; r < height; ++r) {
    const auto start = bytes.begin() + std::ptrdiff_t(std::size_t(r) * padded_row);
    out.insert(out.end(), start, start + std::ptrdiff_t(row));
  }
  return out;
}

}  // namespace vorn::tooling::record
