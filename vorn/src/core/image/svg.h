#pragma once
// Whole SVG documents rendered by the full SVG renderer into straight-alpha RGBA pixels.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vorn::image {

struct Rgba {
  std::vector<uint8_t> bytes;  // R, G, B, A rows top to bottom
  uint32_t width = 0, height = 0;
};

// `size` is the side in pixels for the document's larger dimension, 0 for automatic (twice the
// document's size); either way it is limited to 1..4096.
std::expected<Rgba, std::string> svg_rgba(std::span<const uint8_t> data, uint32_t size);

// Premultiplied to straight alpha in place (R, G, B, A bytes).
void unpremultiply(std::span<uint8_t> rgba);

}  // namespace vorn::image
