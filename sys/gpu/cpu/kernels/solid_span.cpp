#include "sys/gpu/cpu/kernels/solid_span.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "sys/gpu/cpu/kernels/shadow_sums.h"
#include "sys/gpu/cpu/tile_shape.h"
#include "sys/gpu/cpu/tile_store.h"

namespace gpu::cpu::uber {

__attribute__((target("avx2"))) void fill_span8(float* px, int n, const float colour[4]) {
  const __m128 c4 = _mm_loadu_ps(colour);
  const __m256 c8 = _mm256_set_m128(c4, c4);
  int i = 0;
  for (; i + 4 <= n; i += 4, px += 16) _mm256_storeu_ps(px, c8), _mm256_storeu_ps(px + 8, c8);
  for (; i < n; ++i, px += 4) _mm_storeu_ps(px, c4);
}

namespace {

// Which pixels of a pair are zero in all four channels: bit 0 the first, bit 1 the second.
__attribute__((target("avx2"))) inline int zero_pixels(__m256 c) {
  const int lanes = _mm256_movemask_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_EQ_OQ));
  return int((lanes & 0xF) == 0xF) | int((lanes >> 4) == 0xF) << 1;
}

// Premultiplied-over of two pixels c onto dst.
__attribute__((target("avx2"))) inline __m256 composite_over8(__m256 c, __m256 dst) {
  const __m256 k = _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_permute_ps(c, _MM_SHUFFLE(3, 3, 3, 3)));
  return _mm256_add_ps(c, _mm256_mul_ps(dst, k));
}

// What a composite blends over as it finds it, for the plain span.
struct AsFound {
  __attribute__((target("avx2"))) __m256 of(__m256 v, const float*) const { return v; }
};

// Two pixels as an sRGB target keeps them, looked up in `kept` as round_to_stored looks them up.
// A pair equal to the last pair looked up takes its answer, and so does a pair equal to the one
// looked up at the same place of the row above: what a layer is composited over is mostly runs
// of one colour, and the straight sides of cards and shadows beneath repeat row after row.
// Floats that compare equal round alike; NaN never compares equal.
struct KeptPairs {
  // By a pair's place in its tile row (a tile's rows lie TILE_WIDTH float pixels apart), the
  // pair last rounded there and what it became.
  static constexpr std::size_t PLACES = TILE_WIDTH / 2;
  static_assert((PLACES & (PLACES - 1)) == 0, "a pair's place is its address masked");
  struct Above {
    alignas(32) float in[PLACES][8], out[PLACES][8] = {};
    Above() { std::fill_n(&in[0][0], PLACES * 8, NAN); }  // NaN matches nothing
  };
  const float* kept;
  __m256 last_in, last_out;
  Above& above;

  __attribute__((target("avx2"))) __m256 of(__m256 v, const float* at) {
    const std::size_t place = (reinterpret_cast<std::uintptr_t>(at) >> 5) & (PLACES - 1);
    if (_mm256_movemask_ps(_mm256_cmp_ps(v, last_in, _CMP_EQ_OQ)) != 0xFF) {
      last_in = v;
      if (_mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_load_ps(above.in[place]), _CMP_EQ_OQ)) == 0xFF) {
        last_out = _mm256_load_ps(above.out[place]);
        return last_out;
      }
      const __m256 scale = _mm256_setr_ps(65535.0f, 65535.0f, 65535.0f, 255.0f, 65535.0f, 65535.0f, 65535.0f, 255.0f);
      const __m256i alpha_at = _mm256_setr_epi32(0, 0, 0, SRGB_KEPT_ALPHA, 0, 0, 0, SRGB_KEPT_ALPHA);
      const __m256 clamped = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));  // NaN becomes 0
      const __m256i k = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, scale), _mm256_set1_ps(0.5f)));
      last_out = _mm256_i32gather_ps(kept, _mm256_add_epi32(k, alpha_at), 4);
    }
    _mm256_store_ps(above.in[place], v);
    _mm256_store_ps(above.out[place], last_out);
    return last_out;
  }
};

// Layer texels as half floats: two pixels widened from eight halves.
struct Halves {
  const std::uint16_t* at;
  __attribute__((target("avx2,f16c"))) __m256 two(int i) const {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4 * i)));
  }
  __attribute__((target("avx2,f16c"))) __m128 one(int i) const {
    return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + 4 * i)));
  }
};

// Layer texels as drawn in floats, each rounded to half and back as it is read: the value the
// half-float texture would have stored (the conversion store_half_row makes) without storing it.
struct RoundedFloats {
  const float* at;
  __attribute__((target("avx2,f16c"))) __m256 two(int i) const {
    return _mm256_cvtph_ps(_mm256_cvtps_ph(_mm256_loadu_ps(at + 4 * i), _MM_FROUND_TO_NEAREST_INT));
  }
  __attribute__((target("avx2,f16c"))) __m128 one(int i) const {
    return _mm_cvtph_ps(_mm_cvtps_ph(_mm_loadu_ps(at + 4 * i), _MM_FROUND_TO_NEAREST_INT));
  }
};

// A pair's colours c composited onto the two pixels at px, each over what `under` makes of it; a
// pixel whose c is zero (`zero`, from zero_pixels) is left as it was. Nearly every pair has no
// such pixel and is written without a blend back.
template <class Under>
__attribute__((target("avx2"))) inline void composite_pair(float* px, __m256 c, int zero, Under& under) {
  if (zero == 3) return;
  const __m256 dst = _mm256_loadu_ps(px);
  __m256 out = composite_over8(c, under.of(dst, px));
  if (zero == 1) out = _mm256_blend_ps(out, dst, 0x0F);
  if (zero == 2) out = _mm256_blend_ps(out, dst, 0xF0);
  _mm256_storeu_ps(px, out);
}

// The texels composited over n pixels, each blended over what `under` makes of it. Zero texels
// leave their pixels as they were, without asking `under`.
template <class Texels, class Under>
__attribute__((target("avx2,f16c"))) inline void composite_over_span8(float* px, Texels texels, int n, float opacity,
                                                                      Under under) {
  const __m256 o = _mm256_set1_ps(opacity);
  int i = 0;
  for (; i + 4 <= n; i += 4, px += 16) {
    const __m256 c0 = _mm256_mul_ps(texels.two(i), o);
    const __m256 c1 = _mm256_mul_ps(texels.two(i + 2), o);
    composite_pair(px, c0, zero_pixels(c0), under);
    composite_pair(px + 8, c1, zero_pixels(c1), under);
  }
  for (; i + 2 <= n; i += 2, px += 8) {
    const __m256 c = _mm256_mul_ps(texels.two(i), o);
    composite_pair(px, c, zero_pixels(c), under);
  }
  if (i < n) {
    const __m128 c = _mm_mul_ps(texels.one(i), _mm_set1_ps(opacity));
    if (_mm_movemask_ps(_mm_cmpeq_ps(c, _mm_setzero_ps())) == 0xF) return;
    // The odd pixel in both halves of a pair.
    const __m128 dst = _mm256_castps256_ps128(under.of(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(px)), px));
    const __m128 k = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(px, _mm_add_ps(c, _mm_mul_ps(dst, k)));
  }
}

__attribute__((target("avx2"))) inline KeptPairs kept_pairs(const float* kept) {
  thread_local KeptPairs::Above above;
  return KeptPairs{kept, _mm256_set1_ps(NAN), _mm256_setzero_ps(), above};
}

}  // namespace

__attribute__((target("avx2,f16c"))) void composite_span8(float* px, const std::uint16_t* texels, int n, float opacity) {
  composite_over_span8(px, Halves{texels}, n, opacity, AsFound{});
}

__attribute__((target("avx2,f16c"))) void composite_rounded_span8(float* px, const std::uint16_t* texels, int n, float opacity,
                                                                   const float* kept) {
  composite_over_span8(px, Halves{texels}, n, opacity, kept_pairs(kept));
}

__attribute__((target("avx2,f16c"))) void composite_span8(float* px, const float* texels, int n, float opacity) {
  composite_over_span8(px, RoundedFloats{texels}, n, opacity, AsFound{});
}

__attribute__((target("avx2,f16c"))) void composite_rounded_span8(float* px, const float* texels, int n, float opacity,
                                                                   const float* kept) {
  composite_over_span8(px, RoundedFloats{texels}, n, opacity, kept_pairs(kept));
}

__attribute__((target("f16c"))) void round_to_half4(const float* in, float* out) {
  _mm_storeu_ps(out, _mm_cvtph_ps(_mm_cvtps_ph(_mm_loadu_ps(in), _MM_FROUND_TO_NEAREST_INT)));
}

bool composite_span8_available() {
  static const bool f16c = __builtin_cpu_supports("f16c");
  return f16c && shadow_sums8_available();
}

}  // namespace gpu::cpu::uber

#endif
