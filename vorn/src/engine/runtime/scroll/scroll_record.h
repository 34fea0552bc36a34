#pragma once
// What scrolling keeps per viewport between frames (motion/scroll_step.cpp, input/wheel.cpp,
// input/touch.cpp): each viewport's scroll state and the one touch scroll in progress.
#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/engine/runtime/scroll/touch.h"
#include "vorn/src/engine/runtime/node_states.h"

namespace vorn::runtime::scroll_record {

struct ScrollRecord {
  FxHashMap<vorn_motion::props::NodeId, types::ScrollState> states;
  scroll::TouchScroll touch;
};

}  // namespace vorn::runtime::scroll_record
