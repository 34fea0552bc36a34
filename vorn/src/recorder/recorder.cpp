/*
 * Resetting does nothing here, so repeated calls are harmless no-ops.
 */
#include "vorn/src/recorder/recorder.h"

namespace vorn::recorder {

void headless_reset() {}

}  // namespace vorn::recorder
