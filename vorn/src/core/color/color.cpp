/*
 * Converts linear-light colours to and from Oklab, to hex text, and to four float lanes and back.
 * Lanes hold Oklab values multiplied by alpha, so when lanes are mixed a nearly transparent colour
 * adds little of its hue.
 */
#include "vorn/src/core/color/color.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "vorn-motion/src/value.h"

namespace vorn::color {
namespace {

// std::clamp hands NaN back unchanged, so it is caught first.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// A NaN channel writes as 0, as it reads back from lanes.
int to_byte(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
}

}  // namespace

Color Color::from_oklab(const Oklab& o) {
  const auto rgb = vorn_motion::value::oklab_to_linear(o.l, o.a, o.b);
  return {clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2]), clamp01(o.alpha)};
}

std::string Color::hex() const {
  // The transfer clamps to [0, 1], so out-of-range channels land on 0 or 255.
  auto encoded = [](float c) { return to_byte(vorn_motion::value::linear_to_srgb(c)); };
  // Alpha skips the sRGB transfer, as it is not a light value: 0.5 becomes 127.5, rounds to 128
  // and prints as 80.
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", encoded(r), encoded(g), encoded(b), to_byte(a));
}

void Color::write_lanes(std::span<float> lanes) const {
  vorn_motion::value::require_lanes(lanes.size(), 4);
  const auto lab = vorn_motion::value::linear_to_oklab(r, g, b);
  lanes[0] = lab.l * a;
  lanes[1] = lab.a * a;
  lanes[2] = lab.b * a;
  lanes[3] = a;
}

Color Color::read_lanes(std::span<const float> lanes) {
  vorn_motion::value::require_lanes(lanes.size(), 4);
  const float alpha = std::clamp(lanes[3], 0.0f, 1.0f);
  // Near zero alpha the division below would blow up rounding noise, so the default colour is
  // returned instead.
  if (alpha <= 0.000001f) return {};
  const auto rgb = vorn_motion::value::oklab_to_linear(lanes[0] / alpha, lanes[1] / alpha, lanes[2] / alpha);
  return {clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2]), alpha};
}

}  // namespace vorn::color
