#pragma once
// A target's box as shown: its laid-out box moved by the scroll offsets of the viewports it lies
// in. An anchored ancestor's placement is already part of the laid-out box, and walking stops
// there. Sticky pinning joins when scrolling lands.
#include <span>

#include "vorn/src/runtime/anchor.h"

namespace vorn::runtime::sticky {

anchor::Box anchored_target(std::span<const types::Node> nodes, const anchor::ScrollStates& scroll_states, size_t t,
                            float W, float H);

}  // namespace vorn::runtime::sticky
