#pragma once
// The two fast roads of the commit. Each gives up when it cannot stand in for a full measure
// pass, and the commit then runs the full pass in the same commit.
#include <cstdint>
#include <optional>
#include <utility>

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::commit { struct Measured; }

namespace vorn::runtime::fast_roads {

// Lays the committed nodes out again at the new viewport; none when it declines.
std::optional<commit::Measured> relayout(Runtime& rt);

// What remounting virtual rows ended with: a measured commit; a window that moved once laid
// out (measure fully from the restored nodes); or a row holding a list of its own (nothing was
// touched: measure again from the start).
enum class Remount { Measured, MeasureFully, MeasureAgain };
// Remounts the rows of virtual lists after a scroll; the measured commit when it succeeded.
std::pair<Remount, std::optional<commit::Measured>> remount_virtuals(Runtime& rt);

// Whether every virtual list can be remounted in place: it has a row source whose row count
// matches its keys, its node is a growth stack and its viewport a vertical scroller, both in
// the applied list, and no list lies inside another's rows.
bool lists_steady(const Runtime& rt);

// How often each road ended which way on this thread (for tests and benchmarks).
struct RoadCounts {
  uint64_t remounted = 0, rewindowed = 0, nested = 0;
  uint64_t relaid = 0, declined = 0;
};
inline thread_local RoadCounts COUNTS;

}  // namespace vorn::runtime::fast_roads
