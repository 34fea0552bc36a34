#include "sys/gpu/cpu/tile_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/gpu/cpu/tile_shape.h"

namespace gpu::cpu {


namespace {

float srgb_decode(float c) {
  return c <= 0.04045f ? c / 12.92f : float(std::pow((double(c) + 0.055) / 1.055, 2.4));
}
float srgb_encode(double c) { return float(c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055); }

// The largest table index encoded by the curve's linear part (index / 65535 <= 0.0031308).
constexpr int LAST_LINEAR_INDEX = 205;
// Where alpha's stored values start in Tables::stored.
constexpr int ALPHA_STORED = 65536;

struct Tables {
  std::array<float, 256> decode;
  // By round(linear x 65535); three bytes of room after the last entry for gathers of 4 bytes.
  std::array<std::uint8_t, 65536 + 3> encode{};
  // For the computed encode (srgb_bytes16): by a table index's binary exponent e (7 to 15 above
  // the linear part), 255 x 1.055 x (2^e / 65535)^(1/2.4).
  alignas(64) std::array<float, 16> power_scale{};
  // By the same index: what the encode table's byte decodes back to, the value a draw leaves in
  // an sRGB target for the next to blend over; then, from ALPHA_STORED, alpha's by its byte.
  std::array<float, 65536 + 256> stored{};
  // A stored byte's value by the byte, colour channels' first and alpha's from 256: for sRGB
  // targets and for plain 8-bit ones.
  std::array<float, 512> srgb_load{}, unorm_load{};
  Tables() {
    for (int i = 0; i < 256; ++i) decode[i] = srgb_decode(i / 255.0f);
    for (int i = 0; i < 65536; ++i) encode[i] = std::uint8_t(std::lround(srgb_encode(i / 65535.0) * 255.0));
    for (int i = 0; i < 65536; ++i) stored[i] = decode[encode[i]];
    for (int i = 0; i < 256; ++i) stored[ALPHA_STORED + i] = float(i) / 255.0f;
    for (int i = 0; i < 256; ++i) {
      srgb_load[i] = decode[i];
      srgb_load[256 + i] = unorm_load[i] = unorm_load[256 + i] = float(i) / 255.0f;
    }
    for (int e = 7; e <= 15; ++e) power_scale[e] = float(255.0 * 1.055 * std::pow(std::ldexp(1.0, e) / 65535.0, 1 / 2.4));
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

inline std::uint8_t unorm8(float v) {
  v = std::clamp(v, 0.0f, 1.0f);  // NaN becomes 0 through the comparisons below
  return std::uint8_t(int(v * 255.0f + 0.5f));
}
inline std::uint8_t srgb8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return tables().encode[int(v * 65535.0f + 0.5f)];
}

// Four target pixels. The target is written once a frame and read much later, so aligned rows
// bypass the cache (store_tile's sfence orders them): no line is read in only to be overwritten.
inline void put_pixels(std::uint8_t* p, __m128i v, bool aligned) {
  if (aligned) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  else _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// One row of float pixels into 8-bit sRGB bytes, the same bytes as srgb8 and unorm8 give pixel
// by pixel. SSE2 clamps and scales one pixel a register; the sRGB table does the rest. Four
// pixels are stored as one 16-byte write, and runs of one colour (most of a frame) reuse the
// previous pixel's bytes: floats that compare equal encode alike, NaN never compares equal.
template <bool Bgra>
void store_srgb_row(const float* row, std::uint8_t* p, int n, bool stream) {
  constexpr int RED = Bgra ? 16 : 0, BLUE = Bgra ? 0 : 16;  // where they go in a pixel's word
  const auto& encode = tables().encode;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 scale = _mm_set_ps(255.0f, 65535.0f, 65535.0f, 65535.0f);
  auto indices = [&](__m128 v) {  // NaN becomes 0
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), scale), half));
  };
  auto word = [&](const std::int32_t* k) {
    return std::uint32_t(encode[k[0]]) << RED | std::uint32_t(encode[k[1]]) << 8 |
           std::uint32_t(encode[k[2]]) << BLUE | std::uint32_t(k[3]) << 24;
  };
  const bool aligned = stream && (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
  alignas(16) std::int32_t k[16];
  __m128 last = _mm_set1_ps(NAN);
  std::uint32_t last_word = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4, p += 16) {
    const __m128 v0 = _mm_loadu_ps(row + 4 * i), v1 = _mm_loadu_ps(row + 4 * i + 4);
    const __m128 v2 = _mm_loadu_ps(row + 4 * i + 8), v3 = _mm_loadu_ps(row + 4 * i + 12);
    const __m128 same = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(v0, last), _mm_cmpeq_ps(v1, last)),
                                   _mm_and_ps(_mm_cmpeq_ps(v2, last), _mm_cmpeq_ps(v3, last)));
    if (_mm_movemask_ps(same) == 15) {
      put_pixels(p, _mm_set1_epi32(int(last_word)), aligned);
      continue;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(k), indices(v0));
    _mm_store_si128(reinterpret_cast<__m128i*>(k + 4), indices(v1));
    _mm_store_si128(reinterpret_cast<__m128i*>(k + 8), indices(v2));
    _mm_store_si128(reinterpret_cast<__m128i*>(k + 12), indices(v3));
    last = v3;
    last_word = word(k + 12);
    put_pixels(p, _mm_setr_epi32(int(word(k)), int(word(k + 4)), int(word(k + 8)), int(last_word)), aligned);
  }
  for (; i < n; ++i, p += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(k), indices(_mm_loadu_ps(row + 4 * i)));
    const std::uint32_t w = word(k);
    std::memcpy(p, &w, 4);
  }
}

// Table indices of two pixels, the four-lane form's lane for lane (NaN becomes 0).
__attribute__((target("avx2"))) inline __m256i srgb_indices8(__m256 v) {
  const __m256 scale = _mm256_setr_ps(65535.0f, 65535.0f, 65535.0f, 255.0f, 65535.0f, 65535.0f, 65535.0f, 255.0f);
  const __m256 clamped = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, scale), _mm256_set1_ps(0.5f)));
}

// Four pixels' words: one gather fetches the table bytes (from `encode`, the sRGB table) of two
// pixels' colour channels (alpha keeps its own value) and a byte shuffle lays them out in the
// target's order.
template <bool Bgra>
__attribute__((target("avx2"))) inline __m128i srgb_words8(const int* encode, __m256 v01, __m256 v23) {
  // The low byte of each channel's dword into dword 0 (first pair of pixels) or dword 1 (second
  // pair) of each 128-bit half.
  constexpr char R = Bgra ? 8 : 0, B = Bgra ? 0 : 8, Z = char(0x80);
  const __m256i first_pair = _mm256_setr_epi8(R, 4, B, 12, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z,  //
                                              R, 4, B, 12, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
  const __m256i second_pair = _mm256_setr_epi8(Z, Z, Z, Z, R, 4, B, 12, Z, Z, Z, Z, Z, Z, Z, Z,  //
                                               Z, Z, Z, Z, R, 4, B, 12, Z, Z, Z, Z, Z, Z, Z, Z);
  const __m256i k01 = srgb_indices8(v01), k23 = srgb_indices8(v23);
  const __m256i g01 = _mm256_blend_epi32(_mm256_i32gather_epi32(encode, k01, 1), k01, 0x88);
  const __m256i g23 = _mm256_blend_epi32(_mm256_i32gather_epi32(encode, k23, 1), k23, 0x88);
  const __m256i both = _mm256_or_si256(_mm256_shuffle_epi8(g01, first_pair), _mm256_shuffle_epi8(g23, second_pair));
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(0, 4, 1, 5, 2, 3, 6, 7)));
}

// The last group of four pixels a row store encoded (its fourth pixel in every lane) and that
// pixel's bytes in every word, carried from one row of a tile to the next: a row mostly starts
// on the colour the row above started with, which then costs no encode. The AVX2 and AVX-512
// forms also keep the row above: its floats and the words they became, group by group.
// The widest row whose words the store keeps for the row below: a tile's.
constexpr int KEPT_ROW = TILE_WIDTH;

struct LastStored {
  alignas(64) float in[16];
  alignas(16) std::uint8_t words[16] = {};
  const float* above = nullptr;  // the row stored before, while it is the same stretch's row above
  int above_n = 0;
  alignas(16) std::uint32_t above_words[KEPT_ROW] = {};
  LastStored() { std::fill_n(in, 16, NAN); }  // NaN matches nothing
};

// The same row two pixels a register where AVX2 is there, with the same runs of one colour, the
// last group carried from the row before, and each group the row above holds in the same floats
// given the bytes it was given there: the vertical edges of shadows, cards and borders repeat
// row after row, and floats that compare equal encode alike.
template <bool Bgra>
__attribute__((target("avx2"))) void store_srgb_row8(const float* row, std::uint8_t* p, int n, bool stream, LastStored& run) {
  const bool aligned = stream && (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
  const int* encode = reinterpret_cast<const int*>(tables().encode.data());
  __m256 last = _mm256_load_ps(run.in);
  __m128i last_words = _mm_load_si128(reinterpret_cast<const __m128i*>(run.words));
  const float* above = run.above_n == n ? run.above : nullptr;
  const bool keep = n <= KEPT_ROW;
  int i = 0;
  for (; i + 4 <= n; i += 4, p += 16) {
    const __m256 v01 = _mm256_loadu_ps(row + 4 * i), v23 = _mm256_loadu_ps(row + 4 * i + 8);
    const __m256 same = _mm256_and_ps(_mm256_cmp_ps(v01, last, _CMP_EQ_OQ), _mm256_cmp_ps(v23, last, _CMP_EQ_OQ));
    __m128i w;
    if (_mm256_movemask_ps(same) == 0xFF) {
      w = last_words;
    } else {
      __m128i* kept = reinterpret_cast<__m128i*>(run.above_words + i);
      if (above && _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(v01, _mm256_loadu_ps(above + 4 * i), _CMP_EQ_OQ),
                                                    _mm256_cmp_ps(v23, _mm256_loadu_ps(above + 4 * i + 8), _CMP_EQ_OQ))) == 0xFF) {
        w = _mm_load_si128(kept);
      } else {
        w = srgb_words8<Bgra>(encode, v01, v23);
      }
      last = _mm256_permute2f128_ps(v23, v23, 0x11);  // the fourth pixel in both halves
      last_words = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 3));
    }
    if (keep) _mm_store_si128(reinterpret_cast<__m128i*>(run.above_words + i), w);
    put_pixels(p, w, aligned);
  }
  _mm256_store_ps(run.in, last);
  _mm256_store_ps(run.in + 8, last);
  _mm_store_si128(reinterpret_cast<__m128i*>(run.words), last_words);
  run.above = keep ? row : nullptr;
  run.above_n = n;
  if (i < n) store_srgb_row<Bgra>(row + 4 * i, p, n - i, stream);  // the last one to three pixels
}

// GCC 12's AVX-512 intrinsics start some results from an undefined register and warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The encode computed instead of looked up, for four pixels from their table indices (alpha's
// lanes hold the alpha byte itself): the curve 255 x (1.055 x (k / 65535)^(1/2.4) - 0.055)
// from k's binary exponent (a table) and mantissa m (a polynomial for m^(1/2.4) on [1, 2), a
// Chebyshev fit within 2.5e-7 of it), or 255 x 12.92 x k / 65535 on the linear part. It lands
// within 1e-4 of the curve for every index, so rounding it gives the table's byte except where
// the curve itself passes within a hair of a half: there (about one colour value in 2,000) the
// answer is "look it up". Every index is held to the table by a test.
__attribute__((target("avx512f"))) inline bool srgb_bytes16(__m512i k, const float* power_scale, __m128i& bytes) {
  constexpr float POLY[7] = {0x1.00000417677d8p+0f,  0x1.aaa45a1332fa5p-2f, -0x1.f022761a46a28p-4f, 0x1.f8125aee53725p-5f,
                             -0x1.0ceb91c60136dp-5f, 0x1.b424848dd36dcp-7f, -0x1.60c89e0252492p-9f};
  constexpr float NEAR_HALF = 0.5f - 2.5e-4f;
  const __m512 kf = _mm512_cvtepi32_ps(k);
  const __m512 t = _mm512_sub_ps(_mm512_getmant_ps(kf, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src), _mm512_set1_ps(1.0f));
  __m512 m = _mm512_set1_ps(POLY[6]);
  for (int i = 5; i >= 0; --i) m = _mm512_fmadd_ps(m, t, _mm512_set1_ps(POLY[i]));
  // Indices on the linear part read whatever their exponent finds (index 0's is -inf, which
  // reads entry 0); the linear value replaces it below.
  const __m512 scale = _mm512_permutexvar_ps(_mm512_cvttps_epi32(_mm512_getexp_ps(kf)), _mm512_load_ps(power_scale));
  __m512 y = _mm512_fmadd_ps(m, scale, _mm512_set1_ps(-255.0f * 0.055f));
  const __mmask16 linear = _mm512_cmple_epi32_mask(k, _mm512_set1_epi32(LAST_LINEAR_INDEX));
  y = _mm512_mask_mul_ps(y, linear, kf, _mm512_set1_ps(float(255.0 * 12.92 / 65535.0)));
  const __m512 nearest = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512 off = _mm512_abs_ps(_mm512_sub_ps(y, nearest));
  if (_mm512_cmp_ps_mask(off, _mm512_set1_ps(NEAR_HALF), _CMP_GT_OQ) & 0x7777) return false;
  bytes = _mm512_cvtepi32_epi8(_mm512_mask_blend_epi32(0x8888, _mm512_cvttps_epi32(nearest), k));
  return true;
}

// The same row four pixels a register with the encode computed, where AVX-512 is there: on
// the processors that have it the two dozen instructions cost less than gathering the table.
// Groups the row above holds in the same floats take its words, as in the AVX2 form.
template <bool Bgra>
__attribute__((target("avx512f"))) void store_srgb_row16(const float* row, std::uint8_t* p, int n, bool stream, LastStored& run) {
  const bool aligned = stream && (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
  const auto& t = tables();
  const int* encode = reinterpret_cast<const int*>(t.encode.data());
  const __m512 scale = _mm512_setr_ps(65535.0f, 65535.0f, 65535.0f, 255.0f, 65535.0f, 65535.0f, 65535.0f, 255.0f,  //
                                      65535.0f, 65535.0f, 65535.0f, 255.0f, 65535.0f, 65535.0f, 65535.0f, 255.0f);
  const __m128i to_bgra = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  __m512 last = _mm512_load_ps(run.in);
  __m128i last_words = _mm_load_si128(reinterpret_cast<const __m128i*>(run.words));
  const float* above = run.above_n == n ? run.above : nullptr;
  const bool keep = n <= KEPT_ROW;
  int i = 0;
  for (; i + 4 <= n; i += 4, p += 16) {
    const __m512 v = _mm512_loadu_ps(row + 4 * i);
    __m128i* kept = reinterpret_cast<__m128i*>(run.above_words + i);
    __m128i w = last_words;
    if (_mm512_cmpeq_ps_mask(v, last) != 0xFFFF) {
      if (above && _mm512_cmpeq_ps_mask(v, _mm512_loadu_ps(above + 4 * i)) == 0xFFFF) {
        w = _mm_load_si128(kept);
      } else {
        // The table index as srgb_indices8 makes it (NaN becomes 0).
        const __m512 clamped = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
        const __m512i k = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(clamped, scale), _mm512_set1_ps(0.5f)));
        if (srgb_bytes16(k, t.power_scale.data(), w)) {
          if (Bgra) w = _mm_shuffle_epi8(w, to_bgra);
        } else {
          const __m256 v01 = _mm512_castps512_ps256(v);
          const __m256 v23 = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
          w = srgb_words8<Bgra>(encode, v01, v23);
        }
      }
      last = _mm512_shuffle_f32x4(v, v, _MM_SHUFFLE(3, 3, 3, 3));  // the fourth pixel in every lane
      last_words = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 3, 3));
    }
    if (keep) _mm_store_si128(kept, w);
    put_pixels(p, w, aligned);
  }
  _mm512_store_ps(run.in, last);
  _mm_store_si128(reinterpret_cast<__m128i*>(run.words), last_words);
  run.above = keep ? row : nullptr;
  run.above_n = n;
  if (i < n) store_srgb_row<Bgra>(row + 4 * i, p, n - i, stream);
}

#pragma GCC diagnostic pop

// A row of float pixels as 16-bit floats, two pixels an instruction: the same bits as
// float_to_half (round to nearest even, subnormals kept). The odd pixel a row ends on takes the
// instruction's four-lane form: most layer rows are of odd widths, and float_to_half's branches
// cost tens of nanoseconds a channel.
__attribute__((target("f16c,avx"))) void store_half_row(const float* row, std::uint16_t* p, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(row + 4 * i), _MM_FROUND_TO_NEAREST_INT);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), h);
  }
  if (i < n) {
    const __m128i h = _mm_cvtps_ph(_mm_loadu_ps(row + 4 * i), _MM_FROUND_TO_NEAREST_INT);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 4 * i), h);
  }
}

bool half_rows() {
  static const bool f16c = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  return f16c && wide_simd() && !per_pixel_reference();
}

// Whether sRGB rows may take the AVX2 form, and the AVX-512 one.
bool wide_srgb_rows() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && wide_simd() && !per_pixel_reference();
}
bool widest_srgb_rows() {
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  return avx512 && widest_simd() && wide_srgb_rows();
}

// ---- rounding between draws ------------------------------------------------------------------------

// One pixel as `format` keeps it, by the rules store_tile and load_texel_as apply one after the
// other: the reference every wider form gives the bits of.
void round_pixel(TextureFormat format, float* p) {
  const auto& decode = tables().decode;
  auto unorm = [](float v) { return float(unorm8(v)) / 255.0f; };
  auto half = [](float v) { return half_to_float(float_to_half(v)); };
  switch (format) {
    case TextureFormat::R8Unorm: p[0] = unorm(p[0]); return;
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Bgra8Unorm:
      for (int c = 0; c < 4; ++c) p[c] = unorm(p[c]);
      return;
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8UnormSrgb:
      for (int c = 0; c < 3; ++c) p[c] = decode[srgb8(p[c])];
      p[3] = unorm(p[3]);
      return;
    case TextureFormat::Rgba16Float:
      for (int c = 0; c < 4; ++c) p[c] = half(p[c]);
      return;
    case TextureFormat::R16Float: p[0] = half(p[0]); return;
    default: return;  // 32-bit floats keep what the tile holds
  }
}

// A row of 8-bit pixels (sRGB or not) rounded two pixels a register, with the bits of
// round_pixel: an sRGB pixel by the store's table indices into the table of stored values
// (alpha's part of it for alpha), every channel of a plain target as its byte over 255. Runs of one colour
// reuse the last pair's answer, as the stores do.
template <bool Srgb>
__attribute__((target("avx2"))) void round_row8(const float* stored, float* row, int n) {
  // The last pixel rounded on this thread (in both halves) and what it became, carried from one
  // stretch to the next as the widest form carries it: a stretch often starts on the colour the
  // last ended with. One for each form, as their answers differ.
  struct Last {
    alignas(32) float in[8], out[8] = {};
    Last() { std::fill_n(in, 8, NAN); }  // NaN matches nothing
  };
  thread_local Last last;
  const __m256 unorm_scale = _mm256_set1_ps(255.0f);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  __m256 last_in = _mm256_load_ps(last.in), last_out = _mm256_load_ps(last.out);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    float* p = row + 4 * i;
    const __m256 v = _mm256_loadu_ps(p);
    if (_mm256_movemask_ps(_mm256_cmp_ps(v, last_in, _CMP_EQ_OQ)) == 0xFF) {
      _mm256_storeu_ps(p, last_out);
      continue;
    }
    __m256 out;
    if constexpr (Srgb) {
      const __m256i alpha_at = _mm256_setr_epi32(0, 0, 0, ALPHA_STORED, 0, 0, 0, ALPHA_STORED);
      out = _mm256_i32gather_ps(stored, _mm256_add_epi32(srgb_indices8(v), alpha_at), 4);
    } else {
      const __m256 clamped = _mm256_min_ps(_mm256_max_ps(v, zero), one);  // NaN becomes 0
      const __m256i k = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, unorm_scale), half));
      out = _mm256_div_ps(_mm256_cvtepi32_ps(k), unorm_scale);
    }
    _mm256_storeu_ps(p, out);
    last_in = _mm256_permute2f128_ps(v, v, 0x11);  // the second pixel in both halves
    last_out = _mm256_permute2f128_ps(out, out, 0x11);
  }
  // The odd pixel a stretch ends on (one in most of a frame's short stretches) in half the
  // lanes, with the pair's operations.
  if (i < n) {
    float* p = row + 4 * i;
    const __m128 v = _mm_loadu_ps(p);
    const __m128 clamped = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128 out;
    if constexpr (Srgb) {
      const __m128 scale = _mm_setr_ps(65535.0f, 65535.0f, 65535.0f, 255.0f);
      const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, scale), _mm_set1_ps(0.5f)));
      out = _mm_i32gather_ps(stored, _mm_add_epi32(k, _mm_setr_epi32(0, 0, 0, ALPHA_STORED)), 4);
    } else {
      const __m128i k = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
      out = _mm_div_ps(_mm_cvtepi32_ps(k), _mm_set1_ps(255.0f));
    }
    _mm_storeu_ps(p, out);
    last_in = _mm256_set_m128(v, v);
    last_out = _mm256_set_m128(out, out);
  }
  _mm256_store_ps(last.in, last_in);
  _mm256_store_ps(last.out, last_out);
}

// The sRGB form four pixels a register where AVX-512 is there (GCC 12's intrinsics warn as
// above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Four pixels' places in the table of stored values: the table index as srgb_indices8 makes it
// (NaN becomes 0), alpha's in its own part.
__attribute__((target("avx512f"))) inline __m512i stored_at16(__m512 v) {
  const __m512 scale = _mm512_setr_ps(65535.0f, 65535.0f, 65535.0f, 255.0f, 65535.0f, 65535.0f, 65535.0f, 255.0f,  //
                                      65535.0f, 65535.0f, 65535.0f, 255.0f, 65535.0f, 65535.0f, 65535.0f, 255.0f);
  const __m512i alpha_at = _mm512_setr_epi32(0, 0, 0, ALPHA_STORED, 0, 0, 0, ALPHA_STORED, 0, 0, 0, ALPHA_STORED, 0, 0, 0, ALPHA_STORED);
  const __m512 clamped = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
  return _mm512_add_epi32(_mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(clamped, scale), _mm512_set1_ps(0.5f))), alpha_at);
}

// The last pixel round_srgb_row16 rounded on this thread and what it became, in every lane: the
// stretches it is given are often short (a glyph's box, the parts of a row between what later
// items cover) and the colour a stretch starts with is often the one the last ended with.
struct LastRounded {
  alignas(64) float in[16], out[16] = {};
  LastRounded() { std::fill_n(in, 16, NAN); }  // NaN matches nothing
};
thread_local LastRounded last_rounded16;

__attribute__((target("avx512f"))) void round_srgb_row16(const float* stored, float* row, int n) {
  LastRounded& last = last_rounded16;
  __m512 last_in = _mm512_load_ps(last.in), last_out = _mm512_load_ps(last.out);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    float* p = row + 4 * i;
    const __m512 v = _mm512_loadu_ps(p);
    if (_mm512_cmpeq_ps_mask(v, last_in) == 0xFFFF) {
      _mm512_storeu_ps(p, last_out);
      continue;
    }
    const __m512 out = _mm512_i32gather_ps(stored_at16(v), stored, 4);
    _mm512_storeu_ps(p, out);
    last_in = _mm512_shuffle_f32x4(v, v, _MM_SHUFFLE(3, 3, 3, 3));  // the fourth pixel in every lane
    last_out = _mm512_shuffle_f32x4(out, out, _MM_SHUFFLE(3, 3, 3, 3));
  }
  // The last one to three pixels in the lanes they fill (short stretches are common: the parts
  // of a row between what later items cover).
  if (i < n) {
    float* p = row + 4 * i;
    const __mmask16 lanes = __mmask16((1u << (4 * (n - i))) - 1);
    const __m512 v = _mm512_maskz_loadu_ps(lanes, p);
    if ((_mm512_mask_cmpeq_ps_mask(lanes, v, last_in)) == lanes) {
      _mm512_mask_storeu_ps(p, lanes, last_out);
    } else {
      const __m512 out = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), lanes, stored_at16(v), stored, 4);
      _mm512_mask_storeu_ps(p, lanes, out);
      // The last pixel, from lanes 4 (n - i - 1) on, in every lane.
      const __m512i at = _mm512_add_epi32(_mm512_set1_epi32(4 * (n - i - 1)), _mm512_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3));
      last_in = _mm512_permutexvar_ps(at, v);
      last_out = _mm512_permutexvar_ps(at, out);
    }
  }
  _mm512_store_ps(last.in, last_in);
  _mm512_store_ps(last.out, last_out);
}
#pragma GCC diagnostic pop

// A row of half-float pixels rounded two pixels an instruction pair, the bits of float_to_half
// and back; the odd pixel a row ends on in the pair's four-lane form (see store_half_row).
__attribute__((target("f16c,avx"))) void round_half_row(float* row, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    float* p = row + 4 * i;
    _mm256_storeu_ps(p, _mm256_cvtph_ps(_mm256_cvtps_ph(_mm256_loadu_ps(p), _MM_FROUND_TO_NEAREST_INT)));
  }
  if (i < n) {
    float* p = row + 4 * i;
    _mm_storeu_ps(p, _mm_cvtph_ps(_mm_cvtps_ph(_mm_loadu_ps(p), _MM_FROUND_TO_NEAREST_INT)));
  }
}

}  // namespace

float srgb_to_linear(std::uint8_t v) { return tables().decode[v]; }

namespace {

// round_to_stored's row forms, one a format and set of lanes.
void round_srgb_rows16(float* row, int n) { round_srgb_row16(tables().stored.data(), row, n); }
void round_srgb_rows8(float* row, int n) { round_row8<true>(tables().stored.data(), row, n); }
void round_unorm_rows8(float* row, int n) { round_row8<false>(tables().stored.data(), row, n); }
template <TextureFormat Format>
void round_pixels(float* row, int n) {
  for (int i = 0; i < n; ++i) round_pixel(Format, row + 4 * i);
}
void keep_floats(float*, int) {}

}  // namespace

RoundRow round_row_of(TextureFormat format) {
  const bool srgb = format == TextureFormat::Rgba8UnormSrgb || format == TextureFormat::Bgra8UnormSrgb;
  const bool unorm = format == TextureFormat::Rgba8Unorm || format == TextureFormat::Bgra8Unorm;
  if (srgb && widest_srgb_rows()) return round_srgb_rows16;
  if (srgb && wide_srgb_rows()) return round_srgb_rows8;
  if (unorm && wide_srgb_rows()) return round_unorm_rows8;
  if (format == TextureFormat::Rgba16Float && half_rows()) return round_half_row;
  switch (format) {
    case TextureFormat::R8Unorm: return round_pixels<TextureFormat::R8Unorm>;
    case TextureFormat::Rgba8Unorm: return round_pixels<TextureFormat::Rgba8Unorm>;
    case TextureFormat::Bgra8Unorm: return round_pixels<TextureFormat::Bgra8Unorm>;
    case TextureFormat::Rgba8UnormSrgb: return round_pixels<TextureFormat::Rgba8UnormSrgb>;
    case TextureFormat::Bgra8UnormSrgb: return round_pixels<TextureFormat::Bgra8UnormSrgb>;
    case TextureFormat::Rgba16Float: return round_pixels<TextureFormat::Rgba16Float>;
    case TextureFormat::R16Float: return round_pixels<TextureFormat::R16Float>;
    default: return keep_floats;  // 32-bit floats keep what the tile holds
  }
}

const float* srgb_kept_values() {
  static_assert(SRGB_KEPT_ALPHA == ALPHA_STORED);
  return tables().stored.data();
}

void round_to_stored(TextureFormat format, const PixelBox& box, float* rgba, int stride) {
  const int n = box.x1 - box.x0;
  if (format == TextureFormat::Rgba32Float || n <= 0) return;
  const RoundRow round = round_row_of(format);
  for (int y = box.y0; y < box.y1; ++y) round(rgba + std::ptrdiff_t(y - box.y0) * stride, n);
}

namespace {

// How sRGB rows are encoded: decided once a store, not asked of the switches on every row
// (other formats do not ask).
enum class SrgbRows { per_pixel, widest, wide, plain };

SrgbRows srgb_rows(TextureFormat format) {
  if (format != TextureFormat::Rgba8UnormSrgb && format != TextureFormat::Bgra8UnormSrgb) return SrgbRows::plain;
  if (per_pixel_reference()) return SrgbRows::per_pixel;
  if (widest_srgb_rows()) return SrgbRows::widest;
  if (wide_srgb_rows()) return SrgbRows::wide;
  return SrgbRows::plain;
}

// One row's n pixels from `row` into a target's bytes (from `base`) from pixel `first`; `stream`
// lets aligned rows bypass the cache; `form` is srgb_rows(format) as the store began.
void store_row(std::uint8_t* base, TextureFormat format, std::size_t first, const float* row, int n, bool stream, LastStored& run,
               SrgbRows form) {
  switch (format) {
    case TextureFormat::R8Unorm:
      for (int i = 0; i < n; ++i) base[first + i] = unorm8(row[4 * i]);
      break;
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Bgra8Unorm: {
      bool bgra = format == TextureFormat::Bgra8Unorm;
      std::uint8_t* p = base + 4 * first;
      for (int i = 0; i < n; ++i, p += 4) {
        const float* s = row + 4 * i;
        p[bgra ? 2 : 0] = unorm8(s[0]), p[1] = unorm8(s[1]), p[bgra ? 0 : 2] = unorm8(s[2]);
        p[3] = unorm8(s[3]);
      }
      break;
    }
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8UnormSrgb: {
      const bool bgra = format == TextureFormat::Bgra8UnormSrgb;
      std::uint8_t* p = base + 4 * first;
      if (form == SrgbRows::per_pixel) {
        for (int i = 0; i < n; ++i, p += 4) {
          const float* s = row + 4 * i;
          p[bgra ? 2 : 0] = srgb8(s[0]), p[1] = srgb8(s[1]), p[bgra ? 0 : 2] = srgb8(s[2]);
          p[3] = unorm8(s[3]);
        }
      } else if (form == SrgbRows::widest) {
        if (bgra) store_srgb_row16<true>(row, p, n, stream, run);
        else store_srgb_row16<false>(row, p, n, stream, run);
      } else if (form == SrgbRows::wide) {
        if (bgra) store_srgb_row8<true>(row, p, n, stream, run);
        else store_srgb_row8<false>(row, p, n, stream, run);
      } else if (bgra) {
        store_srgb_row<true>(row, p, n, stream);
      } else {
        store_srgb_row<false>(row, p, n, stream);
      }
      break;
    }
    case TextureFormat::Rgba16Float: {
      auto* p = reinterpret_cast<std::uint16_t*>(base) + 4 * first;
      if (half_rows()) store_half_row(row, p, n);
      else for (int i = 0; i < 4 * n; ++i) p[i] = float_to_half(row[i]);
      break;
    }
    case TextureFormat::Rgba32Float: std::memcpy(base + 16 * first, row, sizeof(float) * 4 * std::size_t(n)); break;
    case TextureFormat::R16Float: {
      auto* p = reinterpret_cast<std::uint16_t*>(base) + first;
      for (int i = 0; i < n; ++i) p[i] = float_to_half(row[4 * i]);
      break;
    }
    default: break;
  }
}

// ---- reading stored pixels back --------------------------------------------------------------------

// Two pixels' bytes a register into floats through `table` (256 colour entries, then 256 for
// alpha), lane for lane what load_texel_as gives. Interface pictures are mostly runs of one
// colour: a pair whose bytes are the pair before's takes that pair's floats as they are. Each
// float is loaded on its own: a gather of the eight took half again as long on this machine's
// processors (a backdrop blur's copy is decoded so for its first level, four texels a pixel).
template <bool Bgra>
__attribute__((target("avx2"))) void load_row8(const float* table, const std::uint8_t* p, float* out, int n) {
  constexpr int R = Bgra ? 16 : 0, B = Bgra ? 0 : 16;
  const float* alpha = table + 256;
  auto texel = [&](std::uint32_t bytes) {
    return _mm_setr_ps(table[bytes >> R & 255], table[bytes >> 8 & 255], table[bytes >> B & 255], alpha[bytes >> 24]);
  };
  int i = 0;
  std::uint64_t last = 0;
  __m256 floats = _mm256_setzero_ps();
  for (; i + 2 <= n; i += 2) {
    std::uint64_t pair;
    std::memcpy(&pair, p + 4 * i, sizeof pair);
    if (i == 0 || pair != last) {
      floats = _mm256_set_m128(texel(std::uint32_t(pair >> 32)), texel(std::uint32_t(pair)));
      last = pair;
    }
    _mm256_storeu_ps(out + 4 * i, floats);
  }
  if (i < n) {
    std::uint32_t bytes;
    std::memcpy(&bytes, p + 4 * i, sizeof bytes);
    _mm_storeu_ps(out + 4 * i, texel(bytes));
  }
}

// A row of half floats, two pixels an instruction.
__attribute__((target("f16c,avx"))) void load_half_row(const std::uint16_t* p, float* out, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) _mm256_storeu_ps(out + 4 * i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i))));
  const float* table = half_table();
  for (int k = 4 * i; k < 4 * n; ++k) out[k] = table[p[k]];
}

}  // namespace

void store_tile(TextureState& t, TextureFormat format, const PixelBox& box, const float* in, int stride) {
  LastStored run;
  const SrgbRows form = srgb_rows(format);
  for (int y = box.y0; y < box.y1; ++y) {
    store_row(t.bytes.data(), format, std::size_t(y) * t.width + std::size_t(box.x0), in + (y - box.y0) * stride, box.x1 - box.x0,
              true, run, form);
  }
  _mm_sfence();  // rows written past the cache are seen by whoever reads the target next
}

bool blends_in_place(TextureFormat f) {
  switch (f) {
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Bgra8Unorm:
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8UnormSrgb: return wide_srgb_rows();
    case TextureFormat::Rgba16Float: return half_rows();
    default: return false;
  }
}

void load_span(const StoredPixels& px, int x0, int y, int n, float* out) {
  if (n <= 0) return;
  const std::uint8_t* p = px.at(x0, y);
  switch (px.format) {
    case TextureFormat::Rgba8Unorm: return load_row8<false>(tables().unorm_load.data(), p, out, n);
    case TextureFormat::Bgra8Unorm: return load_row8<true>(tables().unorm_load.data(), p, out, n);
    case TextureFormat::Rgba8UnormSrgb: return load_row8<false>(tables().srgb_load.data(), p, out, n);
    case TextureFormat::Bgra8UnormSrgb: return load_row8<true>(tables().srgb_load.data(), p, out, n);
    case TextureFormat::Rgba16Float: return load_half_row(reinterpret_cast<const std::uint16_t*>(p), out, n);
    default: return;
  }
}

namespace {

// What the span stores of this thread carry from one call to the next: the last group encoded
// and, while a caller stores a stretch row after row, the row above's bytes. Kept between calls,
// as a fresh one (256 bytes of words to clear) cost more than most spans' encode.
struct SpanRun {
  LastStored run;
  bool started = false;
  TextureFormat format = TextureFormat::Rgba8Unorm;
};
thread_local SpanRun span_run;

// The bytes of the colour last filled on this thread, repeated over 16 bytes: a record's opaque
// stretches are filled row by row, each row one colour.
struct FilledColour {
  bool started = false;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t colour[4] = {};
  alignas(16) std::uint8_t pattern[16] = {};
};
thread_local FilledColour filled_colour;

// This thread's span run, started afresh when the format it last stored differs; answers
// whether it was.
bool start_span_run(TextureFormat format) {
  SpanRun& s = span_run;
  if (s.started && s.format == format) return false;
  s.run = LastStored();
  s.started = true;
  s.format = format;
  return true;
}

}  // namespace

void store_span(const StoredPixels& px, int x0, int y, int n, const float* in, bool below_last) {
  if (n <= 0) return;
  SpanRun& s = span_run;
  if (!start_span_run(px.format) && !below_last) s.run.above = nullptr;
  store_row(px.at(x0, y), px.format, 0, in, n, false, s.run, srgb_rows(px.format));
}

void load_spans(const StoredPixels& px, const RowPiece* pieces, int count, const Tile& tile) {
  const float* table = nullptr;
  bool bgra = false;
  switch (px.format) {
    case TextureFormat::Rgba8Unorm: table = tables().unorm_load.data(); break;
    case TextureFormat::Bgra8Unorm: table = tables().unorm_load.data(), bgra = true; break;
    case TextureFormat::Rgba8UnormSrgb: table = tables().srgb_load.data(); break;
    case TextureFormat::Bgra8UnormSrgb: table = tables().srgb_load.data(), bgra = true; break;
    default: break;
  }
  for (int k = 0; k < count; ++k) {
    const RowPiece& piece = pieces[k];
    const int n = piece.x1 - piece.x0;
    float* out = tile.at(piece.x0, piece.y);
    if (!table) load_span(px, piece.x0, piece.y, n, out);
    else if (bgra) load_row8<true>(table, px.at(piece.x0, piece.y), out, n);
    else load_row8<false>(table, px.at(piece.x0, piece.y), out, n);
  }
}

void store_spans(const StoredPixels& px, const RowPiece* pieces, int count, const Tile& tile) {
  if (count <= 0) return;
  SpanRun& s = span_run;
  start_span_run(px.format);
  s.run.above = nullptr;  // the last row stored before these is no row above of theirs
  const bool srgb = px.format == TextureFormat::Rgba8UnormSrgb || px.format == TextureFormat::Bgra8UnormSrgb;
  const bool bgra = px.format == TextureFormat::Bgra8UnormSrgb;
  const SrgbRows form = srgb_rows(px.format);
  const bool rows8 = srgb && form == SrgbRows::wide;
  for (int k = 0; k < count; ++k) {
    const RowPiece& piece = pieces[k];
    // Alone in its row, below the row before's one piece over the same columns.
    const bool alone = (k + 1 == count || pieces[k + 1].y != piece.y) && (k == 0 || pieces[k - 1].y != piece.y);
    const bool below = alone && k > 0 && pieces[k - 1].y == piece.y - 1 && pieces[k - 1].x0 == piece.x0 &&
                       pieces[k - 1].x1 == piece.x1 && (k == 1 || pieces[k - 2].y != piece.y - 1);
    if (!below) s.run.above = nullptr;
    const int n = piece.x1 - piece.x0;
    const float* in = tile.at(piece.x0, piece.y);
    std::uint8_t* p = px.at(piece.x0, piece.y);
    if (!rows8) store_row(p, px.format, 0, in, n, false, s.run, form);
    else if (bgra) store_srgb_row8<true>(in, p, n, false, s.run);
    else store_srgb_row8<false>(in, p, n, false, s.run);
  }
}

void fill_span(const StoredPixels& px, int x0, int y, int n, const float colour[4]) {
  if (n <= 0) return;
  const std::size_t texel = px.texel;
  std::uint8_t* p = px.at(x0, y);
  if (texel > 16 || 16 % texel != 0) {
    // The colour's texel, one by one (texels of 4 or 8 bytes take the repeated pattern below).
    alignas(16) std::uint8_t one[16] = {};
    LastStored run;
    store_row(one, px.format, 0, colour, 1, false, run, srgb_rows(px.format));
    for (int i = 0; i < n; ++i) std::memcpy(p + std::size_t(i) * texel, one, texel);
    return;
  }
  FilledColour& f = filled_colour;
  // Equal bits encode alike, NaN included.
  if (!f.started || f.format != px.format || std::memcmp(f.colour, colour, sizeof f.colour) != 0) {
    alignas(16) std::uint8_t one[16] = {};
    LastStored run;
    store_row(one, px.format, 0, colour, 1, false, run, srgb_rows(px.format));
    for (std::size_t k = 0; k < 16; k += texel) std::memcpy(f.pattern + k, one, texel);
    std::memcpy(f.colour, colour, sizeof f.colour);
    f.started = true;
    f.format = px.format;
  }
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(f.pattern));
  const std::size_t bytes = std::size_t(n) * texel;
  std::size_t k = 0;
  for (; k + 16 <= bytes; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), v);
  std::memcpy(p + k, f.pattern, bytes - k);
}

bool stored_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::R8Unorm:
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Bgra8Unorm:
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Bgra8UnormSrgb:
    case TextureFormat::Rgba16Float:
    case TextureFormat::Rgba32Float:
    case TextureFormat::R16Float: return true;
    default: return false;
  }
}

}  // namespace gpu::cpu
