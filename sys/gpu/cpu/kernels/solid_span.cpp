#include "sys/gpu/cpu/kernels/solid_span.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "sys/gpu/cpu/kernels/shadow_sums.h"

namespace gpu::cpu::uber {

__attribute__((target("avx2"))) void fill_span8(float* px, int n, const float colour[4]) {
  const __m128 c4 = _mm_loadu_ps(colour);
  const __m256 c8 = _mm256_set_m128(c4, c4);
  int i = 0;
  for (; i + 4 <= n; i += 4, px += 16) _mm256_storeu_ps(px, c8), _mm256_storeu_ps(px + 8, c8);
  for (; i < n; ++i, px += 4) _mm_storeu_ps(px, c4);
}

__attribute__((target("avx2,f16c"))) void composite_span8(float* px, const std::uint16_t* texels, int n, float opacity) {
  const __m256 o = _mm256_set1_ps(opacity), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  int i = 0;
  for (; i + 2 <= n; i += 2, px += 8, texels += 8) {
    const __m256 c = _mm256_mul_ps(_mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texels))), o);
    const int zeros = _mm256_movemask_ps(_mm256_cmp_ps(c, zero, _CMP_EQ_OQ));
    if (zeros == 0xFF) continue;
    const __m256 dst = _mm256_loadu_ps(px);
    const __m256 k = _mm256_sub_ps(one, _mm256_permute_ps(c, _MM_SHUFFLE(3, 3, 3, 3)));
    __m256 out = _mm256_add_ps(c, _mm256_mul_ps(dst, k));
    if ((zeros & 0x0F) == 0x0F) out = _mm256_blend_ps(out, dst, 0x0F);
    if ((zeros & 0xF0) == 0xF0) out = _mm256_blend_ps(out, dst, 0xF0);
    _mm256_storeu_ps(px, out);
  }
  if (i < n) {
    const __m128 c = _mm_mul_ps(_mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels))), _mm_set1_ps(opacity));
    if (_mm_movemask_ps(_mm_cmpeq_ps(c, _mm_setzero_ps())) == 0xF) return;
    const __m128 k = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(px, _mm_add_ps(c, _mm_mul_ps(_mm_loadu_ps(px), k)));
  }
}

bool composite_span8_available() {
  static const bool f16c = __builtin_cpu_supports("f16c");
  return f16c && shadow_sums8_available();
}

}  // namespace gpu::cpu::uber

#endif
