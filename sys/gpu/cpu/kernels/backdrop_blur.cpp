// The backdrop blur shaders as CPU kernels. "backdrop blur": a full-screen triangle whose
// fragment entry is a 13-tap downsample (fs_down) or a 9-tap tent upsample crossfaded with the
// finer level (fs_up), every sample clamped to the copied region. "backdrop blur composite": one
// instanced quad per record drawing the blurred result through its rounded rectangle and clip.
#include <immintrin.h>

#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/kernels/texel_patch.h"
#include "sys/gpu/cpu/kernels/uber_math.h"
#include "sys/gpu/render_record.h"

namespace gpu::cpu {
namespace {

using uber::V2;

struct Level {
  float w[4], region[4], map[4], place[4];
};

Level read_level(std::span<const std::uint8_t> bytes) {
  Level l{};
  std::memcpy(&l, bytes.data(), std::min(bytes.size(), sizeof l));
  return l;
}

// A filtering sampler's read along one axis (sample_linear's arithmetic): the two texels and the
// weight between them.
struct Lerp {
  int i0 = 0, i1 = 0;
  float f = 0;
};
Lerp lerp_at(float p, int size) {
  const float a = p - 0.5f, b = std::floor(a);
  return {std::clamp(int(b), 0, size - 1), std::clamp(int(b) + 1, 0, size - 1), a - b};
}

// A `Lerp` as float offsets into a decoded patch: from its first row for a row, within a row for
// a column.
struct PatchLerp {
  std::ptrdiff_t o0 = 0, o1 = 0;
  float f = 0;
};
PatchLerp column_lerp(const TexelPatch& patch, const Lerp& l) { return {patch.column(l.i0), patch.column(l.i1), l.f}; }
PatchLerp row_lerp(const TexelPatch& patch, const Lerp& l) {
  const float* base = patch.row(0);
  return {patch.row(l.i0) - base, patch.row(l.i1) - base, l.f};
}

// sample_linear from a decoded patch (`base` its first row) with each axis worked out
// beforehand, four channels a register in the same order of operations, so the same bits.
[[gnu::always_inline]] inline __m128 patch_bilinear(const float* base, const PatchLerp& c, const PatchLerp& r) {
  const float *top = base + r.o0, *bottom = base + r.o1;
  const __m128 fx = _mm_set1_ps(c.f), fy = _mm_set1_ps(r.f);
  auto lerp = [](__m128 p, __m128 q, __m128 k) { return _mm_add_ps(p, _mm_mul_ps(_mm_sub_ps(q, p), k)); };
  const __m128 t = lerp(_mm_loadu_ps(top + c.o0), _mm_loadu_ps(top + c.o1), fx);
  const __m128 d = lerp(_mm_loadu_ps(bottom + c.o0), _mm_loadu_ps(bottom + c.o1), fx);
  return lerp(t, d, fy);
}

// p + (q - p) k in eight lanes, patch_bilinear's step.
__attribute__((target("avx"))) inline __m256 lerp8(__m256 p, __m256 q, __m256 k) {
  return _mm256_add_ps(p, _mm256_mul_ps(_mm256_sub_ps(q, p), k));
}
// patch_bilinear for two pixels of one row, the first in the low lanes: each with its own column
// reads, the row's shared, lane for lane the same operations, so the same bits.
__attribute__((target("avx"))) inline __m256 patch_bilinear2(const float* base, const PatchLerp& a, const PatchLerp& b,
                                                             const PatchLerp& r) {
  const float *top = base + r.o0, *bottom = base + r.o1;
  const __m256 fx = _mm256_setr_ps(a.f, a.f, a.f, a.f, b.f, b.f, b.f, b.f), fy = _mm256_set1_ps(r.f);
  const __m256 t = lerp8(_mm256_loadu2_m128(top + b.o0, top + a.o0), _mm256_loadu2_m128(top + b.o1, top + a.o1), fx);
  const __m256 d = lerp8(_mm256_loadu2_m128(bottom + b.o0, bottom + a.o0), _mm256_loadu2_m128(bottom + b.o1, bottom + a.o1), fx);
  return lerp8(t, d, fy);
}

bool avx_available() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}

// fs_down's row sums for the columns whose texels lie in the patch (offsets >= 0): term 0 in the
// low lanes, term 1 in the high, each summed tap by tap in the order of the four-lane form. The
// tap loops are unrolled so the weights stay in registers: looped, the loop's own instructions
// outnumbered the sums' two to one.
__attribute__((target("avx"))) void down_sums_avx(const float* row, const std::ptrdiff_t* offsets, std::size_t width,
                                                  const float (&w)[2][6], float* term0, float* term1) {
  __m256 weights[6];
#pragma GCC unroll 6
  for (int k = 0; k < 6; ++k) weights[k] = _mm256_setr_ps(w[0][k], w[0][k], w[0][k], w[0][k], w[1][k], w[1][k], w[1][k], w[1][k]);
  for (std::size_t i = 0; i < width; ++i) {
    if (offsets[i] < 0) continue;
    const float* texel = row + offsets[i];
    __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k, texel += 4) {
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128*>(texel)), weights[k]));
    }
    _mm_storeu_ps(term0 + 4 * i, _mm256_castps256_ps128(acc));
    _mm_storeu_ps(term1 + 4 * i, _mm256_extractf128_ps(acc, 1));
  }
}

bool fma_available() {
  static const bool fma = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
  return fma;
}

// fs_down's weights are powers of two (and zeros), so each product is exact and scaling a whole
// sum by a power of two changes no rounding: a sum taken at twice (or 128 times) its scale, with
// each weight scaled alike, is the sum's bits times that scale. At scales where the weights are
// one and two, taps of weight one are plain additions and those of two a fused multiply-add,
// exact as the product is; sums of zero weight are left out where the texels are finite (an
// 8-bit source), since adding a zero then changes nothing but a zero's sign, which the column
// pass's first addition to +0 drops. Rows so take a third of the arithmetic of down_sums_avx,
// columns under half of column_sums_avx's, for the same bits.
__attribute__((target("avx,fma"))) inline __m128 add(__m128 p, __m128 q) { return _mm_add_ps(p, q); }
__attribute__((target("avx,fma"))) inline __m256 add(__m256 p, __m256 q) { return _mm256_add_ps(p, q); }
__attribute__((target("avx,fma"))) inline __m128 fmadd(__m128 p, __m128 k, __m128 acc) { return _mm_fmadd_ps(p, k, acc); }
__attribute__((target("avx,fma"))) inline __m256 fmadd(__m256 p, __m256 k, __m256 acc) { return _mm256_fmadd_ps(p, k, acc); }

// One column's (or two columns') six texels `t` into both terms, `two` and `nil` all 2 and 0.
template <bool FINITE, class V>
__attribute__((target("avx,fma"))) inline void doubled_terms(const V (&t)[6], V two, V nil, V& s0, V& s1) {
  s0 = add(t[0], t[1]);
  s0 = fmadd(t[2], two, s0), s0 = fmadd(t[3], two, s0);
  s0 = add(add(s0, t[4]), t[5]);
  s1 = FINITE ? t[1] : add(fmadd(t[0], nil, nil), t[1]);
  s1 = add(add(add(s1, t[2]), t[3]), t[4]);
  if (!FINITE) s1 = fmadd(t[5], nil, s1);
}

// The row sums at twice their scale, two neighbouring columns a register (the first in the low
// lanes): term 0 weighs the six texels 1 1 2 2 1 1, term 1 0 1 1 1 1 0. Where a column's
// neighbour has no texels in the patch it goes alone, in four lanes.
template <bool FINITE>
__attribute__((target("avx,fma"))) void down_sums_doubled(const float* row, const std::ptrdiff_t* offsets, std::size_t width,
                                                          float* term0, float* term1) {
  for (std::size_t i = 0; i < width; ++i) {
    if (offsets[i] < 0) continue;
    const float* a = row + offsets[i];
    if (i + 1 < width && offsets[i + 1] >= 0) {
      const float* b = row + offsets[i + 1];
      __m256 t[6], s0, s1;
#pragma GCC unroll 6
      for (int k = 0; k < 6; ++k) t[k] = _mm256_loadu2_m128(b + 4 * k, a + 4 * k);
      doubled_terms<FINITE>(t, _mm256_set1_ps(2.0f), _mm256_setzero_ps(), s0, s1);
      _mm256_storeu_ps(term0 + 4 * i, s0);
      _mm256_storeu_ps(term1 + 4 * i, s1);
      ++i;
    } else {
      __m128 t[6], s0, s1;
#pragma GCC unroll 6
      for (int k = 0; k < 6; ++k) t[k] = _mm_loadu_ps(a + 4 * k);
      doubled_terms<FINITE>(t, _mm_set1_ps(2.0f), _mm_setzero_ps(), s0, s1);
      _mm_storeu_ps(term0 + 4 * i, s0);
      _mm_storeu_ps(term1 + 4 * i, s1);
    }
  }
}

// fs_down's column pass of one output row over row sums at twice their scale, two neighbouring
// fast columns a register: the sum at 128 times its scale (term 0's rows weighing 1 1 2 2 1 1,
// term 1's 0 4 4 4 4 0, from +0), then brought back. Returns how many leading columns it
// covered, as column_sums_avx does.
template <bool FINITE>
__attribute__((target("avx,fma"))) std::size_t down_columns_doubled(const float* const* planes, const std::uint8_t* fast,
                                                                    std::size_t width, float* out) {
  const __m256 two = _mm256_set1_ps(2.0f), four = _mm256_set1_ps(4.0f), nil = _mm256_setzero_ps();
  const __m256 back = _mm256_set1_ps(1.0f / 128);
  std::size_t i = 0;
  for (; i + 2 <= width; i += 2) {
    if (!fast[i] && !fast[i + 1]) continue;
    __m256 p[12];
#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k) p[k] = _mm256_loadu_ps(planes[k] + 4 * i);
    __m256 c = _mm256_add_ps(_mm256_add_ps(nil, p[0]), p[1]);
    c = _mm256_fmadd_ps(p[2], two, c), c = _mm256_fmadd_ps(p[3], two, c);
    c = _mm256_add_ps(_mm256_add_ps(c, p[4]), p[5]);
    if (!FINITE) c = _mm256_fmadd_ps(p[6], nil, c);
#pragma GCC unroll 4
    for (int k = 7; k < 11; ++k) c = _mm256_fmadd_ps(p[k], four, c);
    if (!FINITE) c = _mm256_fmadd_ps(p[11], nil, c);
    _mm256_storeu_ps(out + 4 * i, _mm256_mul_ps(c, back));
  }
  return i;
}

// fs_up's row sums for neighbouring columns whose texels both lie in the patch, two columns a
// register: `pairs` lists each pair's first column, `weights` its eight lanes for each of the four
// taps; each column summed tap by tap in the order of the four-lane form.
__attribute__((target("avx"))) void up_sums_avx(const float* row, const std::ptrdiff_t* offsets, const std::vector<std::size_t>& pairs,
                                                const float* weights, float* out) {
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::size_t i = pairs[p];
    const float *a = row + offsets[i], *b = row + offsets[i + 1];
    const float* w = weights + 32 * p;
    __m256 acc = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu2_m128(b + 4 * k, a + 4 * k), _mm256_loadu_ps(w + 8 * k)));
    _mm256_storeu_ps(out + 4 * i, acc);
  }
}

// The column pass of one output row, two neighbouring fast columns a register: out (4 floats a
// column) gets the sum over the N planes, in plane order. Returns how many leading columns it
// covered; those past it are left to the caller. Unrolled by plane, as down_sums_avx is by tap.
template <int N>
__attribute__((target("avx"))) std::size_t column_sums_avx(const float* const* planes, const float* weights,
                                                           const std::uint8_t* fast, std::size_t width, float* out) {
  __m256 w[N];
#pragma GCC unroll 12
  for (int k = 0; k < N; ++k) w[k] = _mm256_set1_ps(weights[k]);
  std::size_t i = 0;
  for (; i + 2 <= width; i += 2) {
    if (!fast[i] && !fast[i + 1]) continue;
    __m256 c = _mm256_setzero_ps();
#pragma GCC unroll 12
    for (int k = 0; k < N; ++k) c = _mm256_add_ps(c, _mm256_mul_ps(_mm256_loadu_ps(planes[k] + 4 * i), w[k]));
    _mm256_storeu_ps(out + 4 * i, c);
  }
  return i;
}
// column_sums_avx for the plane counts passes have: a downsample's two terms of six taps, an
// upsample's one of four.
std::size_t column_sums(const float* const* planes, const float* weights, int n, const std::uint8_t* fast, std::size_t width,
                        float* out) {
  return n == 12 ? column_sums_avx<12>(planes, weights, fast, width, out) : column_sums_avx<4>(planes, weights, fast, width, out);
}

// fs_up's column pass of one output row with its crossfade, two neighbouring fast columns a
// register: each pixel's sum over its four planes in plane order, then mixed with its fine sample
// (`fine` the fine patch's first row, `fine_cols` each column's reads, `fine_row` the row's) as
// the four-lane form mixes it, and stored straight into `out`. A pair with one column the
// separable form leaves is stored too: that pixel is shaded over after. Returns how many leading
// columns it covered.
__attribute__((target("avx"))) std::size_t up_columns_avx(const float* const* planes, const float* weights,
                                                          const std::uint8_t* fast, std::size_t width, const float* fine,
                                                          const PatchLerp* fine_cols, const PatchLerp& fine_row, float mix,
                                                          float* out) {
  constexpr int n = 4;
  __m256 w[n];
#pragma GCC unroll 4
  for (int k = 0; k < n; ++k) w[k] = _mm256_set1_ps(weights[k]);
  const __m256 m = _mm256_set1_ps(mix);
  std::size_t i = 0;
  for (; i + 2 <= width; i += 2) {
    if (!fast[i] && !fast[i + 1]) continue;
    __m256 c = _mm256_setzero_ps();
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k) c = _mm256_add_ps(c, _mm256_mul_ps(_mm256_loadu_ps(planes[k] + 4 * i), w[k]));
    const __m256 f = patch_bilinear2(fine, fine_cols[i], fine_cols[i + 1], fine_row);
    _mm256_storeu_ps(out + 4 * i, _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(c, f), m)));
  }
  return i;
}

// One tap of the rule near a region's edge: the read `dx` columns and `dy` rows of texels off the
// pixel's centre, and its weight.
struct EdgeTap {
  int dx = 0, dy = 0;
  float weight = 0;
};

// The pixels of one row the separable form leaves, by the tap-by-tap rule: `xs` (count of them)
// as columns of the area from x0, `cols` five reads a column (offsets -2 .. 2), `row` the row's
// five centred on offset 0; an upsample (`fine` not null) mixes each with its fine sample by
// `mix`. Two pixels a register, each lane taking the four-lane form's operations in its order;
// stored straight into the row from `px` (the area's first pixel). Returns how many of `xs` it
// shaded: all but an odd last one.
struct EdgeRow {
  const float* base = nullptr;
  const int* xs = nullptr;
  std::size_t count = 0;
  int x0 = 0;
  const PatchLerp* cols = nullptr;
  const PatchLerp* row = nullptr;
  const EdgeTap* taps = nullptr;
  int tap_count = 0;
  const float* fine = nullptr;
  const PatchLerp* fine_cols = nullptr;
  const PatchLerp* fine_row = nullptr;
  float mix = 0;
  float* px = nullptr;
};
__attribute__((target("avx"))) std::size_t edge_pairs_avx(const EdgeRow& e) {
  const __m256 m = _mm256_set1_ps(e.mix);
  std::size_t n = 0;
  for (; n + 2 <= e.count; n += 2) {
    const std::size_t ia = std::size_t(e.xs[n] - e.x0), ib = std::size_t(e.xs[n + 1] - e.x0);
    const PatchLerp *ca = e.cols + ia * 5 + 2, *cb = e.cols + ib * 5 + 2;
    __m256 c = _mm256_setzero_ps();
    for (int k = 0; k < e.tap_count; ++k) {
      const EdgeTap& t = e.taps[k];
      c = _mm256_add_ps(c, _mm256_mul_ps(patch_bilinear2(e.base, ca[t.dx], cb[t.dx], e.row[t.dy]), _mm256_set1_ps(t.weight)));
    }
    if (e.fine) {
      const __m256 f = patch_bilinear2(e.fine, e.fine_cols[ia], e.fine_cols[ib], *e.fine_row);
      c = _mm256_add_ps(f, _mm256_mul_ps(_mm256_sub_ps(c, f), m));
    }
    _mm_storeu_ps(e.px + 4 * ia, _mm256_castps256_ps128(c));
    _mm_storeu_ps(e.px + 4 * ib, _mm256_extractf128_ps(c, 1));
  }
  return n;
}

// A run of n (even) inner pixels of a composite's row from `px`, two a register: each pixel's
// blurred sample (`cols` its column reads, `row` the row's) times `coverage`, blended over the
// tile by premultiplied over, lane for lane Blender::apply's operations.
__attribute__((target("avx"))) void over_pairs_avx(const float* base, const PatchLerp* cols, const PatchLerp& row, std::size_t n,
                                                   float coverage, float* px) {
  const __m256 cover = _mm256_set1_ps(coverage), one = _mm256_set1_ps(1.0f);
  for (std::size_t i = 0; i + 2 <= n; i += 2, px += 8) {
    const __m256 s = _mm256_mul_ps(patch_bilinear2(base, cols[i], cols[i + 1], row), cover);
    const __m256 k = _mm256_sub_ps(one, _mm256_permute_ps(s, 0xFF));  // 1 - each pixel's alpha
    _mm256_storeu_ps(px, _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(px), k)));
  }
}

struct Colour {
  float v[4] = {0, 0, 0, 0};
  void add(const Texel& t, float k) { v[0] += t.r * k, v[1] += t.g * k, v[2] += t.b * k, v[3] += t.a * k; }
};

class PyramidJob final : public DrawJob {
 public:
  explicit PyramidJob(const DrawContext& ctx)
      : ctx_(ctx), src_(ctx.texture(0, 0)), fine_(ctx.texture(0, 1)), u_(read_level(ctx.uniform(0, 3))) {
    box_ = viewport_box(ctx);
    up_ = ctx.draw->pipeline->desc.fragment_entry == "fs_up";
    replace_ = replaces(ctx);
    const auto& vp = ctx.draw->viewport;
    vp_[0] = vp.x, vp_[1] = vp.y, vp_[2] = vp.width, vp_[3] = vp.height;
  }
  std::size_t count() const override { return src_ && (!up_ || fine_) ? 1 : 0; }
  float cost(std::size_t) const override { return up_ ? 10.0f : 13.0f; }
  PixelBox bounds(std::size_t) const override { return box_; }
  // Every pixel of the viewport is written over: a clear or load beneath it is wasted.
  Opaque opaque(std::size_t) const override { return replaces(ctx_) ? Opaque{box_, {}} : Opaque{}; }
  // Every sample of either texture is clamped to the region: a bilinear read at its edges takes
  // the texel on either side of the edge's position, and no tap reaches further.
  std::optional<PixelBox> reads_within(const TextureState& t) const override {
    if ((&t != src_ && &t != fine_) || !(u_.region[0] <= u_.region[2] && u_.region[1] <= u_.region[3])) return std::nullopt;
    auto axis = [](float lo, float hi, std::uint32_t size, int& first, int& end) {
      const int last = int(size) - 1;
      first = std::clamp(int(std::floor(lo * float(size) - 0.5f)), 0, last);
      end = std::clamp(int(std::floor(hi * float(size) - 0.5f)) + 1, 0, last) + 1;
    };
    PixelBox b;
    axis(u_.region[0], u_.region[2], t.width, b.x0, b.x1);
    axis(u_.region[1], u_.region[3], t.height, b.y0, b.y1);
    return b;
  }

  // The source's texels are those load_patch decodes for the area, the fine level's those
  // plan_fine decodes: each axis's reads grow with the pixel's position, so the area's first and
  // last columns and rows bound them.
  std::optional<PixelBox> reads_for(const TextureState& t, const PixelBox& area) const override {
    if (area.empty()) return PixelBox{};
    if (&t == src_) {
      const PixelBox b = patch_bounds(area);
      const int w = int(t.width), h = int(t.height);
      const int x0 = std::clamp(b.x0, 0, w - 1), y0 = std::clamp(b.y0, 0, h - 1);
      return PixelBox{x0, y0, std::clamp(b.x1, x0 + 1, w), std::clamp(b.y1, y0 + 1, h)};
    }
    if (!up_ || &t != fine_) return std::nullopt;
    const int fw = int(t.width), fh = int(t.height);
    auto column = [&](int x) { return lerp_at(std::clamp(source_u(float(x)), u_.region[0], u_.region[2]) * float(fw), fw); };
    auto row = [&](int y) { return lerp_at(std::clamp(source_v(float(y)), u_.region[1], u_.region[3]) * float(fh), fh); };
    const Lerp left = column(area.x0), right = column(area.x1 - 1), top = row(area.y0), bottom = row(area.y1 - 1);
    return PixelBox{std::min(left.i0, right.i0), std::min(top.i0, bottom.i0), std::max(left.i1, right.i1) + 1,
                    std::max(top.i1, bottom.i1) + 1};
  }

  void shade(std::size_t, const Tile& tile, const PixelBox& area) const override {
    const float tx = 1.0f / float(src_->width), ty = 1.0f / float(src_->height);
    // Away from the region's edges the taps fall on fixed points between texels and the kernel
    // splits into rows and columns: those pixels take the separable form.
    thread_local Separable fast;
    fast.plan(*this, area);
    if (up_ && !per_pixel_reference()) fast.plan_fine(*this, area);
    // Every tap of this area lies within two texels of its pixels' centres. An area the separable
    // form takes whole reads each source row once, as it sums it: its rows are decoded one at a
    // time, not as a patch first (a downsample's 300 KB of floats, written and read back through
    // the second-level cache). Otherwise the rule near the edges reads the patch anywhere.
    thread_local TexelPatch patch;
    if (fast.covers(area)) return fast.run(*this, patch, true, tile, area);
    load_patch(patch, area);
    if (fast.any()) fast.run(*this, patch, false, tile, area);
    if (!per_pixel_reference()) return edges(patch, fast, tile, area);
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      const bool fast_row = fast.covers_row(y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        if (fast_row && fast.covers_column(x)) continue;
        const float su = source_u(float(x)), sv = source_v(float(y));
        Colour c;
        if (!up_) {
          for (const auto& t : DOWN_TAPS) c.add(sample(patch, su + t[0] * tx, sv + t[1] * ty), t[2]);
        } else {
          for (const auto& t : UP_TAPS) c.add(sample(patch, su + t[0] * tx, sv + t[1] * ty), t[2] / 16.0f);
          const Texel f = sample_fine(su, sv);
          const float k = u_.w[0];
          c.v[0] = f.r + (c.v[0] - f.r) * k, c.v[1] = f.g + (c.v[1] - f.g) * k;
          c.v[2] = f.b + (c.v[2] - f.b) * k, c.v[3] = f.a + (c.v[3] - f.a) * k;
        }
        ctx_.blender.apply(px, c.v[0], c.v[1], c.v[2], c.v[3]);
      }
    }
  }

 private:
  class Separable;
  static constexpr float DOWN_TAPS[13][3] = {
      {-1, -1, 0.125f}, {1, -1, 0.125f}, {-1, 1, 0.125f},    {1, 1, 0.125f},    {-2, -2, 0.03125f},
      {0, -2, 0.0625f}, {2, -2, 0.03125f}, {-2, 0, 0.0625f}, {0, 0, 0.125f},    {2, 0, 0.0625f},
      {-2, 2, 0.03125f}, {0, 2, 0.0625f},  {2, 2, 0.03125f},
  };
  static constexpr float UP_TAPS[9][3] = {
      {0, 0, 4}, {1, 0, 2}, {-1, 0, 2}, {0, 1, 2}, {0, -1, 2}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1},
  };

  // The pixels the separable form leaves (near the region's edges, where taps are clamped): the
  // tap-by-tap rule, with each column's and row's reads for the offsets -2 .. 2 texels (clamped
  // to the region, as `sample` does) worked out once.
  void edges(const TexelPatch& patch, Separable& fast, const Tile& tile, const PixelBox& area) const {
    // In rows the separable form took, only the columns it left.
    thread_local std::vector<int> all, left;
    all.clear();
    left.clear();
    for (int x = area.x0; x < area.x1; ++x) {
      all.push_back(x);
      if (!fast.any() || !fast.covers_column(x)) left.push_back(x);
    }
    bool slow_rows = false;
    for (int y = area.y0; y < area.y1 && !slow_rows; ++y) slow_rows = !fast.covers_row(y);
    // Most tiles of a large level lie wholly inside its region: nothing is left for the rule, and
    // its reads need not be worked out.
    if (!slow_rows && left.empty()) return;
    const int w = int(src_->width), h = int(src_->height);
    const float tx = 1.0f / float(w), ty = 1.0f / float(h);
    const std::size_t nx = std::size_t(area.x1 - area.x0), ny = std::size_t(area.y1 - area.y0);
    thread_local std::vector<PatchLerp> cols, rows;
    cols.resize(nx * 5);
    rows.resize(ny * 5);
    // Only the columns and rows some pixel of the rule reads.
    for (const int x : slow_rows ? all : left) {
      const std::size_t i = std::size_t(x - area.x0);
      const float su = source_u(float(area.x0) + float(i));
      for (int d = -2; d <= 2; ++d) {
        const float u = std::clamp(su + float(d) * tx, u_.region[0], u_.region[2]);
        cols[i * 5 + std::size_t(d + 2)] = column_lerp(patch, lerp_at(u * float(w), w));
      }
    }
    for (std::size_t j = 0; j < ny; ++j) {
      if (left.empty() && fast.covers_row(area.y0 + int(j))) continue;
      const float sv = source_v(float(area.y0) + float(j));
      for (int d = -2; d <= 2; ++d) {
        const float v = std::clamp(sv + float(d) * ty, u_.region[1], u_.region[3]);
        rows[j * 5 + std::size_t(d + 2)] = row_lerp(patch, lerp_at(v * float(h), h));
      }
    }
    const float* base = patch.row(0);
    const __m128 mix = _mm_set1_ps(u_.w[0]);
    // Where the pipeline does not blend, pixels go two a register with AVX, the same taps.
    const bool pairs = replace_ && wide_simd() && avx_available();
    EdgeTap taps[std::size(DOWN_TAPS)];
    int tap_count = 0;
    if (!up_) {
      for (const auto& t : DOWN_TAPS) taps[tap_count++] = {int(t[0]), int(t[1]), t[2]};
    } else {
      for (const auto& t : UP_TAPS) taps[tap_count++] = {int(t[0]), int(t[1]), t[2] / 16.0f};
    }
    for (int y = area.y0; y < area.y1; ++y) {
      const std::size_t j = std::size_t(y - area.y0);
      const PatchLerp* row = &rows[j * 5 + 2];
      const std::vector<int>& xs = fast.covers_row(y) ? left : all;
      std::size_t paired = 0;
      if (pairs) {
        EdgeRow e{base, xs.data(), xs.size(), area.x0, cols.data(), row, taps, tap_count};
        if (up_) e.fine = fast.fine_base(), e.fine_cols = fast.fine_columns(), e.fine_row = &fast.fine_row(j), e.mix = u_.w[0];
        e.px = tile.at(area.x0, y);
        paired = edge_pairs_avx(e);
      }
      for (std::size_t n = paired; n < xs.size(); ++n) {
        const int x = xs[n];
        float* px = tile.at(x, y);
        const std::size_t i = std::size_t(x - area.x0);
        const PatchLerp* col = &cols[i * 5 + 2];
        __m128 c = _mm_setzero_ps();
        if (!up_) {
          for (const auto& t : DOWN_TAPS) {
            c = _mm_add_ps(c, _mm_mul_ps(patch_bilinear(base, col[int(t[0])], row[int(t[1])]), _mm_set1_ps(t[2])));
          }
        } else {
          for (const auto& t : UP_TAPS) {
            c = _mm_add_ps(c, _mm_mul_ps(patch_bilinear(base, col[int(t[0])], row[int(t[1])]), _mm_set1_ps(t[2] / 16.0f)));
          }
          const __m128 f = fast.fine_at(i, j);
          c = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(c, f), mix));
        }
        put(px, c);
      }
    }
  }

  // One shaded pixel into the tile: stored straight when the pipeline does not blend.
  void put(float* px, __m128 c) const {
    if (replace_) return _mm_storeu_ps(px, c);
    alignas(16) float out[4];
    _mm_store_ps(out, c);
    ctx_.blender.apply(px, out[0], out[1], out[2], out[3]);
  }

  float source_u(float x) const { return (x + 0.5f - vp_[0]) / vp_[2] * u_.map[0] + u_.map[2]; }
  float source_v(float y) const { return (y + 0.5f - vp_[1]) / vp_[3] * u_.map[1] + u_.map[3]; }

  // The source texels the taps of `area` can read: its corners' centres two texels out either
  // way, clamped to the region, with a texel of slack for rounding.
  void load_patch(TexelPatch& patch, const PixelBox& area) const {
    const PixelBox b = patch_bounds(area);
    patch.load(*src_, b.x0, b.y0, b.x1, b.y1);
  }
  // The texel indices load_patch decodes for `area`.
  PixelBox patch_bounds(const PixelBox& area) const {
    const float w = float(src_->width), h = float(src_->height);
    auto span = [](float a, float b, float pad, float lo, float hi, float size, int& first, int& last) {
      const float p = std::clamp(std::min(a, b) - pad, lo, hi) * size, q = std::clamp(std::max(a, b) + pad, lo, hi) * size;
      first = int(std::floor(p - 0.5f)) - 1, last = int(std::floor(q - 0.5f)) + 3;
    };
    int x0, x1, y0, y1;
    span(source_u(float(area.x0)), source_u(float(area.x1 - 1)), 2.0f / w, u_.region[0], u_.region[2], w, x0, x1);
    span(source_v(float(area.y0)), source_v(float(area.y1 - 1)), 2.0f / h, u_.region[1], u_.region[3], h, y0, y1);
    return {x0, y0, x1, y1};
  }

  // The source's sample at normalised (u, v), clamped to the region.
  Texel sample(const TexelPatch& patch, float u, float v) const {
    u = std::clamp(u, u_.region[0], u_.region[2]);
    v = std::clamp(v, u_.region[1], u_.region[3]);
    return patch.sample_linear(u * float(src_->width), v * float(src_->height));
  }
  Texel sample_fine(float u, float v) const {
    u = std::clamp(u, u_.region[0], u_.region[2]);
    v = std::clamp(v, u_.region[1], u_.region[3]);
    return sample_linear(*fine_, u * float(fine_->width), v * float(fine_->height));
  }

  // The taps of one axis for one output column (or row) where no tap is clamped: source texels
  // first .. first + 5, weighed by w[term] for each of the kernel's separable terms.
  struct AxisTaps {
    bool fast = false;
    int first = 0;
    float w[2][6] = {};
  };

  // fs_down at a point between texels c - 1 and c: the 13 bilinear taps are box averages on a
  // grid, which make (1 2 1) x (1 2 1) / 32 around the centre plus (1 1) x (1 1) / 8 diagonally.
  // fs_up at a quarter texel from a centre: the (1 2 1) tent over bilinear taps, one term.
  // `along` is the source position of the output centre, `texel` the source texel size in
  // normalised units, lo and hi the region there.
  AxisTaps axis_taps(float along, float size, float lo, float hi, bool rows) const {
    AxisTaps a;
    const float c = along * size, texel = 1.0f / size;
    if (!up_) {
      const float k = std::round(c);
      if (std::abs(c - k) > 1e-3f || along - 2 * texel < lo || along + 2 * texel > hi) return a;
      a.fast = true;
      a.first = int(k) - 3;
      const float u[6] = {0.5f, 0.5f, 1, 1, 0.5f, 0.5f}, v[6] = {0, 0.5f, 0.5f, 0.5f, 0.5f, 0};
      for (int i = 0; i < 6; ++i) a.w[0][i] = u[i] * (rows ? 1.0f / 32 : 1.0f), a.w[1][i] = v[i] * (rows ? 0.125f : 1.0f);
      return a;
    }
    const float k = std::floor(c);
    const float phase = c - k;
    const bool low = std::abs(phase - 0.25f) <= 1e-3f, high = std::abs(phase - 0.75f) <= 1e-3f;
    if (!(low || high) || along - texel < lo || along + texel > hi) return a;
    a.fast = true;
    // Texels k - 2 .. k + 1 around a point a quarter past centre k - 1 + 0.5, or k - 1 .. k + 2
    // around one a quarter before centre k + 0.5.
    static constexpr float LOW[4] = {0.0625f, 0.3125f, 0.4375f, 0.1875f}, HIGH[4] = {0.1875f, 0.4375f, 0.3125f, 0.0625f};
    a.first = low ? int(k) - 2 : int(k) - 1;
    for (int i = 0; i < 4; ++i) a.w[0][i] = low ? LOW[i] : HIGH[i];
    return a;
  }

  class Separable {
   public:
    void plan(const PyramidJob& job, const PixelBox& area) {
      any_ = false;
      if (per_pixel_reference()) return;
      const float w = float(job.src_->width), h = float(job.src_->height);
      cols_.resize(std::size_t(area.x1 - area.x0));
      rows_.resize(std::size_t(area.y1 - area.y0));
      x0_ = area.x0, y0_ = area.y0;
      bool col = false, row = false;
      for (int x = area.x0; x < area.x1; ++x) {
        cols_[std::size_t(x - x0_)] = job.axis_taps(job.source_u(float(x)), w, job.u_.region[0], job.u_.region[2], false);
        col = col || cols_[std::size_t(x - x0_)].fast;
      }
      for (int y = area.y0; y < area.y1; ++y) {
        rows_[std::size_t(y - y0_)] = job.axis_taps(job.source_v(float(y)), h, job.u_.region[1], job.u_.region[3], true);
        row = row || rows_[std::size_t(y - y0_)].fast;
      }
      any_ = col && row;
    }
    bool any() const { return any_; }
    bool covers_row(int y) const { return any_ && rows_[std::size_t(y - y0_)].fast; }
    bool covers_column(int x) const { return cols_[std::size_t(x - x0_)].fast; }
    // Whether every pixel of `area` (the one planned) takes the separable form.
    bool covers(const PixelBox& area) const {
      if (!any_) return false;
      const auto fast = [](const AxisTaps& a) { return a.fast; };
      return std::all_of(cols_.begin(), cols_.begin() + (area.x1 - area.x0), fast) &&
             std::all_of(rows_.begin(), rows_.begin() + (area.y1 - area.y0), fast);
    }

    // The separable form's pixels of `area`, reading `patch` as load_patch leaves it or, when
    // `by_row`, each source row decoded into it alone just before the row is summed (the columns
    // lie where the whole patch would have them, and every row summed lies within it).
    void run(const PyramidJob& job, TexelPatch& patch, bool by_row, const Tile& tile, const PixelBox& area) {
      const int terms = job.up_ ? 1 : 2, taps = job.up_ ? 4 : 6;
      int r0 = INT32_MAX, r1 = INT32_MIN;
      for (const auto& r : rows_) {
        if (r.fast) r0 = std::min(r0, r.first), r1 = std::max(r1, r.first + taps);
      }
      const std::size_t width = cols_.size();
      const PixelBox bounds = job.patch_bounds(area);
      auto decode_row = [&](int r) { patch.load(*job.src_, bounds.x0, r, bounds.x1, r + 1); };
      if (by_row) decode_row(r0);
      // Each source row filtered along x for every fast column, one plane per term, the last
      // SUM_ROWS rows kept: an output row reads the `taps` rows from its first. Four channels a
      // register, summed in the order of the per-channel rule, so the same bits. Grown only: a
      // shrink and regrowth would zero the floats anew tile after tile.
      const std::size_t need = std::size_t(terms) * SUM_ROWS * width * 4;
      if (sums_.size() < need) sums_.resize(need);
      fast_columns_.resize(width);
      for (std::size_t i = 0; i < width; ++i) fast_columns_[i] = cols_[i].fast;
      offsets_.resize(width);
      for (std::size_t i = 0; i < width; ++i) {
        const AxisTaps& c = cols_[i];
        offsets_[i] = c.fast && patch.holds_columns(c.first, c.first + taps) ? patch.column(c.first) : -1;
      }
      // fs_down's columns all weigh alike: with AVX both terms take one register, texels read once.
      const AxisTaps* down = nullptr;
      if (!job.up_ && wide_simd() && avx_available()) {
        for (const AxisTaps& c : cols_) {
          if (c.fast) down = &c;
        }
      }
      // With fused multiply-adds the row sums go at twice their scale (down_sums_doubled): from
      // texels whose floats are never subnormal, as 8-bit and half-float ones are, so that the
      // scaling is exact; zero-weight taps are left out for 8-bit ones, always finite.
      const TextureFormat f = job.src_->format;
      const bool finite = f == TextureFormat::Rgba8Unorm || f == TextureFormat::Rgba8UnormSrgb ||
                          f == TextureFormat::Bgra8Unorm || f == TextureFormat::Bgra8UnormSrgb;
      const bool doubled = down && fma_available() && (finite || f == TextureFormat::Rgba16Float);
      // fs_up's columns weigh by their phase: with AVX two neighbouring columns take one register.
      up_pairs_.clear();
      up_weights_.clear();
      paired_columns_.assign(width, 0);
      if (job.up_ && wide_simd() && avx_available()) {
        for (std::size_t i = 0; i + 2 <= width; i += 2) {
          if (!cols_[i].fast || !cols_[i + 1].fast || offsets_[i] < 0 || offsets_[i + 1] < 0) continue;
          up_pairs_.push_back(i);
          for (int k = 0; k < 4; ++k) {
            for (int lane = 0; lane < 8; ++lane) up_weights_.push_back(cols_[i + std::size_t(lane / 4)].w[0][k]);
          }
          paired_columns_[i] = paired_columns_[i + 1] = 1;
        }
      }
      // The columns the register forms above leave.
      rest_.clear();
      for (std::size_t i = 0; i < width; ++i) {
        if (cols_[i].fast && !(down && offsets_[i] >= 0) && !paired_columns_[i]) rest_.push_back(i);
      }
      // Source row r's sums for every fast column. Rows are summed as the output rows come to
      // need them, so the column pass reads sums just written, from the nearest cache, rather
      // than a whole tile's worth (a downsample's 270 KB, with its patch more than a core's
      // second-level cache) summed first.
      auto sum_row = [&](int r) {
        if (by_row) decode_row(r);
        const float* row = patch.row(r);
        float* out[2] = {plane(0, r - r0, 0), terms > 1 ? plane(1, r - r0, 0) : nullptr};
        if (doubled && finite) down_sums_doubled<true>(row, offsets_.data(), width, out[0], out[1]);
        else if (doubled) down_sums_doubled<false>(row, offsets_.data(), width, out[0], out[1]);
        else if (down) down_sums_avx(row, offsets_.data(), width, down->w, out[0], out[1]);
        if (!up_pairs_.empty()) up_sums_avx(row, offsets_.data(), up_pairs_, up_weights_.data(), out[0]);
        for (const std::size_t i : rest_) {
          const AxisTaps& c = cols_[i];
          for (int t = 0; t < terms; ++t) {
            __m128 acc = _mm_setzero_ps();
            if (offsets_[i] >= 0) {
              const float* texel = row + offsets_[i];
              for (int k = 0; k < taps; ++k, texel += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(texel), _mm_set1_ps(c.w[t][k])));
            } else {
              for (int k = 0; k < taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(patch.at(c.first + k, r)), _mm_set1_ps(c.w[t][k])));
            }
            _mm_storeu_ps(out[t] + 4 * i, doubled ? _mm_add_ps(acc, acc) : acc);
          }
        }
      };
      int summed = r0;  // rows below this are summed
      const __m128 mix = _mm_set1_ps(job.u_.w[0]);
      for (int y = area.y0; y < area.y1; ++y) {
        const AxisTaps& r = rows_[std::size_t(y - y0_)];
        if (!r.fast) continue;
        while (summed < r.first + taps) sum_row(summed++);
        float* px = tile.at(area.x0, y);
        const float* planes[12];
        float weights[12];
        int n = 0;
        for (int t = 0; t < terms; ++t) {
          for (int k = 0; k < taps; ++k, ++n) planes[n] = plane(t, r.first + k - r0, 0), weights[n] = r.w[t][k] * (doubled ? 0.5f : 1.0f);
        }
        std::size_t done = 0;  // columns below this are summed into `column_sums_`
        // A pass that replaces the tile's pixels puts them into the tile straight: a downsample
        // its sums as they are, an upsample its sums mixed with the fine level (a pixel of a pair
        // the separable form leaves is shaded over after).
        const bool straight = job.replace_;
        if (wide_simd() && avx_available()) {
          if (column_sums_.size() < width * 4) column_sums_.resize(width * 4);
          if (job.up_ && straight) {
            done = up_columns_avx(planes, weights, fast_columns_.data(), width, fine_base(), fine_columns(),
                                  fine_row(std::size_t(y - y0_)), job.u_.w[0], px);
          } else {
            float* into = straight ? px : column_sums_.data();
            if (doubled && finite) done = down_columns_doubled<true>(planes, fast_columns_.data(), width, into);
            else if (doubled) done = down_columns_doubled<false>(planes, fast_columns_.data(), width, into);
            else done = column_sums(planes, weights, n, fast_columns_.data(), width, into);
          }
        }
        const std::size_t first = straight ? done : 0;
        px += 4 * first;
        for (std::size_t i = first; i < width; ++i, px += 4) {
          if (!cols_[i].fast) continue;
          __m128 c = _mm_setzero_ps();
          if (i < done) {
            c = _mm_loadu_ps(column_sums_.data() + 4 * i);
          } else {
            for (int k = 0; k < n; ++k) c = _mm_add_ps(c, _mm_mul_ps(_mm_loadu_ps(planes[k] + 4 * i), _mm_set1_ps(weights[k])));
          }
          if (job.up_) {
            const __m128 f = fine_at(i, std::size_t(y - y0_));
            c = _mm_add_ps(f, _mm_mul_ps(_mm_sub_ps(c, f), mix));
          }
          job.put(px, c);
        }
      }
    }

    // sample_fine of every pixel of the area is worked out axis by axis: the fine level is
    // decoded once for the area and each column's and row's texels and weights found once.
    void plan_fine(const PyramidJob& job, const PixelBox& area) {
      const TextureState& fine = *job.fine_;
      const int fw = int(fine.width), fh = int(fine.height);
      fine_cols_.resize(cols_.size());
      fine_rows_.resize(rows_.size());
      int x0 = fw, x1 = 0, y0 = fh, y1 = 0;
      for (std::size_t i = 0; i < cols_.size(); ++i) {
        const float u = std::clamp(job.source_u(float(area.x0) + float(i)), job.u_.region[0], job.u_.region[2]);
        fine_cols_[i] = lerp_at(u * float(fw), fw);
        x0 = std::min(x0, fine_cols_[i].i0), x1 = std::max(x1, fine_cols_[i].i1 + 1);
      }
      for (std::size_t j = 0; j < rows_.size(); ++j) {
        const float v = std::clamp(job.source_v(float(area.y0) + float(j)), job.u_.region[1], job.u_.region[3]);
        fine_rows_[j] = lerp_at(v * float(fh), fh);
        y0 = std::min(y0, fine_rows_[j].i0), y1 = std::max(y1, fine_rows_[j].i1 + 1);
      }
      fine_patch_.load(fine, x0, y0, x1, y1);
      fine_col_reads_.resize(cols_.size());
      fine_row_reads_.resize(rows_.size());
      for (std::size_t i = 0; i < cols_.size(); ++i) fine_col_reads_[i] = column_lerp(fine_patch_, fine_cols_[i]);
      for (std::size_t j = 0; j < rows_.size(); ++j) fine_row_reads_[j] = row_lerp(fine_patch_, fine_rows_[j]);
    }
    __m128 fine_at(std::size_t i, std::size_t j) const {
      return patch_bilinear(fine_patch_.row(0), fine_col_reads_[i], fine_row_reads_[j]);
    }
    // fine_at's parts, for the forms that take two pixels a register.
    const float* fine_base() const { return fine_patch_.row(0); }
    const PatchLerp* fine_columns() const { return fine_col_reads_.data(); }
    const PatchLerp& fine_row(std::size_t j) const { return fine_row_reads_[j]; }

   private:
    // Source row `row` (from the first summed) of a term's sums, in a ring of SUM_ROWS rows.
    static constexpr std::size_t SUM_ROWS = 8;  // a power of two, at least a kernel's taps
    float* plane(int term, int row, std::size_t col) {
      const std::size_t at = std::size_t(term) * SUM_ROWS + (std::size_t(row) & (SUM_ROWS - 1));
      return sums_.data() + (at * cols_.size() + col) * 4;
    }

    std::vector<AxisTaps> cols_, rows_;
    std::vector<Lerp> fine_cols_, fine_rows_;
    std::vector<PatchLerp> fine_col_reads_, fine_row_reads_;
    std::vector<std::ptrdiff_t> offsets_;
    std::vector<std::uint8_t> fast_columns_;
    std::vector<std::size_t> rest_, up_pairs_;
    std::vector<float> up_weights_;
    std::vector<std::uint8_t> paired_columns_;
    std::vector<float> column_sums_;
    TexelPatch fine_patch_;
    std::vector<float> sums_;
    int x0_ = 0, y0_ = 0;
    bool any_ = false;
  };

  DrawContext ctx_;
  const TextureState* src_;
  const TextureState* fine_;
  Level u_;
  PixelBox box_;
  bool up_ = false, replace_ = false;
  float vp_[4] = {};
};

class PyramidProgram final : public Program {
 public:
  bool has_entry(std::string_view name) const override { return name == "vs" || name == "fs_down" || name == "fs_up"; }
  std::unique_ptr<DrawJob> prepare(const DrawContext& ctx) const override {
    if (ctx.draw->vertex_count != 3) return nullptr;
    return std::make_unique<PyramidJob>(ctx);
  }
};

// ---- composite --------------------------------------------------------------------------------------

using render_record::Record;

class CompositeJob final : public DrawJob {
 public:
  explicit CompositeJob(const DrawContext& ctx)
      : ctx_(ctx), blurred_(ctx.texture(1, 0)), u_(read_level(ctx.uniform(1, 2))) {
    float g[2] = {}, pr[4] = {};
    const auto globals = ctx.uniform(0, 0), proj = ctx.uniform(0, 3);
    std::memcpy(g, globals.data(), std::min(globals.size(), sizeof g));
    std::memcpy(pr, proj.data(), std::min(proj.size(), sizeof pr));
    origin_ = {pr[0], pr[1]};
    const V2 size = pr[2] > 0 ? V2{pr[2], pr[3]} : V2{g[0], g[1]};
    const auto& vp = ctx.draw->viewport;
    vp_origin_ = {vp.x, vp.y};
    // Window pixels per target pixel, through the viewport.
    scale_ = {vp.width > 0 ? size.x / vp.width : 1, vp.height > 0 ? size.y / vp.height : 1};
    const auto bytes = ctx.vertices(0);
    const auto& d = *ctx.draw;
    for (std::uint32_t i = 0; i < d.instance_count; ++i) {
      const std::size_t at = (std::size_t(d.first_instance) + i) * sizeof(Record);
      if (at + sizeof(Record) > bytes.size()) break;
      Record r;
      std::memcpy(&r, bytes.data() + at, sizeof r);
      records_.push_back(r);
    }
  }
  std::size_t count() const override { return blurred_ ? records_.size() : 0; }

  PixelBox bounds(std::size_t i) const override {
    const Record& r = records_[i];
    const V2 lo = to_target({r.rect[0] - 1, r.rect[1] - 1});
    const V2 hi = to_target({r.rect[0] + r.rect[2] + 1, r.rect[1] + r.rect[3] + 1});
    return {int(std::floor(lo.x)), int(std::floor(lo.y)), int(std::ceil(hi.x)), int(std::ceil(hi.y))};
  }

  // The blurred level's texels shade reads for the area's columns and rows: each axis's reads
  // grow with the pixel's position, so the area's first and last bound them.
  std::optional<PixelBox> reads_for(const TextureState& t, const PixelBox& area) const override {
    if (&t != blurred_ || !(u_.place[2] > 0 && u_.place[3] > 0)) return std::nullopt;
    if (area.empty()) return PixelBox{};
    const int bw = int(t.width), bh = int(t.height);
    auto column = [&](int x) { return lerp_at((to_window({float(x) + 0.5f, 0}).x - u_.place[0]) / u_.place[2] * float(bw), bw); };
    auto row = [&](int y) { return lerp_at((to_window({0, float(y) + 0.5f}).y - u_.place[1]) / u_.place[3] * float(bh), bh); };
    const Lerp left = column(area.x0), right = column(area.x1 - 1), top = row(area.y0), bottom = row(area.y1 - 1);
    return PixelBox{std::min(left.i0, right.i0), std::min(top.i0, bottom.i0), std::max(left.i1, right.i1) + 1,
                    std::max(top.i1, bottom.i1) + 1};
  }

  void shade(std::size_t i, const Tile& tile, const PixelBox& area) const override {
    const Record& r = records_[i];
    const V2 half{r.rect[2] * 0.5f, r.rect[3] * 0.5f};
    const V2 centre{r.rect[0] + half.x, r.rect[1] + half.y};
    const uber::V4 radii{r.radii[0], r.radii[1], r.radii[2], r.radii[3]};
    const uber::Clip clip = uber::unpack_clip(r.clip.data(), r.fade.data());
    // The blurred level's texels and weights for each column and row of the area, and those
    // texels decoded once: the window position, hence the sample, splits by axis.
    thread_local std::vector<Lerp> cols, rows;
    thread_local TexelPatch patch;
    const int bw = int(blurred_->width), bh = int(blurred_->height);
    cols.resize(std::size_t(area.x1 - area.x0));
    rows.resize(std::size_t(area.y1 - area.y0));
    int x0 = bw, x1 = 0, y0 = bh, y1 = 0;
    for (int x = area.x0; x < area.x1; ++x) {
      const float u = (to_window({float(x) + 0.5f, 0}).x - u_.place[0]) / u_.place[2];
      const Lerp& l = cols[std::size_t(x - area.x0)] = lerp_at(u * float(bw), bw);
      x0 = std::min(x0, l.i0), x1 = std::max(x1, l.i1 + 1);
    }
    for (int y = area.y0; y < area.y1; ++y) {
      const float v = (to_window({0, float(y) + 0.5f}).y - u_.place[1]) / u_.place[3];
      const Lerp& l = rows[std::size_t(y - area.y0)] = lerp_at(v * float(bh), bh);
      y0 = std::min(y0, l.i0), y1 = std::max(y1, l.i1 + 1);
    }
    patch.load(*blurred_, x0, y0, x1, y1);
    thread_local std::vector<PatchLerp> col_reads, row_reads;
    col_reads.resize(cols.size());
    row_reads.resize(rows.size());
    for (std::size_t i = 0; i < cols.size(); ++i) col_reads[i] = column_lerp(patch, cols[i]);
    for (std::size_t j = 0; j < rows.size(); ++j) row_reads[j] = row_lerp(patch, rows[j]);
    const float* base = patch.row(0);
    // Pixels two or more window pixels inside both the rounded rectangle (past its largest
    // corner) and a hard square clip have coverage 1 from each, exactly: their colour is the
    // record's alpha times the sample, without working the coverage out.
    thread_local std::vector<std::uint8_t> inner_cols, inner_rows;
    inner_cols.assign(cols.size(), 0);
    inner_rows.assign(rows.size(), 0);
    const float corner = std::max({radii.x, radii.y, radii.z, radii.w});
    if (!clip.faded && clip.radii_word == 0 && std::min({radii.x, radii.y, radii.z, radii.w}) >= 0.0f) {
      constexpr float INSIDE = 2.0f;
      auto inner = [&](float v, float c, float h, float lo, float hi) {
        return std::fabs(v - c) <= h - corner - INSIDE && v - lo >= INSIDE && hi - v >= INSIDE;
      };
      for (int x = area.x0; x < area.x1; ++x) {
        inner_cols[std::size_t(x - area.x0)] = inner(to_window({float(x) + 0.5f, 0}).x, centre.x, half.x, clip.x0, clip.x1);
      }
      for (int y = area.y0; y < area.y1; ++y) {
        inner_rows[std::size_t(y - area.y0)] = inner(to_window({0, float(y) + 0.5f}).y, centre.y, half.y, clip.y0, clip.y1);
      }
    }
    // Runs of inner pixels go two a register where the blend is premultiplied over.
    const Blender& blender = ctx_.blender;
    const bool over_pairs = blender.kind == BlendKind::Over && blender.write_mask == 0xF && wide_simd() && avx_available();
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      const bool inner_row = inner_rows[std::size_t(y - area.y0)] != 0;
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        if (inner_row && inner_cols[std::size_t(x - area.x0)]) {
          const float coverage = r.fill[3];
          if (!(coverage > 0)) continue;
          if (over_pairs) {
            const std::size_t i = std::size_t(x - area.x0);
            std::size_t run = 1;
            while (i + run < inner_cols.size() && inner_cols[i + run]) ++run;
            run &= ~std::size_t(1);
            if (run > 0) {
              over_pairs_avx(base, col_reads.data() + i, row_reads[std::size_t(y - area.y0)], run, coverage, px);
              x += int(run) - 1, px += 4 * (run - 1);
              continue;
            }
          }
          alignas(16) float c[4];
          _mm_store_ps(c, patch_bilinear(base, col_reads[std::size_t(x - area.x0)], row_reads[std::size_t(y - area.y0)]));
          ctx_.blender.apply(px, c[0] * coverage, c[1] * coverage, c[2] * coverage, c[3] * coverage);
          continue;
        }
        const V2 p = to_window({float(x) + 0.5f, float(y) + 0.5f});
        const float coverage = uber::clamp01(0.5f - uber::sd_rounded(p - centre, half, radii)) *
                               uber::clip_alpha(p, clip) * r.fill[3];
        if (!(coverage > 0)) continue;
        alignas(16) float c[4];
        _mm_store_ps(c, patch_bilinear(base, col_reads[std::size_t(x - area.x0)], row_reads[std::size_t(y - area.y0)]));
        ctx_.blender.apply(px, c[0] * coverage, c[1] * coverage, c[2] * coverage, c[3] * coverage);
      }
    }
  }

 private:
  V2 to_window(V2 f) const { return {(f.x - vp_origin_.x) * scale_.x + origin_.x, (f.y - vp_origin_.y) * scale_.y + origin_.y}; }
  V2 to_target(V2 p) const { return {(p.x - origin_.x) / scale_.x + vp_origin_.x, (p.y - origin_.y) / scale_.y + vp_origin_.y}; }

  DrawContext ctx_;
  const TextureState* blurred_;
  Level u_;
  V2 origin_{}, vp_origin_{}, scale_{1, 1};
  std::vector<Record> records_;
};

class CompositeProgram final : public Program {
 public:
  bool has_entry(std::string_view name) const override { return name == "vs" || name == "fs"; }
  std::unique_ptr<DrawJob> prepare(const DrawContext& ctx) const override {
    if (ctx.draw->vertex_count != 4) return nullptr;
    return std::make_unique<CompositeJob>(ctx);
  }
};

}  // namespace

namespace backdrop_blur {
std::shared_ptr<const Program> make_program() { return std::make_shared<PyramidProgram>(); }
}  // namespace backdrop_blur
namespace backdrop_composite {
std::shared_ptr<const Program> make_program() { return std::make_shared<CompositeProgram>(); }
}  // namespace backdrop_composite

}  // namespace gpu::cpu
