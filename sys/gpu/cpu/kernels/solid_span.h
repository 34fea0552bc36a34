#pragma once
// A stretch of one opaque colour written into a float tile row, the commonest write of a frame
// (backgrounds and the insides of cards).

namespace gpu::cpu::uber {

#if defined(__SSE2__)
// `colour` (RGBA floats) into pixels [0, n) of px, two pixels a 32-byte store; where AVX2 is
// there (see shadow_sums8_available).
void fill_span8(float* px, int n, const float colour[4]);
#endif

}  // namespace gpu::cpu::uber
