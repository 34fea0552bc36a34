#pragma once
// Where a window-frame request puts the window. The content size asked for is raised to the
// window's minimum and capped by its maximum; the frame (points, top-left screen coordinates)
// keeps its origin unless centred, and is held inside its screen's visible frame as far as it
// fits there.
#include <array>
#include <optional>

#include "vorn/src/engine/windowing/frame_anim.h"

namespace vorn::window::frame {

using Size = std::array<float, 2>;

// A window's content size limits, in points; a NaN side of the maximum limits nothing.
struct SizeLimits {
  std::optional<Size> min, max;
};

// The window with no minimum of its own is kept at least this big.
inline constexpr Size kDefaultMinimum{420, 400};

// The smallest content size: the limits' minimum, else the default one, capped by the maximum.
Size minimum_size(const SizeLimits& limits);
// A requested content size raised to the minimum, then capped by the maximum, per side. A side
// that is not a finite number keeps `current`'s side, so no frame is ever made of NaN.
Size clamp_size(Size requested, Size current, const SizeLimits& limits);

// The frame a request gives a window whose frame is (or is animating to) `base`, on a screen
// showing `visible`: `size` replaces the base size when given. Centred, the window sits in the
// middle across and a quarter of the free height down; otherwise it keeps its origin. Either way
// it is then pushed back inside the visible frame (or, not centred, inside whatever it already
// covered beyond it); a window bigger than that ends at the visible frame's origin.
Rect requested_frame(const Rect& base, const Rect& visible, std::optional<Size> size, bool centre);

}  // namespace vorn::window::frame
