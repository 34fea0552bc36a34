#pragma once
// What the action dispatcher keeps between actions (input/dispatch.cpp): the interaction timing
// and what the commits of the open interaction took over, the tooling's dispatch hook, and the
// carry of one drag's events.
#include <functional>
#include <string>

#include "vorn/src/engine/runtime/input/interaction/timing.h"

namespace vorn::runtime::dispatch_state {

struct DispatchState {
  interaction_timing::Timing timing;
  // What the commits since the last closed interaction took over without rebuilding; kept only
  // while timing is on.
  interaction_timing::Reused reused;
  // Tooling: told of every action run, with its variant name, its element and whether it was
  // handled.
  std::function<void(const char* name, const std::string& key, bool handled)> on_dispatched;
  float drag_carry = 0;  // survives between the events of one drag
};

}  // namespace vorn::runtime::dispatch_state
