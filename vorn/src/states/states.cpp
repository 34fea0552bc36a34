/*
 * Reports a wrong state type by passing kWrongStateType to fatal.
 */
#include "vorn/src/states/states.h"

#include "vorn/src/base/fatal.h"

namespace vorn::states {

void wrong_state_type() { fatal(kWrongStateType); }

}  // namespace vorn::states
