/*
 * Keeps no state, so the reset has nothing to do.
 */
#include "vorn/src/video/video.h"

namespace vorn::video {

void headless_reset() {}

}  // namespace vorn::video
