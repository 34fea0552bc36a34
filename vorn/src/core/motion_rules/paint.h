#pragma once
// What one element shows at one frame, as the motion gate compares it between frames: colours
// after animation, state overlays and opacity, and the paint numbers beside them; and the
// channels that turn it into comparable values.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/src/core/color/color.h"

namespace vorn::motion_gate::check::paint {

struct Paint {
  std::optional<std::pair<uint64_t, uint64_t>> image;  // signature of the element's pixels
  color::Color fill;          // base fill with the state overlays over it; alpha × opacity
  color::Color border;        // zero without a border width
  color::Color text_color;
  color::Color shadow;        // the first outer shadow's
  color::Color gradient_from;
  color::Color outline;       // not multiplied by opacity
  color::Color gradient_to;
  float hover = 0;            // hover strength, 0 to 1
  float press = 0;            // press strength, 0 to 1
  std::optional<std::array<float, 4>> effect;
  float radius = 0;
  float border_width = 0;
  float blur = 0;
  float backdrop_blur = 0;
  float shadow_blur = 0;  // reach of the first outer shadow: max |offset| + blur + |spread|
  uint32_t z = 0;         // paint order
  uint16_t marks = 0;     // motion marks of the element and its ancestors, united
  uint16_t at_once = 0;   // channels the element's transition changes at once
  bool instant = false;   // the element's paint landed at once this frame
};

// The channels changing at once: `same_curve` (or `instant` without a curve) on the blur bit,
// and with `instant` every colour and shape channel the motion spec lands at once.
constexpr uint16_t at_once(bool instant, std::optional<bool> same_curve) {
  const bool t = same_curve.value_or(instant);
  return uint16_t((t ? 1u : 0u) << 8) | (instant ? 0x047Bu : 0u);
}

// A channel's value: six components scaled so that 1.0 is one noticeable step.
using Value = std::array<float, 6>;

struct Channel {
  const char* name;
  Value (*value)(const Paint& paint);
  // How much a step counts, from the paint and the element's window-clipped visible rectangle.
  float (*weight)(const Paint& paint, float w, float h);
};

inline constexpr size_t kChannelCount = 13;
extern const std::array<Channel, kChannelCount> CHANNELS;

// A colour over black and over white in toe-corrected OKLab, in units of ΔE 0.08.
Value lab(const color::Color& color);
// A channel's value as messages show it ("" for an unknown name).
std::string value(const Paint& paint, std::string_view channel);
// The point an image signature lands on, far from other images' points.
Value image_point(uint64_t s0, uint64_t s1);

}  // namespace vorn::motion_gate::check::paint
