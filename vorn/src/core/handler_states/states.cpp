/*
 * Hands kWrongStateType to fatal when States::get matches neither reference.
 */
#include "vorn/src/core/handler_states/states.h"

#include "base/src/fatal.h"

namespace vorn::states {

void wrong_state_type() { fatal(kWrongStateType); }

}  // namespace vorn::states
