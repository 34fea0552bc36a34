// The "straight alpha" conversion shader as a CPU kernel: a full-screen triangle that loads the
// premultiplied source texel at each pixel and writes it with colour divided by alpha.
#include "sys/gpu/cpu/kernel.h"

namespace gpu::cpu::straight_alpha {
namespace {

class Job final : public DrawJob {
 public:
  explicit Job(const DrawContext& ctx) : ctx_(ctx), source_(ctx.texture(0, 0)) {
    box_ = viewport_box(ctx);
  }
  std::size_t count() const override { return source_ ? 1 : 0; }
  PixelBox bounds(std::size_t) const override { return box_; }
  void shade(std::size_t, const Tile& tile, const PixelBox& area) const override {
    for (int y = area.y0; y < area.y1; ++y) {
      float* px = tile.at(area.x0, y);
      for (int x = area.x0; x < area.x1; ++x, px += 4) {
        Texel t = load_texel(*source_, x, y);
        if (t.a > 0.0f) ctx_.blender.apply(px, t.r / t.a, t.g / t.a, t.b / t.a, t.a);
        else ctx_.blender.apply(px, 0, 0, 0, 0);
      }
    }
  }

 private:
  DrawContext ctx_;
  const TextureState* source_;
  PixelBox box_;
};

}  // namespace

std::shared_ptr<const Program> make_program() { return std::make_shared<FullScreenProgram<Job>>(); }

}  // namespace gpu::cpu::straight_alpha
