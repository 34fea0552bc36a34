#pragma once
// Reading a recording back from its JSON form, strictly: every field present with its exact
// type and range, nothing else, and frames that a sampler could have written.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "vorn/src/motion_gate/sampler.h"

namespace vorn::tools::motion_gate_probe {

// The largest window side, in points, and the most grid cells a recording may hold over all its
// frames: a recording read from outside must not ask for unbounded memory.
inline constexpr double kMaxSide = 16384;
inline constexpr double kMaxCells = double(1u << 26);

// The recording as its sampler would have left it (grids rasterised the same way). The error is
// one line naming the field.
std::expected<std::unique_ptr<motion_gate::Sampler>, std::string> read_recording(std::string_view json);

}  // namespace vorn::tools::motion_gate_probe
