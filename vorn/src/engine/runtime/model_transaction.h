#pragma once
// Running a model function (a handler of the window's host, a desktop member's request, a
// headless run's reopen) in a transaction whose requests the runtime takes up.
#include <utility>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

// Runs `body(model, tx)` and latches and merges what it asked; answers what `body` answered
// (whether the window needs a frame). Telling the runtime it changed is the caller's choice.
template <class M, class F>
bool run_model_transaction(ModelRuntime<M>& rt, F&& body) {
  el::tx::Tx tx = rt.transaction();
  const bool changed = std::forward<F>(body)(rt.model, tx);
  rt.latch_requests(tx);
  action::merge(rt.frame_input.tx, std::move(tx));
  return changed;
}

}  // namespace vorn::runtime
