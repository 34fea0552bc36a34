// The native-surface shader ("video") as a CPU kernel: one four-vertex strip over the element's
// box; each pixel inside the placed picture takes its buffer texel (exact) or up to 8 × 8
// filtered taps converted to linear light before averaging, then the box's corners, the clip and
// the opacity, as the WGSL does.
#include <cstring>

#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/kernels/uber_math.h"

namespace gpu::cpu::video {
namespace {

using uber::V2;
using uber::V4;

struct Uniforms {
  float viewport[4], node[4], image[4], radii[4], clip[4];
  std::uint32_t fade[4];
  float color[4], sampling[4], orient[4];
};
static_assert(sizeof(Uniforms) == 144);

float to_linear(float v, float selector) {
  const float x = std::clamp(v, 0.0f, 1.0f);
  if (selector > 1.5f) return x;
  if (selector < 0.5f) return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
  return x < 0.081f ? x / 4.5f : std::pow((x + 0.099f) / 1.099f, 1.0f / 0.45f);
}

class Job final : public DrawJob {
 public:
  explicit Job(const DrawContext& ctx) : ctx_(ctx), plane0_(ctx.texture(0, 1)), plane1_(ctx.texture(0, 2)) {
    const auto bytes = ctx.uniform(0, 0);
    if (bytes.size() >= sizeof u_) {
      std::memcpy(&u_, bytes.data(), sizeof u_);
      valid_ = u_.viewport[0] > 0 && u_.viewport[1] > 0;
    }
    clip_ = uber::unpack_clip(u_.clip, u_.fade);
    const auto& vp = ctx.draw->viewport;
    const float sx = valid_ ? vp.width / u_.viewport[0] : 0, sy = valid_ ? vp.height / u_.viewport[1] : 0;
    const float x0 = vp.x + (u_.node[0] - u_.viewport[2]) * sx, y0 = vp.y + (u_.node[1] - u_.viewport[3]) * sy;
    const float x1 = x0 + u_.node[2] * sx, y1 = y0 + u_.node[3] * sy;
    box_ = PixelBox{int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1)), int(std::ceil(y1))}.intersect(
        viewport_box(ctx));
  }
  std::size_t count() const override { return valid_ && plane0_ && plane1_ ? 1 : 0; }
  float cost(std::size_t) const override { return u_.sampling[0] > 0.5f ? 2.0f : 8.0f; }
  PixelBox bounds(std::size_t) const override { return box_; }

  void shade(std::size_t, const Tile& tile, const PixelBox& area) const override {
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        float c[4];
        if (fragment(float(x) + 0.5f, float(y) + 0.5f, c)) ctx_.blender.apply(px, c[0], c[1], c[2], c[3]);
      }
    }
  }

 private:
  V4 convert(const Texel& s, float cb, float cr) const {
    const float sel = u_.color[2];
    if (u_.color[0] < 0.5f)
      return {to_linear(s.r, sel) * s.a, to_linear(s.g, sel) * s.a, to_linear(s.b, sel) * s.a, s.a};
    float luma = s.r;
    float u = cb - 128.0f / 255.0f, v = cr - 128.0f / 255.0f;
    if (u_.color[0] < 1.5f) {
      luma = (luma - 16.0f / 255.0f) * (255.0f / 219.0f);
      u *= 255.0f / 224.0f;
      v *= 255.0f / 224.0f;
    }
    const bool hd = u_.color[1] > 0.5f;
    const float kr = hd ? 0.2126f : 0.299f, kb = hd ? 0.0722f : 0.114f;
    const float r = luma + 2.0f * (1.0f - kr) * v;
    const float b = luma + 2.0f * (1.0f - kb) * u;
    const float g = (luma - kr * r - kb * b) / (1.0f - kr - kb);
    return {to_linear(r, sel), to_linear(g, sel), to_linear(b, sel), 1.0f};
  }

  V4 sample_at(float uvx, float uvy) const {
    const Texel s = sample_linear(*plane0_, uvx * float(plane0_->width), uvy * float(plane0_->height));
    const Texel c = sample_linear(*plane1_, uvx * float(plane1_->width), uvy * float(plane1_->height));
    return convert(s, c.r, c.g);
  }

  bool fragment(float fx, float fy, float out[4]) const {
    const V2 p{fx + u_.viewport[2], fy + u_.viewport[3]};
    V2 local{p.x - u_.image[0], p.y - u_.image[1]};
    const float rx = local.x / u_.image[2], ry = local.y / u_.image[3];
    if (!(rx >= 0.0f) || !(ry >= 0.0f) || !(rx < 1.0f) || !(ry < 1.0f)) return false;
    if (u_.sampling[3] > 0.5f) local.x = u_.image[2] - local.x;
    const float a = u_.orient[0], b = u_.orient[1], c = u_.orient[2], d = u_.orient[3];
    const V2 size{std::fabs(a) * u_.image[2] + std::fabs(b) * u_.image[3],
                  std::fabs(c) * u_.image[2] + std::fabs(d) * u_.image[3]};
    const V2 centred{local.x - u_.image[2] * 0.5f, local.y - u_.image[3] * 0.5f};
    const V2 buffer{a * centred.x + b * centred.y + size.x * 0.5f, c * centred.x + d * centred.y + size.y * 0.5f};
    V4 colour{0, 0, 0, 0};
    if (u_.sampling[0] > 0.5f) {
      const int tx = int(std::floor(buffer.x)), ty = int(std::floor(buffer.y));
      const Texel s = load_texel(*plane0_, tx, ty);
      const Texel ch = load_texel(*plane1_, tx / 2, ty / 2);
      colour = convert(s, ch.r, ch.g);
    } else {
      const float uvx = buffer.x / size.x, uvy = buffer.y / size.y;
      const int nx = std::clamp(int(std::ceil(u_.sampling[1] / size.x)), 1, 8);
      const int ny = std::clamp(int(std::ceil(u_.sampling[2] / size.y)), 1, 8);
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
          colour = colour + sample_at(uvx + ((float(x) + 0.5f) / float(nx) - 0.5f) / size.x,
                                      uvy + ((float(y) + 0.5f) / float(ny) - 0.5f) / size.y);
      colour = colour * (1.0f / float(nx * ny));
    }
    const V2 half{u_.node[2] * 0.5f, u_.node[3] * 0.5f};
    const V4 radii{u_.radii[0], u_.radii[1], u_.radii[2], u_.radii[3]};
    const float coverage = uber::clamp01(0.5f - uber::sd_rounded(p - V2{u_.node[0], u_.node[1]} - half, half, radii));
    const float k = coverage * uber::clip_alpha(p, clip_) * u_.color[3];
    out[0] = colour.x * k;
    out[1] = colour.y * k;
    out[2] = colour.z * k;
    out[3] = colour.w * k;
    return true;
  }

  DrawContext ctx_;
  const TextureState* plane0_;
  const TextureState* plane1_;
  Uniforms u_{};
  bool valid_ = false;
  uber::Clip clip_{};
  PixelBox box_;
};

class VideoProgram final : public Program {
 public:
  bool has_entry(std::string_view name) const override { return name == "vs" || name == "fs"; }
  std::unique_ptr<DrawJob> prepare(const DrawContext& ctx) const override {
    if (ctx.draw->vertex_count != 4) return nullptr;
    return std::make_unique<Job>(ctx);
  }
};

}  // namespace

std::shared_ptr<const Program> make_program() { return std::make_shared<VideoProgram>(); }

}  // namespace gpu::cpu::video
