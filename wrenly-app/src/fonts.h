#pragma once
// The three variable fonts the program carries: Geist, Geist Mono and Fraunces, in that order.
#include <cstdint>
#include <span>
#include <vector>

namespace wrenly_app::fonts {

std::vector<std::span<const uint8_t>> embedded();

}  // namespace wrenly_app::fonts
