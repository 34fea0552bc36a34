/*
 * Draws a desktop frame on the GPU: a backdrop, then windows blended over it in list order, with
 * optional blurred shadows. Composite holds what the windows share (pipelines, bind group layout,
 * sampler, backdrop) and must exist before a Slot, which uses its layout and sampler beside its
 * own texture, uniform record and two shadow masks. The slot's texture and record, the latter set
 * through Slot::write, have to be filled before the frame runs. Composite::draw records the shadow
 * passes first, then one pass onto the target.
 */
#include "vorn/src/app/desktop/composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vorn/src/render/renderer/gpu.h"

namespace vorn::desktop::composite {

namespace {

// The pipelines that draw onto the final target are built for this format, so the view given to
// Composite::draw must have it. Being sRGB, it makes the GPU blend in linear light and encode on
// write.
constexpr gpu::TextureFormat kOutput = gpu::TextureFormat::Rgba8UnormSrgb;
constexpr gpu::TextureFormat kMask = gpu::TextureFormat::R16Float;
constexpr const char* kLabel = "desktop";

std::uint32_t saturate32(std::uint64_t v) {
  return std::uint32_t(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// With `over` the output is blended as premultiplied colour; without it the fragment replaces what
// the target held. No vertex buffers are declared, so the vertex entries must derive positions
// from the vertex index, and culling is off, so winding does not matter.
gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, const char* label, const char* vertex,
                                  const char* fragment, gpu::TextureFormat format, bool over) {
  gpu::RenderPipelineDescriptor d;
  d.label = label;
  d.layout = layout;
  d.vertex_module = module;
  d.vertex_entry = vertex;
  d.primitive = {gpu::Topology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None, false, false};
  d.fragment_module = module;
  d.fragment_entry = fragment;
  std::optional<gpu::BlendState> blend;
  if (over) blend = gpu::BlendState::premultiplied_over();
  d.targets = {{format, blend, 0xF}};
  return device.create_render_pipeline(std::move(d));
}

// A pass cleared to transparent drawing one full-target triangle.
void full_pass(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const gpu::RenderPipeline& pipeline,
               const gpu::BindGroup& group) {
  gpu::RenderPassDescriptor desc;
  desc.label = kLabel;
  desc.color = {target, gpu::LoadOp::Clear, {0, 0, 0, 0}, true};
  auto pass = encoder.begin_render_pass(desc);
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, group);
  pass.draw(3, 1);
  pass.end();
}

}  // namespace

// Margin, in mask texels, that leaves room around the window for the blur to spread. It is rounded
// up so that a fraction of a texel is not cut off.
std::uint32_t pad_texels(float scale) {
  const float texels = std::ceil(scale * FOCUSED_BLUR * 3.0f * 0.25f);
  // Written as a negation so that NaN ends here too, along with zero and negative scales.
  if (!(texels > 0)) return 0;
  // The bound is 2^32, which a float holds exactly, unlike 2^32 - 1. Converting a value this large
  // or larger to uint32_t would be undefined.
  if (texels >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return std::uint32_t(texels);
}

// Size of a shadow mask: the window at 1/DOWN scale, rounded up so leftover pixels still get a
// texel, plus the pad on both sides. The sum is taken in 64 bits and capped: a pad of 4294967295
// alone adds 8589934590, which becomes 4294967295.
std::array<std::uint32_t, 2> mask_texels(std::uint32_t width, std::uint32_t height, std::uint32_t pad) {
  auto side = [&](std::uint32_t pixels) {
    return saturate32((std::uint64_t(pixels) + DOWN - 1) / DOWN + 2 * std::uint64_t(pad));
  };
  return {side(width), side(height)};
}

// A zero side is raised to 1 because a texture cannot be empty. `backdrop` has to match that size
// at four bytes a pixel.
Composite::Composite(const render::Gpu& gpu, std::uint32_t width, std::uint32_t height,
                     std::span<const std::uint8_t> backdrop)
    : width_(std::max(width, 1u)), height_(std::max(height, 1u)) {
  const gpu::Device& device = gpu.device;
  // One layout serves all six pipelines, so any bind group made here or in a Slot fits any of
  // them. That is what lets draw pair the same groups with different pipelines.
  layout_ = device.create_bind_group_layout(
      "desktop window", {{0, gpu::ShaderStage::VERTEX | gpu::ShaderStage::FRAGMENT, gpu::BindingType::UniformBuffer},
                         {1, gpu::ShaderStage::FRAGMENT, gpu::BindingType::Texture, true},
                         {2, gpu::ShaderStage::FRAGMENT, gpu::BindingType::Sampler}});
  sampler_ = device.create_sampler("desktop shadow", true);
  const auto module = device.create_shader_module("desktop composite", std::string(COMPOSITE_WGSL));
  const auto pipeline_layout = device.create_pipeline_layout("desktop", {layout_});
  backdrop_ = make_pipeline(device, pipeline_layout, module, "desktop backdrop", "vs_full", "fs_backdrop", kOutput, false);
  window_ = make_pipeline(device, pipeline_layout, module, "desktop window", "vs_window", "fs_window", kOutput, true);
  shadow_ = make_pipeline(device, pipeline_layout, module, "desktop shadow", "vs_shadow", "fs_shadow", kOutput, true);
  mask_ = make_pipeline(device, pipeline_layout, module, "desktop mask", "vs_full", "fs_mask", kMask, false);
  blur_x_ = make_pipeline(device, pipeline_layout, module, "desktop blur x", "vs_full", "fs_blur_x", kMask, false);
  blur_y_ = make_pipeline(device, pipeline_layout, module, "desktop blur y", "vs_full", "fs_blur_y", kMask, false);

  backdrop_texture_ = device.create_texture({"desktop backdrop", width_, height_, 1, 1, 1, kOutput,
                                             gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST});
  gpu.queue.write_texture(backdrop_texture_, backdrop);
  // Present only because the shared layout demands a buffer at binding 0. Nothing writes it, and
  // it lacks the COPY_DST usage a write would need.
  const gpu::Buffer unused = device.create_buffer({"desktop window", sizeof(WindowRecord), gpu::BufferUsage::UNIFORM});
  backdrop_group_ = device.create_bind_group(
      "desktop backdrop", layout_,
      {{0, gpu::BufferBinding{unused}}, {1, backdrop_texture_.create_view()}, {2, sampler_}});
}

Slot::Slot(const render::Gpu& gpu, const Composite& composite, std::uint32_t width, std::uint32_t height, float scale)
    : width_(std::max(width, 1u)), height_(std::max(height, 1u)), pad_(pad_texels(scale)) {
  const gpu::Device& device = gpu.device;
  mask_size_ = mask_texels(width_, height_, pad_);
  texture_ = device.create_texture({"desktop window", width_, height_, 1, 1, 1, kOutput,
                                    gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING});
  // Two views of the same texels: this one converts between sRGB and linear on access, while the
  // plain one passes the stored values through unchanged.
  srgb_view_ = texture_.create_view(kOutput);
  plain_view_ = texture_.create_view(gpu::TextureFormat::Rgba8Unorm);
  record_ = device.create_buffer({"desktop window", sizeof(WindowRecord),
                                  gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST});
  window_group_ = device.create_bind_group(
      "desktop window", composite.layout_,
      {{0, gpu::BufferBinding{record_}}, {1, srgb_view_}, {2, composite.sampler_}});
  // Makes one shadow mask with its view and a group that samples it. Two are needed because a pass
  // cannot sample the texture it renders to, so the blur alternates between them.
  auto mask = [&](gpu::Texture& texture, gpu::TextureView& view, gpu::BindGroup& group) {
    texture = device.create_texture({"desktop shadow", mask_size_[0], mask_size_[1], 1, 1, 1, kMask,
                                     gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING});
    view = texture.create_view();
    group = device.create_bind_group("desktop shadow", composite.layout_,
                                     {{0, gpu::BufferBinding{record_}}, {1, view}, {2, composite.sampler_}});
  };
  mask(mask_a_, mask_a_view_, mask_a_group_);
  mask(mask_b_, mask_b_view_, mask_b_group_);
}

// Replaces the whole record, which the window group and both mask groups share, so one write
// updates the window and its shadow together.
void Slot::write(const gpu::Queue& queue, const WindowRecord& record) const {
  std::uint8_t bytes[sizeof(WindowRecord)];
  std::memcpy(bytes, &record, sizeof bytes);
  queue.write_buffer(record_, 0, bytes);
}

void Composite::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, std::span<const Drawn> list) const {
  // Shadow masks are finished before the output pass opens, since render passes cannot nest. The
  // window's texture is turned into mask a, blurred in x into b, then in y back into a, so a holds
  // the result. Windows without a shadow skip all three passes.
  for (const Drawn& d : list) {
    if (!d.shadow) continue;
    const Slot& s = *d.slot;
    full_pass(encoder, s.mask_a_view_, mask_, s.window_group_);
    full_pass(encoder, s.mask_b_view_, blur_x_, s.mask_a_group_);
    full_pass(encoder, s.mask_a_view_, blur_y_, s.mask_b_group_);
  }
  gpu::RenderPassDescriptor desc;
  desc.label = kLabel;
  desc.color = {target, gpu::LoadOp::Clear, {0, 0, 0, 1}, true};
  auto pass = encoder.begin_render_pass(desc);
  pass.set_pipeline(backdrop_);
  pass.set_bind_group(0, backdrop_group_);
  pass.draw(3, 1);
  // List order is stacking order, bottom first. Drawing each shadow just before its own window
  // lets it fall on the backdrop and the windows below, but not on the window that casts it. An
  // empty list leaves just the backdrop.
  for (const Drawn& d : list) {
    if (d.shadow) {
      pass.set_pipeline(shadow_);
      // Mask a holds the finished blur; b still has the half-done, x-only one.
      pass.set_bind_group(0, d.slot->mask_a_group_);
      pass.draw(6, 1);
    }
    pass.set_pipeline(window_);
    pass.set_bind_group(0, d.slot->window_group_);
    pass.draw(6, 1);
  }
  pass.end();
}

}  // namespace vorn::desktop::composite
