// The native-surface shader ("video") as a CPU kernel: one four-vertex strip over the element's
// box; each pixel inside the placed picture takes its buffer texel (exact) or up to 8 × 8
// filtered taps converted to linear light before averaging, then the box's corners, the clip and
// the opacity, as the WGSL does.
#include <array>
#include <cstring>
#include <memory>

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

float srgb_curve(float x) { return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f); }
float bt709_curve(float x) { return x < 0.081f ? x / 4.5f : std::pow((x + 0.099f) / 1.099f, 1.0f / 0.45f); }

// Both decoding curves at 16384 steps, read with linear interpolation (within 1e-7 of the
// curves) or, for upright pictures, at the nearest step (within 2e-4 with the steps the terms
// are rounded to; a 255th is 4e-3): a fraction of powf's cost, which would dominate a frame.
constexpr int CURVE_STEPS = 16384;
struct Curves {
  std::array<std::array<float, CURVE_STEPS + 2>, 2> table;
  Curves() {
    for (int i = 0; i <= CURVE_STEPS + 1; ++i) {
      const float x = std::min(float(i) / CURVE_STEPS, 1.0f);
      table[0][i] = srgb_curve(x);
      table[1][i] = bt709_curve(x);
    }
  }
};
const Curves& curves() {
  static const Curves c;
  return c;
}

// `curve`: the table to decode with, none to keep the value encoded.
inline float to_linear(float v, const float* curve) {
  const float x = v > 0.0f ? std::min(v, 1.0f) : 0.0f;  // NaN too: the table index stays in range
  if (!curve) return x;
  const float at = x * CURVE_STEPS;
  const int i = int(at);
  return curve[i] + (curve[i + 1] - curve[i]) * (at - float(i));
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
    // Where the square box and an unfaded, square clip both cover a pixel centre by half a
    // pixel or more, their coverage is 1: those pixels skip the two distance functions.
    square_ = u_.radii[0] == 0 && u_.radii[1] == 0 && u_.radii[2] == 0 && u_.radii[3] == 0 && !clip_.faded &&
              clip_.radii_word == 0;
    inner_ = {std::max(u_.node[0], clip_.x0) + 0.5f, std::max(u_.node[1], clip_.y0) + 0.5f,
              std::min(u_.node[0] + u_.node[2], clip_.x1) - 0.5f, std::min(u_.node[1] + u_.node[3], clip_.y1) - 0.5f};
    nv12_ = plane0_ && plane1_ && plane0_->format == TextureFormat::R8Unorm && plane1_->format == TextureFormat::Rg8Unorm;
    const float sel = u_.color[2];
    curve_ = sel > 1.5f ? nullptr : curves().table[sel < 0.5f ? 0 : 1].data();
    upright_ = u_.sampling[0] > 0.5f && nv12_ && u_.color[0] > 0.5f && u_.sampling[3] <= 0.5f && u_.orient[0] == 1 &&
               u_.orient[1] == 0 && u_.orient[2] == 0 && u_.orient[3] == 1;
    if (upright_) conversion_ = conversion_for(u_);
    // A 4:2:0 picture is opaque: at full opacity, drawn over whatever lies beneath, the pixels
    // whose centres lie inside it and fully inside the box and the clip hide what was drawn
    // there before. Taken only where target pixels are the block's own (no viewport scale).
    const bool unscaled = vp.x == 0 && vp.y == 0 && sx == 1 && sy == 1;
    if (valid_ && square_ && unscaled && u_.color[0] > 0.5f && u_.color[3] == 1.0f &&
        ctx.blender.kind == BlendKind::Over && ctx.blender.write_mask == 0xF) {
      const float lo_x = std::max(inner_[0], u_.image[0] + 0.5f), hi_x = std::min(inner_[2], u_.image[0] + u_.image[2] - 0.5f);
      const float lo_y = std::max(inner_[1], u_.image[1] + 0.5f), hi_y = std::min(inner_[3], u_.image[1] + u_.image[3] - 0.5f);
      const PixelBox inside{int(std::ceil(lo_x - 0.5f - u_.viewport[2])), int(std::ceil(lo_y - 0.5f - u_.viewport[3])),
                            int(std::floor(hi_x - 0.5f - u_.viewport[2])) + 1, int(std::floor(hi_y - 0.5f - u_.viewport[3])) + 1};
      if (!inside.empty()) opaque_ = inside.intersect(box_);
    }
  }
  std::size_t count() const override { return valid_ && plane0_ && plane1_ ? 1 : 0; }
  float cost(std::size_t) const override { return u_.sampling[0] > 0.5f ? 2.0f : 8.0f; }
  PixelBox bounds(std::size_t) const override { return box_; }
  Opaque opaque(std::size_t) const override { return {opaque_, opaque_}; }

  void shade(std::size_t, const Tile& tile, const PixelBox& area) const override {
    if (upright_) return shade_upright(tile, area);
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        float c[4];
        if (fragment(float(x) + 0.5f, float(y) + 0.5f, c)) ctx_.blender.apply(px, c[0], c[1], c[2], c[3]);
      }
    }
  }

 private:
  // The box's corners and the clip at `p`, times the opacity; 1 inside both without computing.
  float edge_alpha(V2 p) const {
    float k = u_.color[3];
    if (!square_ || p.x < inner_[0] || p.y < inner_[1] || p.x > inner_[2] || p.y > inner_[3]) {
      const V2 half{u_.node[2] * 0.5f, u_.node[3] * 0.5f};
      const V4 radii{u_.radii[0], u_.radii[1], u_.radii[2], u_.radii[3]};
      const float coverage = uber::clamp01(0.5f - uber::sd_rounded(p - V2{u_.node[0], u_.node[1]} - half, half, radii));
      k *= coverage * uber::clip_alpha(p, clip_);
    }
    return k;
  }

  // A picture drawn texel for texel, upright and unmirrored, from 4:2:0 planes: what `fragment`
  // computes, with each row's texels stepping by one, the planes read directly and the
  // conversion, linear in the three bytes before the transfer, taken from per-byte tables.
  void shade_upright(const Tile& tile, const PixelBox& area) const {
    const int lw = int(plane0_->width), lh = int(plane0_->height);
    const int cw = int(plane1_->width), ch = int(plane1_->height);
    const Conversion& t = *conversion_;
    const bool over = ctx_.blender.kind == BlendKind::Over && ctx_.blender.write_mask == 0xF;
    const float* curve = curve_;
    // An encoded value in curve steps, clamped, decoded at the nearest step (or kept encoded).
    auto decode = [curve](int steps) {
      const int i = std::clamp(steps, 0, CURVE_STEPS);
      return curve ? curve[i] : float(i) * (1.0f / CURVE_STEPS);
    };
    for (int y = area.y0; y < area.y1; ++y) {
      const float py = float(y) + 0.5f + u_.viewport[3];
      const float local_y = py - u_.image[1];
      if (!(local_y >= 0.0f) || !(local_y < u_.image[3])) continue;
      const int ty = int(std::floor(local_y));
      const std::uint8_t* luma = plane0_->texels() + std::size_t(std::clamp(ty, 0, lh - 1)) * std::size_t(lw);
      const std::uint8_t* chroma = plane1_->texels() + 2 * std::size_t(std::clamp(ty / 2, 0, ch - 1)) * std::size_t(cw);
      float* px = tile.at(area.x0, y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        const float pxf = float(x) + 0.5f + u_.viewport[2];
        const float local_x = pxf - u_.image[0];
        if (!(local_x >= 0.0f) || !(local_x < u_.image[2])) continue;
        const int tx = int(local_x);
        const int cx = std::clamp(tx / 2, 0, cw - 1);
        const int l = t.luma[luma[std::min(tx, lw - 1)]];
        const std::uint8_t cb = chroma[2 * cx], cr = chroma[2 * cx + 1];
        const float r = decode(l + t.r_cr[cr]), g = decode(l + t.g_cb[cb] + t.g_cr[cr]), b = decode(l + t.b_cb[cb]);
        const float k = edge_alpha({pxf, py});
        if (k == 1.0f && over) {
          // An opaque texel drawn over anything is the texel.
          px[0] = r;
          px[1] = g;
          px[2] = b;
          px[3] = 1.0f;
        } else {
          ctx_.blender.apply(px, r * k, g * k, b * k, k);
        }
      }
    }
  }

  // The 4:2:0 conversion's terms per byte, in curve steps: R = luma + r_cr, G = luma + g_cb +
  // g_cr, B = luma + b_cb, each then decoded.
  struct Conversion {
    std::array<int, 256> luma, r_cr, g_cb, g_cr, b_cb;
  };
  static std::unique_ptr<Conversion> conversion_for(const Uniforms& u) {
    auto t = std::make_unique<Conversion>();
    const bool video_range = u.color[0] < 1.5f;
    const bool hd = u.color[1] > 0.5f;
    const float kr = hd ? 0.2126f : 0.299f, kb = hd ? 0.0722f : 0.114f, kg = 1.0f - kr - kb;
    const auto steps = [](float v) { return int(std::lround(v * CURVE_STEPS)); };
    for (int i = 0; i < 256; ++i) {
      const float v = float(i) / 255.0f;
      t->luma[i] = steps(video_range ? (v - 16.0f / 255.0f) * (255.0f / 219.0f) : v);
      const float c = (v - 128.0f / 255.0f) * (video_range ? 255.0f / 224.0f : 1.0f);
      t->r_cr[i] = steps(2.0f * (1.0f - kr) * c);
      t->b_cb[i] = steps(2.0f * (1.0f - kb) * c);
      t->g_cr[i] = steps(-2.0f * kr * (1.0f - kr) / kg * c);
      t->g_cb[i] = steps(-2.0f * kb * (1.0f - kb) / kg * c);
    }
    return t;
  }

  V4 convert(const Texel& s, float cb, float cr) const {
    const float* sel = curve_;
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
      if (nv12_) {
        // The two planes' bytes read directly, clamped to their edges as textureLoad does here.
        const int lx = std::clamp(tx, 0, int(plane0_->width) - 1), ly = std::clamp(ty, 0, int(plane0_->height) - 1);
        const int cx = std::clamp(tx / 2, 0, int(plane1_->width) - 1), cy = std::clamp(ty / 2, 0, int(plane1_->height) - 1);
        const std::uint8_t luma = plane0_->texels()[std::size_t(ly) * plane0_->width + std::size_t(lx)];
        const std::uint8_t* chroma = plane1_->texels() + 2 * (std::size_t(cy) * plane1_->width + std::size_t(cx));
        colour = convert(Texel{luma / 255.0f, 0, 0, 1}, chroma[0] / 255.0f, chroma[1] / 255.0f);
      } else {
        const Texel s = load_texel(*plane0_, tx, ty);
        const Texel ch = load_texel(*plane1_, tx / 2, ty / 2);
        colour = convert(s, ch.r, ch.g);
      }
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
    const float k = edge_alpha(p);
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
  bool square_ = false;          // no corner radii on the box or the clip, no fades
  std::array<float, 4> inner_{};  // x0, y0, x1, y1: pixel centres covered fully by box and clip
  bool nv12_ = false;             // an R8 luma and an RG8 chroma plane
  const float* curve_ = nullptr;  // the decoding curve's table; none: samples stay encoded
  bool upright_ = false;          // exact 4:2:0 sampling, no turn, no mirror
  std::unique_ptr<Conversion> conversion_;  // for upright pictures
  PixelBox opaque_{0, 0, 0, 0};             // pixels it paints opaque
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
