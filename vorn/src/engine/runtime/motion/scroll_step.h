#pragma once
// The pieces of the per-frame scroll step that are plain arithmetic: the decay of fling momentum,
// the spring glide of one axis, and the touch momentum with its edge spring.
#include <cstdint>
#include <optional>

namespace vorn::runtime::scroll_motion {

// Fling momentum decays as e^(-2.002 t); the factor for one step of `dt` seconds.
float decay(float dt);
// One momentum step of one axis with that factor: the exact integral of the decaying velocity,
// stopping dead at either end. True when the axis moved (|velocity| was above 1).
bool momentum(double& offset, float& velocity, double max, float e);
// One touch-momentum step after the fingers lifted: decay inside [0, max], outside it a
// critically damped spring (omega 14) back to the nearest edge. Nothing clamps the offset.
void touch_momentum(double& offset, float& velocity, double max, float dt);

}  // namespace vorn::runtime::scroll_motion

namespace vorn::runtime::scroll_offset {

// One glide step of one axis toward `target`; true while gliding. A missing velocity means no
// glide; the glide settles on the target within 0.1 points at under 4 points per second.
bool glide_axis(double& offset, std::optional<float>& velocity, float duration, float bounce, double target, float dt);

}  // namespace vorn::runtime::scroll_offset
