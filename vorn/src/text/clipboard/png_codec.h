#pragma once
// PNG files in memory: 8-bit RGBA pixels in, a PNG file with an sRGB chunk out, and back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::clipboard {

// Nothing when a side is 0, the byte count is not width x height x 4, or the encoder fails.
std::optional<std::string> encode_png(uint32_t width, uint32_t height, std::string_view rgba);

struct RgbaPixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};
// Any PNG turned into 8-bit straight RGBA; nothing when it does not decode or its pixels would
// take more than `max_bytes`.
std::optional<RgbaPixels> decode_png(std::string_view png, size_t max_bytes);

}  // namespace vorn::clipboard
