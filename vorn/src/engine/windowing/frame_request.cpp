/*
 * Works out the size and origin for a frame request from its arguments alone. clamp_size takes its
 * lower bound from minimum_size, which never exceeds a given maximum.
 */
#include "vorn/src/engine/windowing/frame_request.h"

#include <algorithm>
#include <cmath>

namespace vorn::window::frame {

Size minimum_size(const SizeLimits& limits) {
  Size min = limits.min.value_or(kDefaultMinimum);
  if (limits.max) {
    for (size_t i = 0; i < 2; ++i) {
      // A maximum width of 300 lowers the default minimum of 420 to 300, so the two limits cannot
      // contradict.
      if (!std::isnan((*limits.max)[i])) min[i] = std::min(min[i], (*limits.max)[i]);
    }
  }
  return min;
}

Size clamp_size(Size requested, Size current, const SizeLimits& limits) {
  const Size min = minimum_size(limits);
  Size out{};
  for (size_t i = 0; i < 2; ++i) {
    const float side = std::isfinite(requested[i]) ? requested[i] : current[i];
    float max = limits.max ? (*limits.max)[i] : INFINITY;
    if (std::isnan(max)) max = INFINITY;
    out[i] = std::min(std::max(side, min[i]), max);
  }
  return out;
}

Rect requested_frame(const Rect& base, const Rect& visible, std::optional<Size> size, bool centre) {
  const Size outer = size.value_or(Size{base[2], base[3]});
  Rect out{0, 0, outer[0], outer[1]};
  const float share[2] = {0.5f, 0.25f};
  for (size_t i = 0; i < 2; ++i) {
    const float visible_far = visible[i] + visible[i + 2];
    float origin = 0, low = 0, high = 0;
    if (centre) {
      // A 400 by 400 window on a 1000 by 800 area at 0,0 lands at x 300, y 100.
      origin = visible[i] + std::floor((visible[i + 2] - outer[i]) * share[i]);
      low = visible[i];
      high = visible_far - outer[i];
    } else {
      origin = base[i];
      low = std::min(base[i], visible[i]);
      high = std::max(base[i] + base[i + 2], visible_far) - outer[i];
    }
    // The lower bound is applied last because high falls below low when the window is too big;
    // std::clamp would be undefined there.
    out[i] = std::max(std::min(origin, high), low);
  }
  return out;
}

}  // namespace vorn::window::frame
