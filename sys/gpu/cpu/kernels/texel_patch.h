// A rectangle of a texture decoded once to linear floats. Kernels that read the same texels many
// times a pixel (blur taps, bilinear footprints) decode each texel once per tile this way instead
// of once per read. Reads clamp to the texture's edge like `load_texel`, so a patch covering every
// index a tile reads gives exactly the texture's values.
#pragma once

#include <array>
#include <cmath>
#include <memory>

#include <immintrin.h>

#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/tile_store.h"

namespace gpu::cpu {

// The sRGB decode of every byte, as srgb_to_linear gives it.
inline const float* srgb_table() {
  static const auto table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = srgb_to_linear(std::uint8_t(i));
    return t;
  }();
  return table.data();
}

inline bool half_instructions() {
  static const bool f16c = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  return f16c;
}

// n 16-bit floats widened by the conversion instruction, two texels an instruction: exact, like
// half_table.
__attribute__((target("avx,f16c"))) inline void halves_to_floats(const std::uint16_t* in, float* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  for (; i + 4 <= n; i += 4) {
    _mm_storeu_ps(out + i, _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i))));
  }
  for (; i < n; ++i) out[i] = half_table()[in[i]];
}

class TexelPatch {
 public:
  // Decodes texel indices [x0, x1) × [y0, y1), cut to the texture.
  void load(const TextureState& t, int x0, int y0, int x1, int y1) {
    const int w = int(t.width), h = int(t.height);
    x0_ = std::clamp(x0, 0, w - 1), y0_ = std::clamp(y0, 0, h - 1);
    x1_ = std::clamp(x1, x0_ + 1, w), y1_ = std::clamp(y1, y0_ + 1, h);
    tex_w_ = w, tex_h_ = h;
    const int pw = x1_ - x0_;
    // Every float is written below: growing must not zero the buffer first (patches of
    // different sizes alternate tile by tile).
    const std::size_t need = std::size_t(pw) * std::size_t(y1_ - y0_) * 4;
    if (need > capacity_) {
      texels_ = std::make_unique_for_overwrite<float[]>(need);
      capacity_ = need;
    }
    float* out = texels_.get();
    for (int y = y0_; y < y1_; ++y) {
      const std::size_t first = std::size_t(y) * t.width + std::size_t(x0_);
      switch (t.format) {
        // The formats blurs read, decoded by the same tables load_texel uses, without its
        // per-texel clamps and format switch.
        case TextureFormat::Rgba16Float: {
          const auto* h = reinterpret_cast<const std::uint16_t*>(t.bytes.data()) + 4 * first;
          if (half_instructions()) {
            halves_to_floats(h, out, 4 * pw);
          } else {
            const float* table = half_table();
            for (int i = 0; i < 4 * pw; ++i) out[i] = table[h[i]];
          }
          out += 4 * pw;
          break;
        }
        case TextureFormat::Bgra8UnormSrgb:
        case TextureFormat::Rgba8UnormSrgb: {
          // Two texels a register where the processor has the lanes (a backdrop's copy is read
          // this way, four texels a pixel of a pyramid's first level).
          if (blends_in_place(t.format)) {
            const StoredPixels row{const_cast<std::uint8_t*>(t.bytes.data()) + 4 * first, 0, x0_, y, t.format, 4};
            load_span(row, x0_, y, pw, out);
            out += 4 * pw;
            break;
          }
          const std::uint8_t* p = t.bytes.data() + 4 * first;
          const int red = t.format == TextureFormat::Bgra8UnormSrgb ? 2 : 0;
          const float* decode = srgb_table();
          for (int i = 0; i < pw; ++i, p += 4, out += 4) {
            out[0] = decode[p[red]], out[1] = decode[p[1]], out[2] = decode[p[2 - red]];
            out[3] = p[3] / 255.0f;
          }
          break;
        }
        default:
          for (int x = x0_; x < x1_; ++x, out += 4) {
            const Texel c = load_texel(t, x, y);
            out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
          }
      }
    }
  }

  // The texel at (x, y), clamped to the texture's edge and then to the patch.
  const float* at(int x, int y) const { return row(y) + column(x); }
  // The same clamps split by axis, for loops that work them out once a row or column.
  const float* row(int y) const {
    y = std::clamp(std::clamp(y, 0, tex_h_ - 1), y0_, y1_ - 1);
    return texels_.get() + std::size_t(y - y0_) * std::size_t(x1_ - x0_) * 4;
  }
  std::ptrdiff_t column(int x) const { return std::ptrdiff_t(std::clamp(std::clamp(x, 0, tex_w_ - 1), x0_, x1_ - 1) - x0_) * 4; }
  // Whether texels x0 .. x1 - 1 of a row lie in the patch unclamped.
  bool holds_columns(int x0, int x1) const { return x0 >= x0_ && x1 <= x1_; }

  // `sample_linear` over the patch: the same arithmetic, so the same result.
  Texel sample_linear(float px, float py) const {
    const float ax = px - 0.5f, ay = py - 0.5f;
    const float bx = std::floor(ax), by = std::floor(ay);
    const float fx = ax - bx, fy = ay - by;
    const int x = int(bx), y = int(by);
    const float *a = at(x, y), *b = at(x + 1, y), *c = at(x, y + 1), *d = at(x + 1, y + 1);
    float out[4];
    for (int k = 0; k < 4; ++k) {
      const float top = a[k] + (b[k] - a[k]) * fx, bottom = c[k] + (d[k] - c[k]) * fx;
      out[k] = top + (bottom - top) * fy;
    }
    return {out[0], out[1], out[2], out[3]};
  }

 private:
  std::unique_ptr<float[]> texels_;
  std::size_t capacity_ = 0;
  int x0_ = 0, y0_ = 0, x1_ = 1, y1_ = 1, tex_w_ = 1, tex_h_ = 1;
};

}  // namespace gpu::cpu
