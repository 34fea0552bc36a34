#include "vorn/src/runtime/commit/fast_roads.h"

#include <utility>

#include "vorn/src/runtime/commit/measure.h"

namespace vorn::runtime::fast_roads {

// Relayout and row remounting come with the virtual-list work, which replaces these bodies.
// Until then both give up before building anything, so every commit takes the full pass.
std::optional<commit::Measured> relayout(Runtime&) { return std::nullopt; }

std::pair<Remount, std::optional<commit::Measured>> remount_virtuals(Runtime&) {
  return {Remount::MeasureAgain, std::nullopt};
}

}  // namespace vorn::runtime::fast_roads
