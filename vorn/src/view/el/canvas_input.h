#pragma once
// An element's own handling of wheel steps and trackpad gestures (and the extra pointer buttons
// it takes), kept apart from the other handlers because few elements have it.
#include <array>
#include <cstdint>

#include "vorn/src/core/callback/callback.h"

namespace vorn::states { class States; }
namespace vorn::el::tx { class Tx; }

namespace vorn::input::canvas_input {

// One wheel step as a handler receives it; `point` is local to the element by then.
struct WheelEvent {
  std::array<float, 2> delta{};
  std::array<float, 2> point{};
  uint8_t phase = 1;  // 0 began, 1 changed, 2 ended
  std::array<uint8_t, 4> flags{};
  uint8_t extra = 0;
  uint16_t word = 0;
  friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

// A magnify or rotate step: the amount, the local point and the phase byte.
struct GestureStep {
  float amount = 0;
  std::array<float, 2> point{};
  uint8_t phase = 0;
  friend bool operator==(const GestureStep&, const GestureStep&) = default;
};

// Each handler answers true when it took the step.
struct CanvasInput {
  el::Callback<bool(states::States&, const WheelEvent&, el::tx::Tx&)> wheel;
  el::Callback<bool(states::States&, const GestureStep&, el::tx::Tx&)> magnify;
  el::Callback<bool(states::States&, const GestureStep&, el::tx::Tx&)> rotate;
  el::Callback<bool(states::States&, std::array<float, 2>, el::tx::Tx&)> smart_magnify;
  uint8_t buttons = 0;  // bit 0: the middle button; bits 1 to 3: buttons 3 to 5
  friend bool operator==(const CanvasInput&, const CanvasInput&) = default;
};

}  // namespace vorn::input::canvas_input
