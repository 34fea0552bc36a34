#include "vorn/src/render/renderer/surface_alpha.h"

#include <algorithm>

#include "vorn/src/render/renderer/shaders.h"

namespace vorn::render::surface_alpha {

AlphaSurface::AlphaSurface(const gpu::Device& device, gpu::TextureFormat format, std::uint32_t width,
                           std::uint32_t height)
    : format_(format) {
  layout_ = device.create_bind_group_layout("alpha source", {{0, gpu::ShaderStage::FRAGMENT, gpu::BindingType::Texture, false}});
  auto module = device.create_shader_module("straight alpha", straight_alpha_source());
  gpu::RenderPipelineDescriptor d;
  d.label = "straight alpha";
  d.layout = device.create_pipeline_layout("alpha conversion", {layout_});
  d.vertex_module = module;
  d.vertex_entry = "vs";
  d.primitive = {gpu::Topology::TriangleList, gpu::FrontFace::Ccw, gpu::CullMode::None, false, false};
  d.fragment_module = module;
  d.fragment_entry = "fs";
  d.targets = {{format, std::nullopt, 0xF}};
  pipeline_ = device.create_render_pipeline(std::move(d));
  target(device, width, height);
}

void AlphaSurface::target(const gpu::Device& device, std::uint32_t width, std::uint32_t height) {
  width_ = std::max(width, 1u);
  height_ = std::max(height, 1u);
  texture_ = device.create_texture({"premultiplied composition", width_, height_, 1, 1, 1, format_,
                                    gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::TEXTURE_BINDING |
                                        gpu::TextureUsage::RENDER_ATTACHMENT});
  view_ = texture_.create_view();
  group_ = device.create_bind_group("alpha source", layout_, {{0, view_}});
}

void AlphaSurface::resize(const gpu::Device& device, std::uint32_t width, std::uint32_t height) {
  if (std::max(width, 1u) != width_ || std::max(height, 1u) != height_) target(device, width, height);
}

void AlphaSurface::draw(gpu::CommandEncoder& encoder, const gpu::TextureView& destination) const {
  gpu::RenderPassDescriptor desc;
  desc.label = "straight alpha";
  desc.color = {destination, gpu::LoadOp::Clear, {0, 0, 0, 0}, true};
  auto pass = encoder.begin_render_pass(desc);
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, group_);
  pass.draw(3, 1);
  pass.end();
}

}  // namespace vorn::render::surface_alpha
