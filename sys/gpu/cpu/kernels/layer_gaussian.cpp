// The "layer gaussian" shader as a CPU kernel: a full-screen triangle over the viewport that
// blurs one axis with merged bilinear taps (MODE 0), shrinks the source by an exact area average
// (MODE 2) or scales it back up bilinearly (MODE 3). ADDITIVE saturates every source texel
// before it is filtered.
#include <array>

#include <immintrin.h>

#include "sys/gpu/cpu/cpu_backend.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/kernels/shadow_sums.h"
#include "sys/gpu/cpu/kernels/texel_patch.h"

namespace gpu::cpu::layer_gaussian {
namespace {

struct Vec4f {
  float v[4] = {0, 0, 0, 0};
  Vec4f& operator+=(const Vec4f& o) {
    for (int c = 0; c < 4; ++c) v[c] += o.v[c];
    return *this;
  }
  Vec4f operator*(float k) const { return {{v[0] * k, v[1] * k, v[2] * k, v[3] * k}}; }
};

Vec4f mix(const Vec4f& a, const Vec4f& b, float t) {
  Vec4f out;
  for (int c = 0; c < 4; ++c) out.v[c] = a.v[c] * (1 - t) + b.v[c] * t;
  return out;
}

class Job final : public DrawJob {
 public:
  explicit Job(const DrawContext& ctx) : ctx_(ctx), source_(ctx.texture(0, 0)) {
    box_ = viewport_box(ctx);
    const auto& desc = ctx.draw->pipeline->desc;
    mode_ = std::uint32_t(desc.constant("MODE", 0));
    additive_ = desc.constant("ADDITIVE", 0) != 0;
    const auto bytes = ctx.uniform(0, 2);
    std::memcpy(u_, bytes.data(), std::min(bytes.size(), sizeof u_));
  }
  std::size_t count() const override { return source_ ? 1 : 0; }
  float cost(std::size_t) const override { return mode_ == 0 ? 2.0f * u_[3] : 4.0f; }
  PixelBox bounds(std::size_t) const override { return box_; }
  // Every pixel of the viewport is written over: a clear or load beneath it is wasted.
  Opaque opaque(std::size_t) const override { return replaces(ctx_) ? Opaque{box_, {}} : Opaque{}; }

  void shade(std::size_t, const Tile& tile, const PixelBox& area) const override {
    if (mode_ == 2 && !per_pixel_reference()) return shrink(tile, area);
    // The taps read each source texel many times a tile: decode the tile's reach once.
    thread_local TexelPatch patch;
    load_patch(patch, area);
    if (!per_pixel_reference()) {
      if (mode_ == 3 && !additive_) return grow(patch, tile, area);
      if (mode_ == 0 && !additive_) return blur_axis(patch, tile, area);
    }
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        const Vec4f c = fragment(patch, float(x) + 0.5f, float(y) + 0.5f);
        ctx_.blender.apply(px, c.v[0], c.v[1], c.v[2], c.v[3]);
      }
    }
  }

 private:
  // config at 0, mapping at 4, taps from 8.
  float config(int i) const { return u_[i]; }
  float mapping(int i) const { return u_[4 + i]; }
  float tap(int i, int c) const { return u_[8 + 4 * i + c]; }

  // The source texels `area` can read, with two texels of slack for the bilinear footprint.
  void load_patch(TexelPatch& patch, const PixelBox& area) const {
    float x0 = float(area.x0), y0 = float(area.y0), x1 = float(area.x1), y1 = float(area.y1);
    float reach_x = 2, reach_y = 2;
    if (mode_ == 0) {
      float far = 0;
      const int taps = std::clamp(int(config(3)), 0, 128);
      for (int i = 1; i < taps; ++i) far = std::max(far, std::abs(tap(i, 0)));
      (config(2) > 0.5f ? reach_y : reach_x) += std::ceil(far);
    } else {
      x0 *= mapping(0), x1 *= mapping(0), y0 *= mapping(1), y1 *= mapping(1);
    }
    patch.load(*source_, int(std::floor(std::min(x0, x1) - reach_x)), int(std::floor(std::min(y0, y1) - reach_y)),
               int(std::ceil(std::max(x0, x1) + reach_x)), int(std::ceil(std::max(y0, y1) + reach_y)));
  }

  static Vec4f texel(const TexelPatch& patch, int x, int y) {
    const float* t = patch.at(x, y);
    return {{t[0], t[1], t[2], t[3]}};
  }

  Vec4f bounded_load(const TexelPatch& patch, int x, int y) const {
    if (x < 0 || y < 0 || float(x) >= config(0) || float(y) >= config(1)) return {};
    if (x >= int(source_->width) || y >= int(source_->height)) return {};
    Vec4f c = texel(patch, x, y);
    if (additive_) {
      for (float& v : c.v) v = std::clamp(v, 0.0f, 1.0f);
    }
    return c;
  }

  // The sampler's bilinear read at p (pixels), clamped to the texture's edge.
  Vec4f hardware_bilinear(const TexelPatch& patch, float px, float py) const {
    const float ax = px - 0.5f, ay = py - 0.5f;
    const float bx = std::floor(ax), by = std::floor(ay);
    const float fx = ax - bx, fy = ay - by;
    const int w = int(source_->width) - 1, h = int(source_->height) - 1;
    const int x0 = std::clamp(int(bx), 0, w), x1 = std::clamp(int(bx) + 1, 0, w);
    const int y0 = std::clamp(int(by), 0, h), y1 = std::clamp(int(by) + 1, 0, h);
    const Vec4f top = mix(texel(patch, x0, y0), texel(patch, x1, y0), fx);
    if (fy == 0.0f) return top;
    return mix(top, mix(texel(patch, x0, y1), texel(patch, x1, y1), fx), fy);
  }

  // What `sample_zero` works out along one axis for one source position: the two texels, the
  // weight between them and the two edge factors.
  struct Along {
    int i0 = 0, i1 = 0;
    float f = 0, edge_lo = 0, edge_hi = 0;
  };
  Along along(float p, float used, int size) const {
    Along a;
    const float q = std::clamp(p, 0.5f, used - 0.5f);
    a.edge_lo = std::clamp(p + 0.5f, 0.0f, 1.0f), a.edge_hi = std::clamp(used + 0.5f - p, 0.0f, 1.0f);
    const float b = std::floor(q - 0.5f);
    a.f = (q - 0.5f) - b;
    a.i0 = std::clamp(int(b), 0, size - 1), a.i1 = std::clamp(int(b) + 1, 0, size - 1);
    return a;
  }

  // MODE 3 over a tile: each column and row is worked out once, then every pixel is the
  // arithmetic of `sample_zero` in the same order, so the same bits.
  void grow(const TexelPatch& patch, const Tile& tile, const PixelBox& area) const {
    thread_local std::vector<Read> cols;
    cols.resize(std::size_t(area.x1 - area.x0));
    for (int x = area.x0; x < area.x1; ++x) {
      cols[std::size_t(x - area.x0)] =
          column_read(patch, along((float(x) + 0.5f) * mapping(0), config(0), int(source_->width)));
    }
    const float* base = patch.row(0);
    const bool replace = replaces(ctx_);
    if (uber::shadow_sums8_available()) return grow_by_source_rows(patch, cols, tile, area, replace);
    for (int y = area.y0; y < area.y1; ++y) {
      const Read r = row_read(patch, along((float(y) + 0.5f) * mapping(1), config(1), int(source_->height)));
      float* px = tile.at(area.x0, y);
      for (const Read& c : cols) {
        const __m128 out = sample_reads(base, c, r);
        if (replace) {
          _mm_storeu_ps(px, out);
        } else {
          alignas(16) float v[4];
          _mm_store_ps(v, out);
          ctx_.blender.apply(px, v[0], v[1], v[2], v[3]);
        }
        px += 4;
      }
    }
  }

  // An `Along` as offsets into the patch (texel columns, or rows), for loops that read it
  // without clamping each texel.
  struct Read {
    std::ptrdiff_t o0 = 0, o1 = 0;
    float f = 0, edge_lo = 0, edge_hi = 0;
  };
  static Read column_read(const TexelPatch& patch, const Along& a) {
    return {patch.column(a.i0), patch.column(a.i1), a.f, a.edge_lo, a.edge_hi};
  }
  static Read row_read(const TexelPatch& patch, const Along& a) {
    const float* base = patch.row(0);
    return {patch.row(a.i0) - base, patch.row(a.i1) - base, a.f, a.edge_lo, a.edge_hi};
  }

  // `sample_zero` (without ADDITIVE) from a column's and a row's reads: the same operations in
  // the same order, four channels a register.
  static __m128 sample_reads(const float* base, const Read& c, const Read& r) {
    const float edge = c.edge_lo * c.edge_hi * r.edge_lo * r.edge_hi;
    if (edge == 0.0f) return _mm_setzero_ps();
    auto mix4 = [](__m128 a, __m128 b, float t) {
      return _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(1 - t)), _mm_mul_ps(b, _mm_set1_ps(t)));
    };
    const float* top = base + r.o0;
    __m128 out = mix4(_mm_loadu_ps(top + c.o0), _mm_loadu_ps(top + c.o1), c.f);
    if (r.f != 0.0f) {
      const float* bottom = base + r.o1;
      out = mix4(out, mix4(_mm_loadu_ps(bottom + c.o0), _mm_loadu_ps(bottom + c.o1), c.f), r.f);
    }
    return _mm_mul_ps(out, _mm_set1_ps(edge));
  }

  // `sample_reads` for two pixels a register, the low half reading column read `a` and the
  // high half `b`, both with row read `r`: each half the same operations in the same order.
  __attribute__((target("avx2"), always_inline)) static inline __m256 sample_reads_pair(const float* base, const Read& a,
                                                                                       const Read& b, const Read& r) {
    const float edge_a = a.edge_lo * a.edge_hi * r.edge_lo * r.edge_hi;
    const float edge_b = b.edge_lo * b.edge_hi * r.edge_lo * r.edge_hi;
    const __m256 zero = _mm256_setzero_ps();
    if (edge_a == 0.0f && edge_b == 0.0f) return zero;
    const __m256 keep = _mm256_set_m128(_mm_set1_ps(1 - b.f), _mm_set1_ps(1 - a.f));
    const __m256 take = _mm256_set_m128(_mm_set1_ps(b.f), _mm_set1_ps(a.f));
    const float* top = base + r.o0;
    __m256 out = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu2_m128(top + b.o0, top + a.o0), keep),
                               _mm256_mul_ps(_mm256_loadu2_m128(top + b.o1, top + a.o1), take));
    if (r.f != 0.0f) {
      const float* bottom = base + r.o1;
      const __m256 low = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu2_m128(bottom + b.o0, bottom + a.o0), keep),
                                       _mm256_mul_ps(_mm256_loadu2_m128(bottom + b.o1, bottom + a.o1), take));
      out = _mm256_add_ps(_mm256_mul_ps(out, _mm256_set1_ps(1 - r.f)), _mm256_mul_ps(low, _mm256_set1_ps(r.f)));
    }
    out = _mm256_mul_ps(out, _mm256_set_m128(_mm_set1_ps(edge_b), _mm_set1_ps(edge_a)));
    // A pixel outside the used region is zero, whatever its clamped texels hold.
    if (edge_a == 0.0f) out = _mm256_blend_ps(out, zero, 0x0F);
    if (edge_b == 0.0f) out = _mm256_blend_ps(out, zero, 0xF0);
    return out;
  }

  // Two pixels written from a register: stored as they are where the draw replaces, blended
  // one by one otherwise.
  __attribute__((target("avx2"), always_inline)) inline void put_pair(float* px, __m256 colour, bool replace) const {
    if (replace) return _mm256_storeu_ps(px, colour);
    alignas(32) float c[8];
    _mm256_store_ps(c, colour);
    ctx_.blender.apply(px, c[0], c[1], c[2], c[3]);
    ctx_.blender.apply(px + 4, c[4], c[5], c[6], c[7]);
  }

  // What the passes that read a pixel's sample between two source rows share: each source row
  // the tile reads mixed along the row once for every column of the tile (four floats a column,
  // as the tile holds its pixels), and each column's edge factors' product. A pixel's sample mixes
  // two source rows' horizontal mixes of its column, which every sample of the column between
  // the same two rows mixes alike: a layer grown eightfold reads each source row for sixteen rows
  // of pixels, a blur down the columns for every tap of about fifty. Each lane does what
  // sample_reads does, in its order: the same bits.
  struct MixedRows {
    std::vector<float> mixed, edges;
    std::size_t n = 0;  // columns
    int first = 0;      // the first source row mixed

    void mix(const TexelPatch& patch, const std::vector<Read>& cols, int first_row, int last_row) {
      n = cols.size(), first = first_row;
      edges.resize(n * 4);
      for (std::size_t i = 0; i < n; ++i) std::fill_n(&edges[4 * i], 4, cols[i].edge_lo * cols[i].edge_hi);
      mixed.resize(std::size_t(last_row - first_row + 1) * n * 4);
      for (int t = first_row; t <= last_row; ++t) {
        const float* source = patch.row(t);
        float* out = &mixed[std::size_t(t - first_row) * n * 4];
        for (std::size_t i = 0; i < n; ++i, out += 4) {
          const Read& c = cols[i];
          _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(source + c.o0), _mm_set1_ps(1 - c.f)),
                                        _mm_mul_ps(_mm_loadu_ps(source + c.o1), _mm_set1_ps(c.f))));
        }
      }
    }
    const float* row(int t) const { return &mixed[std::size_t(t - first) * n * 4]; }
    // What the samples between the rows `r` reads share, worked out once for all columns.
    struct Between {
      const float* top;
      const float* bottom;  // read only where `mixes`
      float keep, take, edge_lo, edge_hi;
      bool mixes;
    };
    Between between(const Along& r) const { return {row(r.i0), row(r.f != 0.0f ? r.i1 : r.i0), 1 - r.f, r.f, r.edge_lo, r.edge_hi, r.f != 0.0f}; }
  };
  // Columns i and i + 1 of mixed rows sampled between rows `b`; `edges` is MixedRows::edges.
  __attribute__((target("avx2"), always_inline)) static inline __m256 mixed_pair(const float* edges, const MixedRows::Between& b,
                                                                                std::size_t i) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 edge = _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(edges + 4 * i), _mm256_set1_ps(b.edge_lo)), _mm256_set1_ps(b.edge_hi));
    __m256 out = _mm256_loadu_ps(b.top + 4 * i);
    if (b.mixes) {
      out = _mm256_add_ps(_mm256_mul_ps(out, _mm256_set1_ps(b.keep)), _mm256_mul_ps(_mm256_loadu_ps(b.bottom + 4 * i), _mm256_set1_ps(b.take)));
    }
    // A pixel outside the used region is zero, whatever its clamped texels hold.
    return _mm256_blendv_ps(_mm256_mul_ps(out, edge), zero, _mm256_cmp_ps(edge, zero, _CMP_EQ_OQ));
  }
  // Column i alone.
  static __m128 mixed_one(const float* edges, const MixedRows::Between& b, std::size_t i) {
    const float edge = edges[4 * i] * b.edge_lo * b.edge_hi;
    if (edge == 0.0f) return _mm_setzero_ps();
    __m128 out = _mm_loadu_ps(b.top + 4 * i);
    if (b.mixes) out = _mm_add_ps(_mm_mul_ps(out, _mm_set1_ps(b.keep)), _mm_mul_ps(_mm_loadu_ps(b.bottom + 4 * i), _mm_set1_ps(b.take)));
    return _mm_mul_ps(out, _mm_set1_ps(edge));
  }
  // The source rows `r` reads.
  static void widen(int& first, int& last, const Along& r) {
    first = std::min(first, r.i0), last = std::max(last, r.f != 0.0f ? r.i1 : r.i0);
  }

  // One pixel written from a register: stored as it is where the draw replaces, blended otherwise.
  void put_one(float* px, __m128 colour, bool replace) const {
    if (replace) return _mm_storeu_ps(px, colour);
    alignas(16) float v[4];
    _mm_store_ps(v, colour);
    ctx_.blender.apply(px, v[0], v[1], v[2], v[3]);
  }

  // `grow` two pixels a register, from the source rows mixed along once (MixedRows).
  __attribute__((target("avx2"))) void grow_by_source_rows(const TexelPatch& patch, const std::vector<Read>& cols, const Tile& tile,
                                                           const PixelBox& area, bool replace) const {
    thread_local std::vector<Along> rows;
    thread_local MixedRows mixed;
    rows.resize(std::size_t(area.y1 - area.y0));
    int first = INT32_MAX, last = INT32_MIN;
    for (int y = area.y0; y < area.y1; ++y) {
      const Along a = along((float(y) + 0.5f) * mapping(1), config(1), int(source_->height));
      rows[std::size_t(y - area.y0)] = a;
      widen(first, last, a);
    }
    mixed.mix(patch, cols, first, last);
    const std::size_t n = cols.size();
    const float* edges = mixed.edges.data();
    for (int y = area.y0; y < area.y1; ++y) {
      const MixedRows::Between b = mixed.between(rows[std::size_t(y - area.y0)]);
      float* px = tile.at(area.x0, y);
      std::size_t i = 0;
      for (; i + 2 <= n; i += 2, px += 8) put_pair(px, mixed_pair(edges, b, i), replace);
      if (i < n) put_one(px, mixed_one(edges, b, i), replace);
    }
  }

  // MODE 0 down the columns two pixels a register, from the source rows mixed along once
  // (MixedRows): each pixel sums `fragment`'s samples in its order.
  __attribute__((target("avx2"))) void blur_down_columns(const TexelPatch& patch, const Tile& tile, const PixelBox& area, int taps,
                                                         bool replace) const {
    const int samples = std::max(1, 2 * taps - 1);  // the centre, then each tap's + and -
    thread_local std::vector<Read> cols;
    thread_local std::vector<Along> reads;
    thread_local MixedRows mixed;
    const std::size_t n = std::size_t(area.x1 - area.x0);
    cols.resize(n);
    for (int x = area.x0; x < area.x1; ++x) {
      cols[std::size_t(x - area.x0)] = column_read(patch, along(float(x) + 0.5f, config(0), int(source_->width)));
    }
    reads.resize(std::size_t(area.y1 - area.y0) * std::size_t(samples));
    int first = INT32_MAX, last = INT32_MIN;
    for (int y = area.y0; y < area.y1; ++y) {
      const float p = float(y) + 0.5f;
      Along* out = &reads[std::size_t(y - area.y0) * std::size_t(samples)];
      out[0] = along(p, config(1), int(source_->height));
      for (int i = 1; i < taps; ++i) {
        out[2 * i - 1] = along(p + tap(i, 0), config(1), int(source_->height));
        out[2 * i] = along(p - tap(i, 0), config(1), int(source_->height));
      }
      for (int k = 0; k < samples; ++k) widen(first, last, out[k]);
    }
    mixed.mix(patch, cols, first, last);
    thread_local std::vector<MixedRows::Between> row_samples;
    row_samples.resize(std::size_t(samples));
    float weights[128];
    for (int i = 0; i < std::max(taps, 1); ++i) weights[i] = tap(i, 1);
    const float* edges = mixed.edges.data();
    for (int y = area.y0; y < area.y1; ++y) {
      const Along* s = &reads[std::size_t(y - area.y0) * std::size_t(samples)];
      for (int k = 0; k < samples; ++k) row_samples[std::size_t(k)] = mixed.between(s[k]);
      const MixedRows::Between* b = row_samples.data();
      float* px = tile.at(area.x0, y);
      std::size_t i = 0;
      for (; i + 2 <= n; i += 2, px += 8) {
        __m256 colour = _mm256_mul_ps(mixed_pair(edges, b[0], i), _mm256_set1_ps(weights[0]));
        for (int t = 1; t < taps; ++t) {
          const __m256 pair = _mm256_add_ps(mixed_pair(edges, b[2 * t - 1], i), mixed_pair(edges, b[2 * t], i));
          colour = _mm256_add_ps(colour, _mm256_mul_ps(pair, _mm256_set1_ps(weights[t])));
        }
        put_pair(px, colour, replace);
      }
      if (i == n) continue;
      __m128 colour = _mm_mul_ps(mixed_one(edges, b[0], i), _mm_set1_ps(weights[0]));
      for (int t = 1; t < taps; ++t) {
        const __m128 pair = _mm_add_ps(mixed_one(edges, b[2 * t - 1], i), mixed_one(edges, b[2 * t], i));
        colour = _mm_add_ps(colour, _mm_mul_ps(pair, _mm_set1_ps(weights[t])));
      }
      put_one(px, colour, replace);
    }
  }

  // Two neighbouring pixels of a row of `blur_axis` from their samples: sample i of the low half
  // reads column read a[i] and row read r, of the high half b[i] and r. Each half sums its
  // pixel's taps in the order the per-pixel loop does.
  __attribute__((target("avx2"))) __m256 blur_pair(const float* base, const Read* a, const Read* b, const Read& r, int taps) const {
    __m256 colour = _mm256_mul_ps(sample_reads_pair(base, a[0], b[0], r), _mm256_set1_ps(tap(0, 1)));
    for (int i = 1; i < taps; ++i) {
      const __m256 pair = _mm256_add_ps(sample_reads_pair(base, a[2 * i - 1], b[2 * i - 1], r), sample_reads_pair(base, a[2 * i], b[2 * i], r));
      colour = _mm256_add_ps(colour, _mm256_mul_ps(pair, _mm256_set1_ps(tap(i, 1))));
    }
    return colour;
  }

  // Pixels [0, n) of a row of `blur_axis` along the rows two at a time: `along` holds each
  // pixel's samples in turn, `across` is the row's read. Returns how many were drawn: all but an
  // odd last one.
  __attribute__((target("avx2"))) int blur_row_in_pairs(const float* base, const Read* along, const Read& across, int samples, int taps,
                                                       int n, float* px, bool replace) const {
    int k = 0;
    for (; k + 2 <= n; k += 2, px += 8) {
      const Read* a = along + std::size_t(k) * std::size_t(samples);
      put_pair(px, blur_pair(base, a, a + samples, across, taps), replace);
    }
    return k;
  }

  // What blur_pair works out for two neighbouring pixels of a row and one of their samples,
  // where the row's read neither mixes two rows nor has an edge factor but one (most rows of a
  // blur along them): the pixels' texel offsets, weights and edge factors, each pixel's in its
  // half of the register. Worked out once a tile, not once a row.
  struct PairSample {
    float take[8], edge[8];  // loaded as registers
    std::ptrdiff_t a0, a1, b0, b1;
    bool none;  // both edge factors zero
  };
  // The pairs of pixels [0, n) (the odd last one left out), sample by sample, from `along`'s
  // samples of each pixel in turn.
  __attribute__((target("avx2"))) static void prepare_pairs(const Read* along, int samples, int n, std::vector<PairSample>& out) {
    for (int k = 0; k + 2 <= n; k += 2) {
      const Read* a = along + std::size_t(k) * std::size_t(samples);
      const Read* b = a + samples;
      for (int i = 0; i < samples; ++i) {
        const float edge_a = a[i].edge_lo * a[i].edge_hi, edge_b = b[i].edge_lo * b[i].edge_hi;
        PairSample& p = out.emplace_back();
        std::fill_n(p.take, 4, a[i].f), std::fill_n(p.take + 4, 4, b[i].f);
        std::fill_n(p.edge, 4, edge_a), std::fill_n(p.edge + 4, 4, edge_b);
        p.a0 = a[i].o0, p.a1 = a[i].o1, p.b0 = b[i].o0, p.b1 = b[i].o1;
        p.none = edge_a == 0.0f && edge_b == 0.0f;
      }
    }
  }
  // `sample_reads_pair` from a prepared pair and the row it reads: the row's edge factors are
  // one, so each pixel's edge is its column's, and the row mixes with no other.
  __attribute__((target("avx2"), always_inline)) static inline __m256 prepared_pair(const float* row, const PairSample& p) {
    const __m256 zero = _mm256_setzero_ps();
    if (p.none) return zero;
    const __m256 take = _mm256_loadu_ps(p.take), edge = _mm256_loadu_ps(p.edge);
    const __m256 keep = _mm256_sub_ps(_mm256_set1_ps(1.0f), take);
    const __m256 out = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu2_m128(row + p.b0, row + p.a0), keep),
                                     _mm256_mul_ps(_mm256_loadu2_m128(row + p.b1, row + p.a1), take));
    // A pixel outside the used region is zero, whatever its clamped texels hold.
    return _mm256_blendv_ps(_mm256_mul_ps(out, edge), zero, _mm256_cmp_ps(edge, zero, _CMP_EQ_OQ));
  }
  // blur_row_in_pairs along a row from prepared pairs (prepare_pairs), `row` the one it reads.
  __attribute__((target("avx2"))) int blur_row_prepared(const float* row, const PairSample* pairs, int samples, int taps, int n, float* px,
                                                      bool replace) const {
    float weights[128];
    for (int i = 0; i < std::max(taps, 1); ++i) weights[i] = tap(i, 1);
    int k = 0;
    for (; k + 2 <= n; k += 2, px += 8, pairs += samples) {
      __m256 colour = _mm256_mul_ps(prepared_pair(row, pairs[0]), _mm256_set1_ps(weights[0]));
      for (int i = 1; i < taps; ++i) {
        const __m256 pair = _mm256_add_ps(prepared_pair(row, pairs[2 * i - 1]), prepared_pair(row, pairs[2 * i]));
        colour = _mm256_add_ps(colour, _mm256_mul_ps(pair, _mm256_set1_ps(weights[i])));
      }
      put_pair(px, colour, replace);
    }
    return k;
  }

  // MODE 0 without ADDITIVE over a tile: every tap's source position along the axis is worked
  // out once per column (or row) and tap, then each pixel sums `fragment`'s samples in its order.
  void blur_axis(const TexelPatch& patch, const Tile& tile, const PixelBox& area) const {
    const bool vertical = config(2) > 0.5f;
    const int taps = std::clamp(int(config(3)), 0, 128);
    if (vertical && uber::shadow_sums8_available()) return blur_down_columns(patch, tile, area, taps, replaces(ctx_));
    const int samples = std::max(1, 2 * taps - 1);  // the centre, then each tap's + and -
    const int along_n = vertical ? area.y1 - area.y0 : area.x1 - area.x0;
    const int across_n = vertical ? area.x1 - area.x0 : area.y1 - area.y0;
    const float used_along = config(vertical ? 1 : 0), used_across = config(vertical ? 0 : 1);
    const int size_along = int(vertical ? source_->height : source_->width);
    const int size_across = int(vertical ? source_->width : source_->height);
    const int first_along = vertical ? area.y0 : area.x0, first_across = vertical ? area.x0 : area.y0;
    thread_local std::vector<Read> along_reads, across_reads;
    along_reads.resize(std::size_t(samples) * std::size_t(along_n));
    across_reads.resize(std::size_t(across_n));
    auto read = [&](const Along& a, bool is_column) { return is_column ? column_read(patch, a) : row_read(patch, a); };
    for (int k = 0; k < along_n; ++k) {
      const float p = float(first_along + k) + 0.5f;
      Read* out = &along_reads[std::size_t(k) * std::size_t(samples)];
      out[0] = read(along(p, used_along, size_along), !vertical);
      for (int i = 1; i < taps; ++i) {
        out[2 * i - 1] = read(along(p + tap(i, 0), used_along, size_along), !vertical);
        out[2 * i] = read(along(p - tap(i, 0), used_along, size_along), !vertical);
      }
    }
    for (int k = 0; k < across_n; ++k) {
      across_reads[std::size_t(k)] = read(along(float(first_across + k) + 0.5f, used_across, size_across), vertical);
    }
    const float* base = patch.row(0);
    const bool pairs = uber::shadow_sums8_available();  // AVX2, wide lanes allowed
    const bool replace = replaces(ctx_);
    thread_local std::vector<PairSample> prepared;
    prepared.clear();
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      int x = area.x0;
      if (pairs) {  // along the rows: down the columns, blur_down_columns drew the tile
        const Read& r = across_reads[std::size_t(y - first_across)];
        if (r.f == 0.0f && r.edge_lo == 1.0f && r.edge_hi == 1.0f) {
          if (prepared.empty()) prepare_pairs(along_reads.data(), samples, area.x1 - area.x0, prepared);
          x += blur_row_prepared(base + r.o0, prepared.data(), samples, taps, area.x1 - area.x0, px, replace);
        } else {
          x += blur_row_in_pairs(base, along_reads.data(), r, samples, taps, area.x1 - area.x0, px, replace);
        }
        px += 4 * (x - area.x0);
      }
      for (; x < area.x1; ++x, px += 4) {
        const int a = vertical ? y - first_along : x - first_along, b = vertical ? x - first_across : y - first_across;
        const Read* s = &along_reads[std::size_t(a) * std::size_t(samples)];
        const Read& across = across_reads[std::size_t(b)];
        auto at = [&](int i) { return vertical ? sample_reads(base, across, s[i]) : sample_reads(base, s[i], across); };
        __m128 colour = _mm_mul_ps(at(0), _mm_set1_ps(tap(0, 1)));
        for (int i = 1; i < taps; ++i) {
          const __m128 pair = _mm_add_ps(at(2 * i - 1), at(2 * i));
          colour = _mm_add_ps(colour, _mm_mul_ps(pair, _mm_set1_ps(tap(i, 1))));
        }
        alignas(16) float c[4];
        _mm_store_ps(c, colour);
        ctx_.blender.apply(px, c[0], c[1], c[2], c[3]);
      }
    }
  }

  // MODE 2 over a tile: each column's and row's covered source texels and their areas are found
  // once; texels outside the used region add nothing and are left out. The source is decoded a
  // row at a time, as the sums reach the row: a tile of a texture shrunk eightfold covers 512
  // source rows of 512 texels, whose floats decoded all at once (4 MB) would be written out of
  // the caches and read back.
  void shrink(const Tile& tile, const PixelBox& area) const {
    thread_local TexelPatch source_row;
    thread_local std::vector<Cover> xs, ys;
    thread_local std::vector<std::uint32_t> x_first, y_first;
    // Every column the area's sums read, as load_patch would take them.
    const float x0 = float(area.x0) * mapping(0), x1 = float(area.x1) * mapping(0);
    const Columns reach{int(std::floor(std::min(x0, x1) - 2)), int(std::ceil(std::max(x0, x1) + 2))};
    source_row.load(*source_, reach.x0, 0, reach.x1, 1);
    // A column's cover holds its offset into the decoded row, a row's the source row itself.
    auto covers = [&](int first, int last, float m, float used, int size, bool columns, std::vector<Cover>& out,
                      std::vector<std::uint32_t>& starts) {
      out.clear();
      starts.clear();
      for (int k = first; k < last; ++k) {
        starts.push_back(std::uint32_t(out.size()));
        const float p = float(k) + 0.5f, lo = (p - 0.5f) * m, hi = (p + 0.5f) * m;
        for (int t = int(std::floor(lo)); float(t) < hi; ++t) {
          const float w = std::min(hi, float(t + 1)) - std::max(lo, float(t));
          if (t < 0 || float(t) >= used || t >= size) continue;
          out.push_back({columns ? source_row.column(t) : t, w});
        }
      }
      starts.push_back(std::uint32_t(out.size()));
    };
    covers(area.x0, area.x1, mapping(0), config(0), int(source_->width), true, xs, x_first);
    covers(area.y0, area.y1, mapping(1), config(1), int(source_->height), false, ys, y_first);
    const __m128 scale = _mm_set1_ps(1.0f / (mapping(0) * mapping(1)));
    const Shrink s{source_row, reach, xs, ys, x_first, y_first, scale};
    if (additive_) return shrink_rows<true>(tile, area, s);
    shrink_rows<false>(tile, area, s);
  }

  struct Cover {
    std::ptrdiff_t offset;
    float w;
  };
  struct Columns {
    int x0, x1;
  };
  // What shrink works out for shrink_rows.
  struct Shrink {
    TexelPatch& source_row;
    Columns reach;
    const std::vector<Cover>&xs, &ys;
    const std::vector<std::uint32_t>&x_first, &y_first;
    __m128 scale;
  };
  // One texel's term of a shrunk pixel's sum: saturated first under ADDITIVE.
  template <bool Additive>
  static __m128 term(const float* row, const Cover& cover, float wy) {
    __m128 t = _mm_loadu_ps(row + cover.offset);
    if (Additive) t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_mul_ps(t, _mm_set1_ps(cover.w * wy));
  }

  // The pixels of `area` a row at a time, each source row the row's pixels read decoded once
  // and its terms added to every pixel's sum, four pixels side by side: each sum is a chain of
  // dependent adds, and four chains keep the adder busy where one waits on it. A pixel's terms
  // come in the order they would alone (row by row, each row's columns in turn), so the same bits.
  template <bool Additive>
  void shrink_rows(const Tile& tile, const PixelBox& area, const Shrink& s) const {
    const std::size_t columns = std::size_t(area.x1 - area.x0);
    thread_local std::vector<float> sums;
    sums.resize(4 * (columns + 3));  // groups of four, the last one's spare pixels thrown away
    for (int y = area.y0; y < area.y1; ++y) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      const std::size_t j = std::size_t(y - area.y0);
      for (std::uint32_t r = s.y_first[j]; r < s.y_first[j + 1]; ++r) {
        const int source_y = int(s.ys[r].offset);
        s.source_row.load(*source_, s.reach.x0, source_y, s.reach.x1, source_y + 1);
        const float* row = s.source_row.row(source_y);
        const float wy = s.ys[r].w;
        for (std::size_t i = 0; i < columns; i += 4) {
          const std::size_t group = std::min<std::size_t>(4, columns - i);
          const Cover* first[4];
          std::uint32_t count[4], shared = UINT32_MAX;
          for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = i + std::min(k, group - 1);  // past the row's end, a copy of its last pixel
            first[k] = s.xs.data() + s.x_first[at];
            count[k] = s.x_first[at + 1] - s.x_first[at];
            shared = std::min(shared, count[k]);
          }
          float* sum = &sums[4 * i];
          __m128 chains[4] = {_mm_loadu_ps(sum), _mm_loadu_ps(sum + 4), _mm_loadu_ps(sum + 8), _mm_loadu_ps(sum + 12)};
          for (std::uint32_t c = 0; c < shared; ++c) {
            chains[0] = _mm_add_ps(chains[0], term<Additive>(row, first[0][c], wy));
            chains[1] = _mm_add_ps(chains[1], term<Additive>(row, first[1][c], wy));
            chains[2] = _mm_add_ps(chains[2], term<Additive>(row, first[2][c], wy));
            chains[3] = _mm_add_ps(chains[3], term<Additive>(row, first[3][c], wy));
          }
          for (std::size_t k = 0; k < 4; ++k) {
            for (std::uint32_t c = shared; c < count[k]; ++c) chains[k] = _mm_add_ps(chains[k], term<Additive>(row, first[k][c], wy));
          }
          for (std::size_t k = 0; k < 4; ++k) _mm_storeu_ps(sum + 4 * k, chains[k]);
        }
      }
      float* px = tile.at(area.x0, y);
      for (std::size_t i = 0; i < columns; ++i, px += 4) {
        alignas(16) float c[4];
        _mm_store_ps(c, _mm_mul_ps(_mm_loadu_ps(&sums[4 * i]), s.scale));
        ctx_.blender.apply(px, c[0], c[1], c[2], c[3]);
      }
    }
  }

  Vec4f sample_zero(const TexelPatch& patch, float px, float py) const {
    if (additive_) {
      const float ax = px - 0.5f, ay = py - 0.5f;
      const float bx = std::floor(ax), by = std::floor(ay);
      const float fx = ax - bx, fy = ay - by;
      const int tx = int(bx), ty = int(by);
      return mix(mix(bounded_load(patch, tx, ty), bounded_load(patch, tx + 1, ty), fx),
                 mix(bounded_load(patch, tx, ty + 1), bounded_load(patch, tx + 1, ty + 1), fx), fy);
    }
    const float qx = std::clamp(px, 0.5f, config(0) - 0.5f), qy = std::clamp(py, 0.5f, config(1) - 0.5f);
    const float edge = std::clamp(px + 0.5f, 0.0f, 1.0f) * std::clamp(config(0) + 0.5f - px, 0.0f, 1.0f) *
                       std::clamp(py + 0.5f, 0.0f, 1.0f) * std::clamp(config(1) + 0.5f - py, 0.0f, 1.0f);
    if (edge == 0.0f) return {};
    return hardware_bilinear(patch, qx, qy) * edge;
  }

  Vec4f fragment(const TexelPatch& patch, float px, float py) const {
    if (mode_ == 2) {
      const float lx = (px - 0.5f) * mapping(0), ly = (py - 0.5f) * mapping(1);
      const float hx = (px + 0.5f) * mapping(0), hy = (py + 0.5f) * mapping(1);
      Vec4f sum;
      for (int y = int(std::floor(ly)); float(y) < hy; ++y) {
        const float wy = std::min(hy, float(y + 1)) - std::max(ly, float(y));
        for (int x = int(std::floor(lx)); float(x) < hx; ++x) {
          const float wx = std::min(hx, float(x + 1)) - std::max(lx, float(x));
          sum += bounded_load(patch, x, y) * (wx * wy);
        }
      }
      return sum * (1.0f / (mapping(0) * mapping(1)));
    }
    if (mode_ == 3) return sample_zero(patch, px * mapping(0), py * mapping(1));
    const bool vertical = config(2) > 0.5f;
    Vec4f colour = sample_zero(patch, px, py) * tap(0, 1);
    const int taps = std::clamp(int(config(3)), 0, 128);
    for (int i = 1; i < taps; ++i) {
      const float o = tap(i, 0);
      const float dx = vertical ? 0.0f : o, dy = vertical ? o : 0.0f;
      Vec4f pair = sample_zero(patch, px + dx, py + dy);
      pair += sample_zero(patch, px - dx, py - dy);
      colour += pair * tap(i, 1);
    }
    return colour;
  }

  DrawContext ctx_;
  const TextureState* source_;
  PixelBox box_;
  std::uint32_t mode_ = 0;
  bool additive_ = false;
  float u_[8 + 4 * 128] = {};
};

}  // namespace

std::shared_ptr<const Program> make_program() { return std::make_shared<FullScreenProgram<Job>>(); }

}  // namespace gpu::cpu::layer_gaussian
