#pragma once
// Stretches written into float tile rows by the commonest writes of a frame: one opaque colour
// (backgrounds and the insides of cards) and a layer's texels composited over.
#include <cstdint>

namespace gpu::cpu::uber {

#if defined(__SSE2__)
// `colour` (RGBA floats) into pixels [0, n) of px, two pixels a 32-byte store; where AVX2 is
// there (see shadow_sums8_available).
void fill_span8(float* px, int n, const float colour[4]);
// Premultiplied-over of texels[i] x opacity (four 16-bit floats a pixel) onto pixel i of px for
// i < n, two pixels a register, each lane as the per-pixel rule does it: c = texel x opacity,
// dst = c + dst x (1 - c.a); a pixel whose c is zero in every channel is left alone. Where
// composite_span8_available says so.
void composite_span8(float* px, const std::uint16_t* texels, int n, float opacity);
// The same over an sRGB target's float tile, each pixel blended over first rounded to what the
// target keeps (`kept`: tile_store.h's srgb_kept_values), the bits round_to_stored gives it.
void composite_rounded_span8(float* px, const std::uint16_t* texels, int n, float opacity, const float* kept);
// Both from texels drawn in floats and not yet rounded to half: each is rounded to half and back
// as it is read, so the pixels come out as from the half-float texels those floats store as.
void composite_span8(float* px, const float* texels, int n, float opacity);
void composite_rounded_span8(float* px, const float* texels, int n, float opacity, const float* kept);
// Four floats rounded to half and back, as composite_span8 rounds each texel.
void round_to_half4(const float* in, float* out);
bool composite_span8_available();
#endif

}  // namespace gpu::cpu::uber
