#pragma once
// What one element shows at one frame, as the motion gate compares it between frames: colours
// after animation, state overlays and opacity, and the paint numbers beside them.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "vorn/src/color/color.h"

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
  std::array<float, 2> overlays{};  // hover and press strengths, 0 to 1
  std::optional<std::array<float, 4>> effect;
  float radius = 0;
  float border_width = 0;
  float blur = 0;
  float backdrop_blur = 0;
  float shadow_blur = 0;  // reach of the first outer shadow: max |offset| + blur + |spread|
  uint32_t z = 0;         // paint order
  uint16_t marks = 0;     // flag words of the element and its ancestors, united
  uint16_t at_once = 0;   // channels the element's transition changes at once
  uint8_t instant = 0;    // the node's mode byte
};

// The channels changing at once: `same_curve` (or `instant` without a curve) on the blur bit,
// and with `instant` every colour and shape channel the motion spec lands at once.
constexpr uint16_t at_once(bool instant, std::optional<bool> same_curve) {
  const bool t = same_curve.value_or(instant);
  return uint16_t((t ? 1u : 0u) << 8) | (instant ? 0x047Bu : 0u);
}

}  // namespace vorn::motion_gate::check::paint
