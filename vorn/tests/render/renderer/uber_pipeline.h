#pragma once
// The uber pipeline built straight from its WGSL, for tests that draw records the renderer does
// not draw from its own list (layer composites, which come from a layer's own buffer).
#include "sys/gpu/gpu.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/shaders.h"

namespace vorn::render::golden {

struct UberPipeline {
  gpu::RenderPipelineDescriptor descriptor;
  gpu::RenderPipeline pipeline;
  const gpu::BindGroupLayout& group0() const { return descriptor.layout->groups[0]; }
};

// Bindings as the renderer lays them out; premultiplied "over" blending into `format`.
inline UberPipeline uber_pipeline(const gpu::Device& device, gpu::TextureFormat format) {
  UberPipeline out;
  auto& d = out.descriptor;
  d.label = "uber";
  d.layout = device.create_pipeline_layout("", {device.create_bind_group_layout("", {
      {0, 3, gpu::BindingType::UniformBuffer}, {1, 2, gpu::BindingType::Texture},
      {2, 2, gpu::BindingType::Texture}, {3, 3, gpu::BindingType::UniformBuffer}})});
  d.vertex_module = d.fragment_module = device.create_shader_module("uber", uber_source());
  d.vertex_entry = "vs";
  d.fragment_entry = "fs";
  // The record's fields as the renderer lays them out: a driver reads each shader input from one.
  d.vertex_buffers = {instance_vertex_layout()};
  d.primitive.topology = gpu::Topology::TriangleStrip;
  d.targets = {{format, gpu::BlendState::premultiplied_over(), 0xF}};
  out.pipeline = device.create_render_pipeline(d);
  return out;
}

}  // namespace vorn::render::golden
