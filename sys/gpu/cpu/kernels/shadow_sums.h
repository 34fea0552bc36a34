#pragma once
// A shadow row's error-function sums over a span of pixels, several lanes at a time: for each
// group of the row in turn, every pixel's sum gains (erf((px + c) k) - erf((px - c) k)) x w, with
// erf exactly +-1 where the row says it is saturated and the column profile read for the group
// whose curved half width is the straight one. Each lane does shadow_grouped's operations in
// its order, so the sums agree with it to the bit.
#include "sys/gpu/cpu/kernels/shadow_rows.h"

namespace gpu::cpu::uber {

// Lanes may run this many pixels past the span: cov needs room up to the next multiple of 8,
// and the profile this many values past the span's last pixel.
constexpr int SHADOW_SUMS_SLACK = 7;

#if defined(__SSE2__)
// Pixels [base, base + n) into cov[0, n); profile[i] is the straight group's difference at
// pixel base + i (unused when no group is straight).
void shadow_sums4(const ShadowRow& row, const float* profile, float profile_curved, float k, float shift, int base,
                  int n, float* cov);
// The same eight lanes at a time, where the processor has AVX2.
void shadow_sums8(const ShadowRow& row, const float* profile, float profile_curved, float k, float shift, int base,
                  int n, float* cov);
// Premultiplied-over of fill x cov[i] onto pixel i of px (RGBA floats) for i < n, two pixels a
// register, each lane as the four-lane blend does it: c = fill x cov, dst = c + dst x (1 - c.a).
void blend_shadow_span8(float* px, const float* cov, int n, const float fill[4]);
// Premultiplied-over of one colour onto n pixels, two a register, each lane as the four-lane
// blend does it.
void blend_colour_span8(float* px, int n, const float colour[4]);
// Whether the eight-lane forms may run: AVX2 is there and tests have not switched wide lanes off.
bool shadow_sums8_available();
#endif

}  // namespace gpu::cpu::uber
