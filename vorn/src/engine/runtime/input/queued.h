#pragma once
// What input leaves for the frame turn: the actions queued since the last frame and the
// transaction whose requests are carried out after the frame's handlers.
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::runtime::queued_input {

struct QueuedInput {
  action::ActionQueue actions;
  el::tx::Tx tx;  // requests carried out after the frame's handlers
};

}  // namespace vorn::runtime::queued_input
