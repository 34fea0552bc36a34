#pragma once
// The two fast roads of the commit. Each gives up when it cannot stand in for a full measure
// pass, and the commit then runs the full pass in the same commit.
#include <optional>
#include <utility>

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::commit { struct Measured; }

namespace vorn::runtime::fast_roads {

// Lays the committed nodes out again at the new viewport; none when it declines.
std::optional<commit::Measured> relayout(Runtime& rt);

// What remounting virtual rows ended with.
enum class Remount { Measured, MeasureFully, MeasureAgain };
// Remounts the rows of virtual lists after a scroll; the measured commit when it succeeded.
std::pair<Remount, std::optional<commit::Measured>> remount_virtuals(Runtime& rt);

}  // namespace vorn::runtime::fast_roads
