#pragma once
// Timing of one interaction, from its input to the frame that presents it: a per-thread switch
// and six per-phase sums in milliseconds. Text layout adds to slot 3.
#include <array>
#include <cstddef>

namespace vorn::diagnostics::interaction {

inline thread_local bool ACTIVE = false;
inline thread_local std::array<double, 6> TIMES{};

// Adds the milliseconds to the slot and returns the slot's new sum.
double add(std::size_t slot, double milliseconds);

}  // namespace vorn::diagnostics::interaction
