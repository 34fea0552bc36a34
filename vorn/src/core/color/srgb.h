#pragma once
// Colours written the way designers give them: sRGB-encoded 0..255 channels, decoded into the
// framework's linear light.
#include <cmath>

#include "vorn/src/core/color/color.h"

namespace vorn::color {

// One sRGB-encoded channel (0..255) in linear light.
inline float srgb_byte_to_linear(int byte) {
  const float v = float(byte) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// A colour of sRGB-encoded 0..255 channels and a straight alpha.
inline Color from_srgb8(int r, int g, int b, float a = 1) {
  return Color{srgb_byte_to_linear(r), srgb_byte_to_linear(g), srgb_byte_to_linear(b), a};
}

}  // namespace vorn::color
