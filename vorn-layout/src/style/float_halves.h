#pragma once
// The compact style keeps some floats as their upper 16 bits: a value fits when its lower 16 bits
// are zero, so storing the half loses nothing.
#include <bit>
#include <cstdint>

namespace vorn_layout::style {

inline bool fits_hi(float f) { return (std::bit_cast<uint32_t>(f) & 0xFFFFu) == 0; }
inline uint16_t hi_of(float f) { return static_cast<uint16_t>(std::bit_cast<uint32_t>(f) >> 16); }

}  // namespace vorn_layout::style
