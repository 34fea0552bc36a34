#pragma once
// What the kept-frame record compares and keeps, read off the runtime after its frame step and
// off the window's surface: the unchanged-frame test and the settle after a present ask the
// same questions of the same frame.
#include <optional>

#include "sys/gpu/gpu.h"
#include "vorn/src/engine/windowing/presented.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::window::host {

// `wall_wake`: the runtime's next timer as an instant of the window's clock, none when it waits
// for nothing.
presented::FrameFacts frame_facts(const runtime::Runtime& runtime, const gpu::SurfaceConfiguration& config,
                                  std::optional<presented::Instant> wall_wake);

}  // namespace vorn::window::host
