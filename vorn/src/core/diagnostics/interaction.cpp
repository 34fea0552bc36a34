/*
 * Adds a phase's milliseconds to the calling thread's sums; a slot above 5 is fatal.
 */
#include "vorn/src/core/diagnostics/interaction.h"

#include "base/src/fatal.h"

namespace vorn::diagnostics::interaction {

double add(std::size_t slot, double milliseconds) {
  if (slot >= TIMES.size()) vorn::fatal("interaction phase out of range");
  TIMES[slot] += milliseconds;
  return TIMES[slot];
}

}  // namespace vorn::diagnostics::interaction
