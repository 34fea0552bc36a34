/*
 * Blurs a layer's texture in place with separable Gaussian passes. Pipeline::scratch makes the
 * work texture and bindings for one layer texture, Scratch::prepare turns size and sigma into
 * uniforms through plan, and Pipeline::encode draws the passes. Encode reads the size and pass
 * choice that prepare stored, so prepare has to come first. The passes alternate between textures
 * because a pass cannot sample the one it is drawing into.
 */
#include "vorn/src/render/renderer/layer_blur.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/render/renderer/pass.h"
#include "vorn/src/render/renderer/shaders.h"

namespace vorn::render::layer_blur {
namespace {

constexpr gpu::TextureFormat FLOAT = gpu::TextureFormat::Rgba16Float;
// Mode 0 is the horizontal axis. The vertical one is passed as a literal 1 and runs on the same
// pipeline, told apart by the uniforms.
constexpr float MODE_AXIS = 0, MODE_SHRINK = 2, MODE_GROW = 3;


// One pass's uniforms: a Gaussian of `sp` pixels (merged into bilinear taps) along `mode`.
Uniforms pass(std::array<float, 2> source, float mode, float sp, std::array<float, 2> h) {
  Uniforms u;
  // The kernel is cut off at three standard deviations on each side.
  const float n_real = std::ceil(3.0f * sp);
  const std::uint32_t n = n_real > 0 ? std::uint32_t(std::min(n_real, 4294967295.0f)) : 0;
  std::size_t count = 1;
  u.taps[0] = {0, 1, 0, 0};
  if (n > 0) {
    auto g = [&](std::uint32_t k) { return std::exp(-0.5f * (float(k) / sp) * (float(k) / sp)); };
    float total = 1;
    // Each offset counts twice, once per side, so the centre weight plus twice the outer weights
    // comes to 1.
    for (std::uint32_t k = 1; k <= n; ++k) total += 2 * g(k);
    u.taps[0] = {0, 1 / total, 0, 0};
    // Neighbouring pixels k and k + 1 share one tap, placed between them by weight so that linear
    // filtering blends them correctly. For sp = 1, n is 3: the centre weighs 0.399, the pair 1 and
    // 2 becomes offset 1.18 with weight 0.296, and pixel 3 stays alone at 0.004. The widest
    // kernel, sp = 64, needs 97 taps and fits in MAX_TAPS.
    for (std::uint32_t k = 1; k <= n && count < MAX_TAPS; k += 2) {
      const float wa = g(k), wb = k + 1 <= n ? g(k + 1) : 0.0f;
      if (wa + wb > 0) u.taps[count++] = {float(k) + wb / (wa + wb), (wa + wb) / total, 0, 0};
    }
  }
  u.config = {source[0], source[1], mode, float(count)};
  if (mode == MODE_SHRINK) u.mapping = {h[0], h[1], 0, 0};
  else if (mode == MODE_GROW) u.mapping = {1 / h[0], 1 / h[1], 0, 0};
  else u.mapping = {1, 1, 0, 0};
  return u;
}

}  // namespace

Plan plan(std::array<float, 2> size, float sigma) {
  // The lower bound keeps sp above zero, as pass divides by it. At 0.001 the outer weights
  // underflow to 0 and only the centre tap remains.
  sigma = std::clamp(sigma, 0.001f, 64.0f);
  // Sigmas up to 3 run at full size, and from 24 on at an eighth. Sigma 12 gives s = 4, so a layer
  // of 100 by 50 is reduced to 25 by 13.
  const float s = std::clamp(sigma / 3.0f, 1.0f, 8.0f);
  Plan p;
  p.reduced = {std::ceil(size[0] / s), std::ceil(size[1] / s)};
  // Rounding up can bring a tiny layer back to its own size, and then the two-pass plan serves
  // even a large sigma.
  const bool direct = p.reduced == size;
  const std::array<float, 2> h = direct ? std::array<float, 2>{1, 1}
                                        : std::array<float, 2>{size[0] / p.reduced[0], size[1] / p.reduced[1]};
  // The prefilter already spreads the image; the Gaussian at reduced size makes up the rest.
  auto spread = [&](float hf) { return std::sqrt(sigma * sigma - (hf * hf - 1) / 4) / hf; };
  if (direct) {
    p.passes = {pass(size, 0, spread(h[0]), h), pass(size, 1, spread(h[1]), h)};
  } else {
    p.passes = {pass(size, MODE_SHRINK, spread(h[0]), h), pass(p.reduced, 0, spread(h[0]), h),
                pass(p.reduced, 1, spread(h[1]), h), pass(p.reduced, MODE_GROW, spread(h[1]), h)};
  }
  return p;
}

// ---- pipeline -------------------------------------------------------------------------------------

Pipeline::Pipeline(const gpu::Device& device) {
  using gpu::BindingType;
  using gpu::ShaderStage::FRAGMENT;
  inputs_ = device.create_bind_group_layout("gaussian inputs", {{0, FRAGMENT, BindingType::Texture, true},
                                                                {1, FRAGMENT, BindingType::Sampler, false},
                                                                {2, FRAGMENT, BindingType::UniformBuffer, false}});
  auto layout = device.create_pipeline_layout("gaussian", {inputs_});
  module_ = device.create_shader_module("layer gaussian", std::string(LAYER_GAUSSIAN_WGSL));
  // Encode picks pipelines by position in this table: 0 or 1 for an axis, 2 or 3 to shrink, 4 to
  // grow. Reordering it means changing those indices too.
  const std::pair<double, bool> variants[5] = {{0, false}, {0, true}, {2, false}, {2, true}, {3, false}};
  for (std::size_t i = 0; i < 5; ++i) {
    pipelines_[i] = pass::full_screen_pipeline(device, "layer gaussian", layout, module_, "fs",
                                               {{"MODE", variants[i].first}, {"ADDITIVE", variants[i].second ? 1.0 : 0.0}});
  }
  // The merged taps fall between pixel centres and give the right weights only with linear
  // filtering.
  sampler_ = device.create_sampler("gaussian linear taps", true);
}

gpu::BindGroup Pipeline::group(const gpu::Device& device, std::string label, const gpu::TextureView& source,
                               const gpu::Buffer& uniforms) const {
  return device.create_bind_group(std::move(label), inputs_,
                                  {{0, source}, {1, sampler_}, {2, gpu::BufferBinding{uniforms, 0, std::nullopt}}});
}

std::unique_ptr<Scratch> Pipeline::scratch(const gpu::Device& device, const gpu::Texture& layer_texture) const {
  auto s = std::make_unique<Scratch>();
  s->layer_ = layer_texture;
  s->work_ = device.create_texture({"layer gaussian scratch", layer_texture.width(), layer_texture.height(), 1, 1, 1,
                                    FLOAT, gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT});
  s->work_view_ = s->work_.create_view();
  for (std::size_t i = 0; i < 4; ++i) {
    s->uniforms_[i] = device.create_buffer(
        {"gaussian taps", sizeof(Uniforms), gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST, false});
    // The first pass reads the layer and the others read the work texture. The third pass of a
    // reduced plan uses reduced_group_ instead.
    s->groups_[i] = group(device, "gaussian input", i == 0 ? layer_texture.create_view() : s->work_view_, s->uniforms_[i]);
  }
  return s;
}

void Pipeline::encode(gpu::CommandEncoder& encoder, const Scratch& scratch, const gpu::TextureView& destination,
                      bool kept) const {
  // `into_layer`: the last pass, into the layer texture, which later lists read only if kept.
  auto run = [&](const gpu::TextureView& target, std::array<float, 2> size, const gpu::BindGroup& group,
                 std::size_t pipeline, bool into_layer = false) {
    gpu::RenderPassDescriptor desc;
    desc.label = "layer gaussian axis";
    desc.color.view = target;
    desc.color.load = gpu::LoadOp::Clear;
    if (into_layer) desc.color.read_by_later_lists = kept;
    auto pass = encoder.begin_render_pass(desc);
    // The textures may be larger than the layer's content, so drawing is confined to the part in
    // use.
    pass.set_viewport(0, 0, size[0], size[1], 0, 1);
    pass.set_pipeline(pipelines_[pipeline]);
    pass.set_bind_group(0, group);
    pass.draw(3, 1);
    pass.end();
  };
  const auto size = scratch.last_size_;
  const std::size_t additive = scratch.last_additive_ ? 1 : 0;
  // At full size the path is layer to work, then work back to the layer. Only the first pass uses
  // the additive variant, because only it reads the layer's own contents.
  if (!scratch.reduced_plan_) {
    run(scratch.work_view_, size, scratch.groups_[0], additive);
    run(destination, size, scratch.groups_[1], 0, true);
    return;
  }
  if (!scratch.reduced_work_) vorn::fatal("layer blur: reduced plan without its reduced texture");
  const auto small = scratch.reduced_size_;
  // The reduced path goes layer, work, reduced, work, layer. Both middle textures use just their
  // top-left corner of the reduced size.
  run(scratch.work_view_, small, scratch.groups_[0], 2 + additive);
  run(scratch.reduced_view_, small, scratch.groups_[1], 0);
  run(scratch.work_view_, small, scratch.reduced_group_, 0);
  run(destination, size, scratch.groups_[3], 4, true);
}

// ---- scratch --------------------------------------------------------------------------------------

bool Scratch::prepare(const gpu::Device& device, const Pipeline& pipeline, vorn_staging::Staging& staging,
                      std::array<float, 2> size, bool additive, float sigma) {
  // The same clamp as in plan, so that sigmas which clamp to one value do not cause a new upload.
  sigma = std::clamp(sigma, 0.001f, 64.0f);
  // After invalidate the stored sigma is NaN, which equals nothing, so this test fails and the
  // uniforms are written again.
  if (size == last_size_ && sigma == last_sigma_ && additive == last_additive_) return false;
  last_size_ = size;
  last_sigma_ = sigma;
  last_additive_ = additive;
  const Plan p = plan(size, sigma);
  reduced_size_ = p.reduced;
  reduced_plan_ = !p.direct();
  bool made = false;
  // Made on the first reduced plan and kept afterwards, so a sigma that moves back and forth
  // across the limit does not reallocate it.
  if (reduced_plan_ && !reduced_work_) {
    reduced_work_ = device.create_texture({"gaussian reduced work", work_.width(), work_.height(), 1, 1, 1, FLOAT,
                                           gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT});
    reduced_view_ = reduced_work_.create_view();
    reduced_group_ = pipeline.group(device, "gaussian reduced input", reduced_view_, uniforms_[2]);
    made = true;
  }
  for (std::size_t i = 0; i < p.passes.size(); ++i) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&p.passes[i]);
    staging.write_buffer(uniforms_[i], 0, std::span(bytes, sizeof(Uniforms)));
  }
  return made;
}

std::uint64_t Scratch::bytes() const {
  // Rgba16Float takes 8 bytes a pixel, and a texture not made yet counts as 0. A 256 by 128
  // texture is 262144 bytes.
  auto of = [](const gpu::Texture& t) { return t ? std::uint64_t(t.width()) * t.height() * 8 : 0; };
  return of(work_) + of(reduced_work_);
}

}  // namespace vorn::render::layer_blur
