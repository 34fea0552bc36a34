// The desktop compositor's module as a CPU kernel. Its vertex entries place one full-target
// triangle (vs_full) or a window or shadow quad from the bound window record; its fragment
// entries copy the backdrop, cut a window to its curved corners, build a window's coverage mask
// at a quarter of its resolution, blur the mask along x or y, and draw the blurred mask as a
// premultiplied black shadow.
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu::desktop_composite {
namespace {

constexpr float kDown = 4.0f;

struct Record {
  float origin[2], size[2], out_size[2], shadow_offset[2], mask_size[2];
  float radius, pad, sigma, opacity;
  float unused[2];
};
static_assert(sizeof(Record) == 64);

enum class Entry { Backdrop, Window, Mask, BlurX, BlurY, Shadow };

// Signed distance from q (window pixels) to the window's rectangle with curved corners.
float corner_distance(const Record& w, float qx, float qy) {
  const float hx = w.size[0] * 0.5f, hy = w.size[1] * 0.5f;
  const float r = std::min(w.radius, std::min(hx, hy));
  const float dx = std::fabs(qx - hx) - hx + r, dy = std::fabs(qy - hy) - hy + r;
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f) - r;
}

float coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// The pixels whose centres lie in [x0, x1) x [y0, y1).
PixelBox centres_in(float x0, float y0, float x1, float y1) {
  return {int(std::ceil(x0 - 0.5f)), int(std::ceil(y0 - 0.5f)), int(std::ceil(x1 - 0.5f)), int(std::ceil(y1 - 0.5f))};
}

// Texel reads from the formats the compositor binds, its window and backdrop textures (RGBA8,
// sRGB or plain) and its masks (R16 float), without choosing the format at every texel; they
// give what `load_texel` gives, clamped to the edge the same way. Other formats go through it.
class TexelReader {
 public:
  explicit TexelReader(const TextureState* t) : t_(t) {
    if (!t) return;
    p_ = t->texels();
    w_ = int(t->width);
    h_ = int(t->height);
    if (t->format == TextureFormat::Rgba8UnormSrgb) {
      kind_ = Kind::Srgb8;
      for (int v = 0; v < 256; ++v) decode_[std::size_t(v)] = srgb_to_linear(std::uint8_t(v));
    } else if (t->format == TextureFormat::Rgba8Unorm) {
      kind_ = Kind::Plain8;
    } else if (t->format == TextureFormat::R16Float) {
      kind_ = Kind::Half;
      half_ = half_table();
    }
  }

  Texel at(int x, int y) const {
    x = std::clamp(x, 0, w_ - 1);
    y = std::clamp(y, 0, h_ - 1);
    const std::size_t i = std::size_t(y) * std::size_t(w_) + std::size_t(x);
    switch (kind_) {
      case Kind::Srgb8: {
        const std::uint8_t* q = p_ + 4 * i;
        return {decode_[q[0]], decode_[q[1]], decode_[q[2]], q[3] / 255.0f};
      }
      case Kind::Plain8: {
        const std::uint8_t* q = p_ + 4 * i;
        return {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f, q[3] / 255.0f};
      }
      case Kind::Half: return {half_[reinterpret_cast<const std::uint16_t*>(p_)[i]], 0, 0, 1};
      case Kind::Other: break;
    }
    return load_texel(*t_, x, y);
  }

  // The filtering sampler's read at (px, py) texels.
  Texel linear(float px, float py) const {
    return sample_linear_from([this](int x, int y) { return at(x, y); }, px, py);
  }

 private:
  enum class Kind { Other, Srgb8, Plain8, Half };
  const TextureState* t_ = nullptr;
  const std::uint8_t* p_ = nullptr;
  const float* half_ = nullptr;
  int w_ = 0, h_ = 0;
  Kind kind_ = Kind::Other;
  std::array<float, 256> decode_{};
};

class Job final : public DrawJob {
 public:
  Job(const DrawContext& ctx, Entry entry) : ctx_(ctx), entry_(entry), tex_(ctx.texture(0, 1)), read_(tex_) {
    const auto bytes = ctx.uniform(0, 0);
    std::memcpy(&w_, bytes.data(), std::min(bytes.size(), sizeof w_));
    const PixelBox target = viewport_box(ctx);
    switch (entry) {
      case Entry::Window:
        box_ = centres_in(w_.origin[0], w_.origin[1], w_.origin[0] + w_.size[0], w_.origin[1] + w_.size[1]);
        break;
      case Entry::Shadow: {
        const float x0 = w_.origin[0] + w_.shadow_offset[0] - w_.pad, y0 = w_.origin[1] + w_.shadow_offset[1] - w_.pad;
        box_ = centres_in(x0, y0, x0 + w_.size[0] + 2 * w_.pad, y0 + w_.size[1] + 2 * w_.pad);
        break;
      }
      default: box_ = target; break;
    }
    box_ = box_.intersect(target);
    if (entry == Entry::BlurX || entry == Entry::BlurY) {
      // The blur's weights are the same at every texel: made once, summed in the same order.
      const float s = std::max(w_.sigma, 0.5f);
      reach_ = int(std::ceil(3.0f * s));
      for (int k = -reach_; k <= reach_; ++k) {
        const float weight = std::exp(-float(k * k) / (2.0f * s * s));
        weights_.push_back(weight);
        total_ += weight;
      }
    }
  }

  std::size_t count() const override { return tex_ ? 1 : 0; }
  PixelBox bounds(std::size_t) const override { return box_; }
  float cost(std::size_t) const override {
    if (entry_ == Entry::Mask) return 16;
    if (entry_ == Entry::BlurX || entry_ == Entry::BlurY) return 2 * std::ceil(3 * std::max(w_.sigma, 0.5f)) + 1;
    return 1;
  }
  Opaque opaque(std::size_t) const override {
    const bool whole = entry_ != Entry::Window && entry_ != Entry::Shadow;
    return whole && replaces(ctx_) ? Opaque{box_, {}} : Opaque{};
  }

  void shade(std::size_t, const Tile& tile, const PixelBox& area) const override {
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        const Texel c = fragment(x, y);
        ctx_.blender.apply(px, c.r, c.g, c.b, c.a);
      }
    }
  }

 private:
  Texel fragment(int x, int y) const {
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    switch (entry_) {
      case Entry::Backdrop: return read_.at(x, y);
      case Entry::Window: {
        const float lx = cx - w_.origin[0], ly = cy - w_.origin[1];
        const Texel t = read_.at(int(std::floor(lx)), int(std::floor(ly)));
        const float k = coverage(corner_distance(w_, lx, ly));
        return {t.r * k, t.g * k, t.b * k, t.a * k};
      }
      case Entry::Mask: {
        const float bx = float(x) * kDown - w_.pad, by = float(y) * kDown - w_.pad;
        float sum = 0;
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) {
            const float qx = bx + float(i), qy = by + float(j);
            if (qx < 0 || qy < 0 || qx >= w_.size[0] || qy >= w_.size[1]) continue;
            sum += read_.at(int(qx), int(qy)).a * coverage(corner_distance(w_, qx + 0.5f, qy + 0.5f));
          }
        }
        return {sum / 16.0f, 0, 0, 1};
      }
      case Entry::BlurX:
      case Entry::BlurY: {
        const int sx = entry_ == Entry::BlurX, sy = entry_ == Entry::BlurY;
        float sum = 0;
        for (int k = -reach_; k <= reach_; ++k) {
          const int ax = x + sx * k, ay = y + sy * k;
          if (ax >= 0 && ay >= 0 && ax < int(tex_->width) && ay < int(tex_->height)) {
            sum += weights_[std::size_t(k + reach_)] * read_.at(ax, ay).r;
          }
        }
        return {sum / total_, 0, 0, 1};
      }
      case Entry::Shadow: {
        const float mx = (cx - w_.origin[0] - w_.shadow_offset[0] + w_.pad) / kDown;
        const float my = (cy - w_.origin[1] - w_.shadow_offset[1] + w_.pad) / kDown;
        // The sampler reads at m / mask_size in texture space: m texels from the corner.
        const float a =
            read_.linear(mx * float(tex_->width) / w_.mask_size[0], my * float(tex_->height) / w_.mask_size[1]).r *
            w_.opacity;
        return {0, 0, 0, a};
      }
    }
    return {};
  }

  DrawContext ctx_;
  Entry entry_;
  const TextureState* tex_;
  TexelReader read_;
  Record w_{};
  PixelBox box_;
  int reach_ = 0;  // the blur's taps on either side
  std::vector<float> weights_;
  float total_ = 0;
};

class DesktopProgram final : public cpu::Program {
 public:
  bool has_entry(std::string_view name) const override {
    for (std::string_view e : {"vs_full", "vs_window", "vs_shadow", "fs_backdrop", "fs_window", "fs_mask", "fs_blur_x",
                               "fs_blur_y", "fs_shadow"}) {
      if (name == e) return true;
    }
    return false;
  }
  std::unique_ptr<DrawJob> prepare(const DrawContext& ctx) const override {
    const std::string_view fragment = ctx.draw->pipeline->desc.fragment_entry;
    const std::string_view vertex = ctx.draw->pipeline->desc.vertex_entry;
    const std::uint32_t vertices = vertex == "vs_full" ? 3 : 6;
    if (ctx.draw->vertex_count != vertices) return nullptr;
    Entry entry;
    if (fragment == "fs_backdrop") entry = Entry::Backdrop;
    else if (fragment == "fs_window") entry = Entry::Window;
    else if (fragment == "fs_mask") entry = Entry::Mask;
    else if (fragment == "fs_blur_x") entry = Entry::BlurX;
    else if (fragment == "fs_blur_y") entry = Entry::BlurY;
    else if (fragment == "fs_shadow") entry = Entry::Shadow;
    else return nullptr;
    return std::make_unique<Job>(ctx, entry);
  }
};

}  // namespace

std::shared_ptr<const cpu::Program> make_program() { return std::make_shared<DesktopProgram>(); }

}  // namespace gpu::cpu::desktop_composite
