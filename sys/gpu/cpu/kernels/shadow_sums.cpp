#include "sys/gpu/cpu/kernels/shadow_sums.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "sys/gpu/cpu/cpu_backend.h"

namespace gpu::cpu::uber {

void shadow_sums4(const ShadowRow& row, const float* profile, float profile_curved, float k, float shift, int base,
                  int n, float* cov) {
  const __m128 half = _mm_set1_ps(0.5f), vshift = _mm_set1_ps(shift), vk = _mm_set1_ps(k);
  const __m128 one = _mm_set1_ps(1.0f), minus_one = _mm_set1_ps(-1.0f);
  for (int i = 0; i < n; i += 4) _mm_store_ps(cov + i, _mm_setzero_ps());
  for (int g = 0; g < row.groups; ++g) {
    const __m128 w = _mm_set1_ps(row.weight[g]);
    if (row.curved[g] == profile_curved) {
      for (int i = 0; i < n; i += 4) {
        _mm_store_ps(cov + i, _mm_add_ps(_mm_load_ps(cov + i), _mm_mul_ps(_mm_loadu_ps(profile + i), w)));
      }
      continue;
    }
    const __m128 c = _mm_set1_ps(row.curved[g]);
    const int rising = row.rising[g], falling = row.falling[g];
    for (int i = 0; i < n; i += 4) {
      const int x = base + i;
      const __m128 px = _mm_add_ps(
          _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))), half), vshift);
      // Whole groups of lanes at or past `rising` (before `falling`) are saturated.
      const __m128 ea = x >= rising ? one : erf4(_mm_mul_ps(_mm_add_ps(px, c), vk));
      const __m128 eb = x + 3 < falling ? minus_one : erf4(_mm_mul_ps(_mm_sub_ps(px, c), vk));
      _mm_store_ps(cov + i, _mm_add_ps(_mm_load_ps(cov + i), _mm_mul_ps(_mm_sub_ps(ea, eb), w)));
    }
  }
}

namespace {

// erf_approx on eight lanes, with the scalar form's operations in its order (as erf4).
__attribute__((target("avx2"))) inline __m256 erf8(__m256 x) {
  const __m256 sign = _mm256_set1_ps(-0.0f), one = _mm256_set1_ps(1.0f);
  const __m256 a = _mm256_andnot_ps(sign, x);
  const __m256 s = _mm256_and_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ), _mm256_or_ps(_mm256_and_ps(x, sign), one));
  __m256 r = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.078108f), a), a);
  r = _mm256_mul_ps(a, _mm256_add_ps(_mm256_set1_ps(0.230389f), r));
  r = _mm256_add_ps(one, _mm256_mul_ps(a, _mm256_add_ps(_mm256_set1_ps(0.278393f), r)));
  r = _mm256_mul_ps(r, r);
  return _mm256_sub_ps(s, _mm256_div_ps(s, _mm256_mul_ps(r, r)));
}

// Premultiplied-over of fill x coverage onto two pixels, their coverages spread over four lanes
// each in `pair`.
__attribute__((target("avx2"))) inline void blend_two(float* px, __m256 pair, __m256 fill8) {
  const __m256 c = _mm256_mul_ps(fill8, pair);
  const __m256 k = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_permute_ps(c, _MM_SHUFFLE(3, 3, 3, 3)));
  _mm256_storeu_ps(px, _mm256_add_ps(c, _mm256_mul_ps(_mm256_loadu_ps(px), k)));
}

}  // namespace

// Eight pixels at a time with every group's term added in a register (each lane still adds the
// groups in order, so the sums are the ones built group after group in memory): the pixels'
// positions are worked out once for all groups and each sum is stored once.
__attribute__((target("avx2"))) void shadow_sums8(const ShadowRow& row, const float* profile, float profile_curved,
                                                   float k, float shift, int base, int n, float* cov) {
  const __m256 half = _mm256_set1_ps(0.5f), vshift = _mm256_set1_ps(shift), vk = _mm256_set1_ps(k);
  const __m256 one = _mm256_set1_ps(1.0f), minus_one = _mm256_set1_ps(-1.0f);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int groups = row.groups;
  bool straight[4];
  for (int g = 0; g < groups; ++g) straight[g] = row.curved[g] == profile_curved;
  for (int i = 0; i < n; i += 8) {
    const int x = base + i;
    const __m256 px = _mm256_add_ps(
        _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), lanes)), half), vshift);
    __m256 sum = _mm256_setzero_ps();
    for (int g = 0; g < groups; ++g) {
      __m256 term;
      if (straight[g]) {
        term = _mm256_loadu_ps(profile + i);
      } else {
        // Whole groups of lanes at or past `rising` (before `falling`) are saturated.
        const __m256 c = _mm256_set1_ps(row.curved[g]);
        const __m256 ea = x >= row.rising[g] ? one : erf8(_mm256_mul_ps(_mm256_add_ps(px, c), vk));
        const __m256 eb = x + 7 < row.falling[g] ? minus_one : erf8(_mm256_mul_ps(_mm256_sub_ps(px, c), vk));
        term = _mm256_sub_ps(ea, eb);
      }
      sum = _mm256_add_ps(sum, _mm256_mul_ps(term, _mm256_set1_ps(row.weight[g])));
    }
    _mm256_storeu_ps(cov + i, sum);
  }
}

__attribute__((target("avx2"))) void blend_shadow_span8(float* px, const float* cov, int n, const float fill[4]) {
  const __m128 fill4 = _mm_loadu_ps(fill);
  const __m256 fill8 = _mm256_set_m128(fill4, fill4);
  int i = 0;
  // Eight coverages read at once and spread in the register.
  for (; i + 8 <= n; i += 8, px += 32) {
    const __m256 eight = _mm256_loadu_ps(cov + i);
    for (int j = 0; j < 4; ++j) {
      const __m256i pick = _mm256_setr_epi32(2 * j, 2 * j, 2 * j, 2 * j, 2 * j + 1, 2 * j + 1, 2 * j + 1, 2 * j + 1);
      blend_two(px + 8 * j, _mm256_permutevar8x32_ps(eight, pick), fill8);
    }
  }
  for (; i + 2 <= n; i += 2, px += 8) blend_two(px, _mm256_set_m128(_mm_set1_ps(cov[i + 1]), _mm_set1_ps(cov[i])), fill8);
  if (i < n) {
    const __m128 c = _mm_mul_ps(fill4, _mm_set1_ps(cov[i]));
    const __m128 k = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(px, _mm_add_ps(c, _mm_mul_ps(_mm_loadu_ps(px), k)));
  }
}

__attribute__((target("avx2"))) void blend_colour_span8(float* px, int n, const float colour[4]) {
  const __m128 c4 = _mm_loadu_ps(colour);
  const __m256 c = _mm256_set_m128(c4, c4);
  const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_permute_ps(c, _MM_SHUFFLE(3, 3, 3, 3)));
  int i = 0;
  for (; i + 2 <= n; i += 2, px += 8) _mm256_storeu_ps(px, _mm256_add_ps(c, _mm256_mul_ps(_mm256_loadu_ps(px), keep)));
  if (i < n) {
    _mm_storeu_ps(px, _mm_add_ps(c4, _mm_mul_ps(_mm_loadu_ps(px), _mm256_castps256_ps128(keep))));
  }
}

bool shadow_sums8_available() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && wide_simd();
}

}  // namespace gpu::cpu::uber

#endif
