#pragma once
// A window point in screen device pixels, for the repeat ticks of a held press.
#include <cstdint>

namespace vorn::runtime::frame {

// The coordinate scaled, rounded half away from zero and offset by the window origin. The sum is
// formed in 64 bits so a far point saturates to the 32-bit range instead of wrapping.
int32_t screen_pixel(float point, float scale, int32_t origin);

}  // namespace vorn::runtime::frame
