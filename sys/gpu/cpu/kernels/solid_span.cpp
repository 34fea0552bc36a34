#include "sys/gpu/cpu/kernels/solid_span.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace gpu::cpu::uber {

__attribute__((target("avx2"))) void fill_span8(float* px, int n, const float colour[4]) {
  const __m128 c4 = _mm_loadu_ps(colour);
  const __m256 c8 = _mm256_set_m128(c4, c4);
  int i = 0;
  for (; i + 4 <= n; i += 4, px += 16) _mm256_storeu_ps(px, c8), _mm256_storeu_ps(px + 8, c8);
  for (; i < n; ++i, px += 4) _mm_storeu_ps(px, c4);
}

}  // namespace gpu::cpu::uber

#endif
