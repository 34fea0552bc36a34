#pragma once
// Puts a tracker behind a runtime's interaction-timing hooks. Timing then follows the collector
// gate: while the gate is off the runtime pays one test per action and per frame.
#include <memory>

#include "vorn/src/tooling/interaction/tracker.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling::interaction {

// The tracker now serving the runtime; it lives as long as the runtime's hooks hold it.
std::shared_ptr<Tracker> install(runtime::Runtime& rt);

}  // namespace vorn::tooling::interaction
