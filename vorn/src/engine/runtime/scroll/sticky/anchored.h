#pragma once
// A target's box as shown: its laid-out box moved by the scroll offsets of the viewports it lies
// in, by the pinning of every sticky header around it, and by an anchored ancestor's placement
// against its own target where that target shows now.
#include <span>

#include "vorn/src/engine/runtime/anchor.h"

namespace vorn::runtime::sticky {

anchor::Box anchored_target(std::span<const types::Node> nodes, const anchor::ScrollStates& scroll_states, size_t t,
                            float W, float H);

// How far node `k`'s own sticky spec moves it along x (`across`) or y to stay pinned in its
// nearest viewport on that axis, once pinned ancestors inside that viewport have moved it (and its
// parent) by `carried`; 0 when it is not sticky on that axis. The keep override of the paint pass
// plays no part here.
float sticky_shift(std::span<const types::Node> nodes, const anchor::ScrollStates& scroll_states, size_t k, bool across,
                   float carried = 0);

}  // namespace vorn::runtime::sticky
