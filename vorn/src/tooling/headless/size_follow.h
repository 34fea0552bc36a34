#pragma once
// A window without a native host following the view's animated size requests: the spring a
// window host would run on its frame, here carrying the viewport, held within the window's
// minimum and maximum size and set on whole device pixels. The single-window loop and every
// member of a desktop run keep one each.
#include <array>
#include <optional>

#include "vorn/src/engine/windowing/frame_anim.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling::headless {

class SizeFollow {
 public:
  SizeFollow() = default;
  // Bounds in points; a bound that is not a number holds nothing on its axis.
  SizeFollow(std::array<float, 2> min_size, std::optional<std::array<float, 2>> max_size);

  // Takes the runtime's pending window-size request. An animated one sets the size on its way,
  // from where it is now, starting at `start`; any other is dropped: nothing but its script and
  // its animations sizes a window here.
  void take(runtime::Runtime& runtime, double start);
  // The size at `t` on whole device pixels at `scale`, when it differs from `current`; the
  // animation ends once `t` reaches its end.
  std::optional<std::array<float, 2>> at(double t, std::array<float, 2> current, float scale);
  bool running() const { return anim_.has_value(); }

 private:
  std::array<float, 2> min_{0, 0};
  std::optional<std::array<float, 2>> max_;
  std::optional<window::frame::FrameAnim> anim_;
};

}  // namespace vorn::tooling::headless
