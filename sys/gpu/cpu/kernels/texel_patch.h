// A rectangle of a texture decoded once to linear floats. Kernels that read the same texels many
// times a pixel (blur taps, bilinear footprints) decode each texel once per tile this way instead
// of once per read. Reads clamp to the texture's edge like `load_texel`, so a patch covering every
// index a tile reads gives exactly the texture's values.
#pragma once

#include <cmath>
#include <memory>

#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu {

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
      for (int x = x0_; x < x1_; ++x, out += 4) {
        const Texel c = load_texel(t, x, y);
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
      }
    }
  }

  // The texel at (x, y), clamped to the texture's edge and then to the patch.
  const float* at(int x, int y) const {
    x = std::clamp(std::clamp(x, 0, tex_w_ - 1), x0_, x1_ - 1);
    y = std::clamp(std::clamp(y, 0, tex_h_ - 1), y0_, y1_ - 1);
    return texels_.get() + (std::size_t(y - y0_) * std::size_t(x1_ - x0_) + std::size_t(x - x0_)) * 4;
  }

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
