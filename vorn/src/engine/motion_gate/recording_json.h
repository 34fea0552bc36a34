#pragma once
// A recording as JSON: written from a sampler that kept its frames' paint lists, and read back
// strictly (every field present with its exact type and range, nothing else, and frames that a
// sampler could have written), so a run's recording can be checked again outside the run.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "vorn/src/engine/motion_gate/sampler.h"

namespace vorn::motion_gate::recording_json {

// The largest window side, in points, and the most grid cells a recording may hold over all its
// frames: a recording read from outside must not ask for unbounded memory.
inline constexpr double kMaxSide = 16384;
inline constexpr double kMaxCells = double(1u << 26);

// The recording as its sampler would have left it (grids rasterised the same way). The error is
// one line naming the field.
std::expected<std::unique_ptr<Sampler>, std::string> read(std::string_view json);

// The sampler's recording with the paint lists it kept (frames without one are written with an
// empty list).
std::string write(const Sampler& sampler);

}  // namespace vorn::motion_gate::recording_json
