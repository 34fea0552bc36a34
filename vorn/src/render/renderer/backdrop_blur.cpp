/*
 * Plans backdrop blurs and owns the GPU objects they draw with. Objects that depend on neither
 * size nor format are built once in the constructor; the pyramid, composite pipelines and level-0
 * groups are made on request. For a record, plan_entry picks the region, level count and weight,
 * needed_size gives the pyramid size to ask ensure_pyramid for, and level_records fills the
 * uniforms for the pyramid actually in place. The picture runs down from the backdrop copy through
 * the `down` levels and back through the `up` levels, whose level 0 the composite reads.
 */
#include "vorn/src/render/renderer/backdrop_blur.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/render/renderer/pass.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/shaders.h"

namespace vorn::render::backdrop_blur {
namespace {

constexpr gpu::TextureFormat FLOAT = gpu::TextureFormat::Rgba16Float;

// Rounds up to a multiple of 64: 1 and 64 give 64, 65 gives 128, and 0 stays 0.
std::uint32_t ceil64(std::uint32_t v) { return (v + 63) / 64 * 64; }

}  // namespace

BackdropBlur::BackdropBlur(const gpu::Device& device, const gpu::BindGroupLayout& group0_layout) {
  using gpu::BindingType;
  using gpu::ShaderStage::FRAGMENT;
  level_layout_ = device.create_bind_group_layout("backdrop blur level",
                                                  {{0, FRAGMENT, BindingType::Texture, true},
                                                   {1, FRAGMENT, BindingType::Texture, true},
                                                   {2, FRAGMENT, BindingType::Sampler, false},
                                                   {3, FRAGMENT, BindingType::UniformBuffer, false, true}});
  result_layout_ = device.create_bind_group_layout("backdrop blur result",
                                                   {{0, FRAGMENT, BindingType::Texture, true},
                                                    {1, FRAGMENT, BindingType::Sampler, false},
                                                    {2, FRAGMENT, BindingType::UniformBuffer, false, true}});
  blur_module_ = device.create_shader_module("backdrop blur", std::string(BACKDROP_BLUR_WGSL));
  auto blur_layout = device.create_pipeline_layout("backdrop blur", {level_layout_});
  down_ = pass::full_screen_pipeline(device, "backdrop blur", blur_layout, blur_module_, "fs_down");
  up_ = pass::full_screen_pipeline(device, "backdrop blur", blur_layout, blur_module_, "fs_up");
  composite_module_ = device.create_shader_module("backdrop blur composite", backdrop_composite_source());
  composite_layout_ = device.create_pipeline_layout("backdrop blur composite", {group0_layout, result_layout_});
  sampler_ = device.create_sampler("backdrop blur", true);
  // Fills the second texture binding of groups that have no finer level to offer, since the shared
  // layout requires a texture there.
  placeholder_ = device.create_texture({"backdrop blur stand-in", 1, 1, 1, 1, 1, FLOAT, gpu::TextureUsage::TEXTURE_BINDING})
                     .create_view();
  levels_ = device.create_buffer(
      {"backdrop blur levels", LEVELS_BYTES, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST, false});
}

// The buffer binding is a 64-byte window at offset 0. The dynamic offset set at draw time moves it
// to the wanted record, so one group serves every slot.
gpu::BindGroup BackdropBlur::level_group(const gpu::Device& device, const gpu::TextureView& src,
                                         const gpu::TextureView& fine) const {
  return device.create_bind_group("backdrop blur level", level_layout_,
                                  {{0, src}, {1, fine}, {2, sampler_}, {3, gpu::BufferBinding{levels_, 0, 64}}});
}

// A bind group keeps the view it was made with, so this must be called again whenever the backdrop
// copy is recreated.
void BackdropBlur::bind_backdrop(const gpu::Device& device, gpu::TextureFormat format, const gpu::TextureView& copy) {
  auto group = level_group(device, copy, placeholder_);
  for (auto& [f, g] : level0_) {
    if (f == format) {
      g = group;
      return;
    }
  }
  level0_.emplace_back(format, group);
}

// The pointer leads into the vector: binding a further format may reallocate it and leave the
// pointer dangling, so fetch it again afterwards.
const gpu::BindGroup* BackdropBlur::level0_group(gpu::TextureFormat format) const {
  for (const auto& [f, g] : level0_) {
    if (f == format) return &g;
  }
  return nullptr;
}

void BackdropBlur::ensure_composite(const gpu::Device& device, gpu::TextureFormat format) {
  if (composite(format)) return;
  gpu::RenderPipelineDescriptor d;
  d.label = "backdrop blur composite";
  d.layout = composite_layout_;
  d.vertex_module = composite_module_;
  d.vertex_entry = "vs";
  d.vertex_buffers = {instance_vertex_layout()};
  d.primitive.topology = gpu::Topology::TriangleStrip;
  d.fragment_module = composite_module_;
  d.fragment_entry = "fs";
  d.targets = {{format, gpu::BlendState::premultiplied_over(), 0xF}};
  composites_.emplace_back(format, device.create_render_pipeline(std::move(d)));
}

// None until ensure_composite has run for the format. A pipeline added later for another format
// may invalidate the pointer.
const gpu::RenderPipeline* BackdropBlur::composite(gpu::TextureFormat format) const {
  for (const auto& [f, p] : composites_) {
    if (f == format) return &p;
  }
  return nullptr;
}

void BackdropBlur::ensure_pyramid(const gpu::Device& device, std::array<std::uint32_t, 2> needed,
                                  std::array<std::uint32_t, 2> allowed) {
  const std::array<std::uint32_t, 2> current = pyramid_ ? pyramid_->size : std::array<std::uint32_t, 2>{0, 0};
  std::array<std::uint32_t, 2> size{};
  // Each axis is settled alone. With 256 needed and 512 allowed, a current 1024 shrinks to 512 and
  // a current 384 stays; 640 needed gives 640 whatever the rest.
  for (int a = 0; a < 2; ++a) size[a] = std::max(needed[a], std::min(allowed[a], current[a]));
  if (pyramid_ && size == current) return;
  Pyramid p;
  p.size = size;
  const auto usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT;
  p.down = device.create_texture({"backdrop blur down", size[0], size[1], 1, LEVELS, 1, FLOAT, usage});
  p.up = device.create_texture({"backdrop blur up", size[0], size[1], 1, LEVELS, 1, FLOAT, usage});
  for (std::uint32_t i = 0; i < LEVELS; ++i) {
    p.down_views[i] = p.down.create_mip_view(i);
    p.up_views[i] = p.up.create_mip_view(i);
  }
  // Level i reads level i - 1. Level 0 reads the backdrop copy instead, so its group is kept per
  // format in level0_.
  for (std::uint32_t i = 1; i < LEVELS; ++i) p.down_groups[i] = level_group(device, p.down_views[i - 1], placeholder_);
  // Level m is rebuilt from the coarser m + 1 together with its own `down` picture. The climb
  // starts from a `down` level and continues from `up` levels; `up` level 6 is no source, so
  // up_continue ends one level earlier.
  for (std::uint32_t m = 0; m + 1 < LEVELS; ++m) {
    p.up_start[m] = level_group(device, p.down_views[m + 1], p.down_views[m]);
    if (m + 2 < LEVELS) p.up_continue[m] = level_group(device, p.up_views[m + 1], p.down_views[m]);
  }
  p.result = device.create_bind_group("backdrop blur result", result_layout_,
                                      {{0, p.up_views[0]}, {1, sampler_}, {2, gpu::BufferBinding{levels_, 0, 64}}});
  pyramid_ = std::move(p);
}

// ---- planning ------------------------------------------------------------------------------------------

std::optional<Entry> plan_entry(const std::array<float, 4>& rect, float radius, std::uint32_t width,
                                std::uint32_t height) {
  // Radius 15 lies between 9.62 and 19.51, so it takes level 3.
  const float r = std::clamp(radius, LEVEL_RADII[0], LEVEL_RADII[6]);
  std::uint32_t level = 6;
  for (std::uint32_t l = 1; l < 6; ++l) {
    if (r <= LEVEL_RADII[l]) {
      level = l;
      break;
    }
  }
  // Uses the unclamped radius, capped by the level's: 15 gives 47 pixels, 200 gives 3 * 156.2 + 2
  // = 470.6.
  const float margin = 3 * std::min(radius, LEVEL_RADII[level]) + 2;
  Entry e;
  e.lo = {std::max(rect[0] - margin, 0.0f), std::max(rect[1] - margin, 0.0f)};
  e.hi = {std::min(rect[0] + rect[2] + margin, float(width)), std::min(rect[1] + rect[3] + margin, float(height))};
  // Drops a region wholly outside the target; the negated form also drops one with a NaN edge.
  if (!(e.hi[0] > e.lo[0]) || !(e.hi[1] > e.lo[1])) return std::nullopt;
  e.levels = level;
  // Level 0 is half size, so a texel of the coarsest level spans 2^(level + 1) pixels. At level 3
  // that is 16, and a region starting at 37 gets origin 32.
  const float s = float(1u << (level + 1));
  e.origin = {std::floor(e.lo[0] / s) * s, std::floor(e.lo[1] / s) * s};
  const float below = LEVEL_RADII[level - 1] * LEVEL_RADII[level - 1], at = LEVEL_RADII[level] * LEVEL_RADII[level];
  // The share is linear in the squared radius: 15 gives (225 - 92.5) / (380.6 - 92.5), about 0.46.
  // Radii up to the smallest level radius give 0.
  e.weight = std::clamp((r * r - below) / (at - below), 0.0f, 1.0f);
  return e;
}

std::array<std::uint32_t, 2> needed_size(const Entry& e) {
  std::array<std::uint32_t, 2> out{};
  // Measured from the aligned origin, not from lo, as the pyramid starts there: 300 pixels halve
  // to 150 and round up to 192.
  for (int a = 0; a < 2; ++a) out[a] = ceil64(std::uint32_t(std::ceil((e.hi[a] - e.origin[a]) / 2)));
  return out;
}

std::array<Level, 8> level_records(const Entry& e, std::array<std::uint32_t, 2> pyramid,
                                   std::array<std::uint32_t, 2> target) {
  // The pyramid holds half resolution, so it covers twice its size in window pixels.
  const float sx = 2.0f * float(pyramid[0]), sy = 2.0f * float(pyramid[1]);
  const float w = float(target[0]), h = float(target[1]);
  const auto [ox, oy] = e.origin;
  const std::array<float, 4> place = {ox, oy, sx, sy};
  std::array<Level, 8> out{};
  for (std::uint32_t i = 0; i < LEVELS; ++i) {
    // Only the first up pass blends by the weight; with 3 levels that is record 2, and the others
    // take 1.
    out[i].w = {i + 1 == e.levels ? e.weight : 1.0f, 0, 0, 0};
    out[i].region = {(e.lo[0] - ox) / sx, (e.lo[1] - oy) / sy, (e.hi[0] - ox) / sx, (e.hi[1] - oy) / sy};
    out[i].map = {1, 1, 0, 0};
    out[i].place = place;
  }
  // This pass reads the window-sized copy, so its region is divided by the target size and its map
  // leads from pyramid to window coordinates. With origin 32, extent 512 and width 1024, 0.5 maps
  // to 0.5 * 0.5 + 0.03125 = 0.28125, which is pixel 288.
  out[FIRST_DOWN_RECORD].w = {1, 0, 0, 0};
  out[FIRST_DOWN_RECORD].region = {e.lo[0] / w, e.lo[1] / h, e.hi[0] / w, e.hi[1] / h};
  out[FIRST_DOWN_RECORD].map = {sx / w, sy / h, ox / w, oy / h};
  out[FIRST_DOWN_RECORD].place = place;
  return out;
}

}  // namespace vorn::render::backdrop_blur
