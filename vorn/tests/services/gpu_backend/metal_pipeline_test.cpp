/*
 * Builds render pipeline descriptors, turns them into Metal ones and checks the numbering, the
 * mapped enums and the refusals. plain() gives a minimal descriptor, and each test changes just
 * what it is about. metal_descriptor yields what describes the pipeline state, while create_render
 * also fills the record a pass reads when it binds the pipeline, with primitive, culling, winding
 * and fill.
 */
#include "vorn/src/services/own_gpu/pipeline.h"

#include <gtest/gtest.h>

#include "vorn/tests/services/gpu_backend/layout_entries.h"

namespace {

namespace pl = vorn::gpu::metal::pipeline;
namespace layout = vorn::gpu::metal::layout;

pl::RenderPipelineDesc plain() {
  pl::RenderPipelineDesc d;
  d.label = "test";
  d.layout = layout::PipelineLayout::from_groups({}, 0);
  d.targets.push_back(pl::ColorTarget{"bgra8unorm", std::nullopt, 0xF});
  return d;
}

// Slot n goes to table index 30 - n, so slots 0, 1 and 2 use 30, 29 and 28, away from the group
// buffers that are numbered up from 0.
TEST(MetalPipeline, VertexBuffersFillTheTableFromTheTop) {
  auto d = plain();
  d.buffers.push_back(std::nullopt);
  // Stride 0 means the same data for every instance. Metal gets a constant step with rate 0, and a
  // stride of 4 + 12 = 16, the end of the three floats at offset 4.
  d.buffers.push_back(pl::VertexBufferLayout{0, pl::StepMode::Instance, {{pl::VertexFormat::Float32x3, 4, 2}}});
  d.buffers.push_back(pl::VertexBufferLayout{24, pl::StepMode::Instance, {{pl::VertexFormat::Unorm8x4, 20, 0}}});
  const auto md = pl::metal_descriptor(d);
  ASSERT_TRUE(md.vertex);
  EXPECT_FALSE(md.vertex->layouts[30]);  // the empty first slot still takes its index
  const auto& zero_stride = *md.vertex->layouts[29];
  EXPECT_EQ(zero_stride.stride, 16u);
  EXPECT_EQ(zero_stride.step, metal::StepFunction::Constant);
  EXPECT_EQ(zero_stride.step_rate, 0u);
  EXPECT_EQ(md.vertex->layouts[28]->step, metal::StepFunction::PerInstance);
  EXPECT_EQ(md.vertex->attributes[2]->buffer_index, 29u);
  EXPECT_EQ(md.vertex->attributes[2]->format, metal::VertexFormat::Float3);
  EXPECT_EQ(md.vertex->attributes[0]->format, metal::VertexFormat::UChar4Normalized);
  EXPECT_FALSE(pl::metal_descriptor(plain()).vertex);
}

TEST(MetalPipeline, TargetsReorderTheMaskAndMapBlending) {
  auto d = plain();
  // Metal numbers the channels the other way round: red 1 becomes 8 and alpha 8 becomes 1, so this
  // mask is 9 on both sides.
  d.targets[0]->write_mask = 1 | 8;  // red and alpha
  pl::Blend over{{pl::BlendOperation::Add, pl::BlendFactor::One, pl::BlendFactor::OneMinusSrcAlpha},
                 {pl::BlendOperation::Max, pl::BlendFactor::Constant, pl::BlendFactor::OneMinusSrc1Alpha}};
  // An absent target keeps its index with pixel format 0, so the one after it stays at 2.
  d.targets.push_back(std::nullopt);
  d.targets.push_back(pl::ColorTarget{"rgba16float", over, 0xF});
  const auto md = pl::metal_descriptor(d);
  EXPECT_EQ(md.colors[0].write_mask, metal::ColorWriteMask::RED | metal::ColorWriteMask::ALPHA);
  EXPECT_EQ(md.colors[0].write_mask, 8u | 1u);
  EXPECT_FALSE(md.colors[0].blending);
  EXPECT_EQ(md.colors[1].pixel_format, 0u);
  EXPECT_EQ(md.colors[2].pixel_format, 115u);
  EXPECT_TRUE(md.colors[2].blending);
  EXPECT_EQ(md.colors[2].dst_rgb, metal::BlendFactor::OneMinusSourceAlpha);
  EXPECT_EQ(md.colors[2].alpha_op, metal::BlendOperation::Max);
  EXPECT_EQ(md.colors[2].src_alpha, metal::BlendFactor::BlendColor);
  EXPECT_EQ(md.colors[2].dst_alpha, metal::BlendFactor::OneMinusSource1Alpha);
}

TEST(MetalPipeline, TopologyCullingWindingAndFill) {
  // The descriptor holds just the class of the topology, so LineStrip becomes Line there; the
  // exact primitive is kept in the record for draws.
  struct Case {
    pl::Topology topology;
    metal::PrimitiveTopologyClass klass;
    metal::PrimitiveType primitive;
  } cases[] = {
      {pl::Topology::PointList, metal::PrimitiveTopologyClass::Point, metal::PrimitiveType::Point},
      {pl::Topology::LineStrip, metal::PrimitiveTopologyClass::Line, metal::PrimitiveType::LineStrip},
      {pl::Topology::TriangleStrip, metal::PrimitiveTopologyClass::Triangle, metal::PrimitiveType::TriangleStrip},
  };
  for (const auto& c : cases) {
    auto d = plain();
    d.topology = c.topology;
    d.cull = pl::CullMode::Back;
    d.front = pl::FrontFace::Cw;
    // Line mode is what makes fill true in the record.
    d.polygon = pl::PolygonMode::Line;
    EXPECT_EQ(pl::metal_descriptor(d).topology, c.klass);
    auto raw = pl::create_render(d);
    EXPECT_EQ(raw->primitive, c.primitive);
    EXPECT_EQ(raw->cull, metal::CullMode::Back);
    EXPECT_EQ(raw->winding, metal::Winding::Clockwise);
    EXPECT_TRUE(raw->fill);
    EXPECT_EQ(raw->state->label, "test");
  }
}

TEST(MetalPipelineDeathTest, WhatTheBackEndLacksIsRefused) {
  auto five = plain();
  // Five slots are refused even though four of them are empty.
  five.targets.resize(5);
  EXPECT_DEATH(pl::metal_descriptor(five), "has no more than four color targets");
  auto depth = plain();
  depth.depth_stencil = true;
  EXPECT_DEATH(pl::metal_descriptor(depth), "has no depth and stencil");
  auto single = plain();
  single.buffers.push_back(pl::VertexBufferLayout{4, pl::StepMode::Vertex, {{pl::VertexFormat::Uint8, 0, 0}}});
  EXPECT_DEATH(pl::metal_descriptor(single), "has no vertex format uint8");
  auto ninth = plain();
  ninth.buffers.resize(9);
  // The eight slots before it are empty; it is the index 8 that is refused.
  ninth.buffers[8] = pl::VertexBufferLayout{4, pl::StepMode::Vertex, {}};
  EXPECT_DEATH(pl::metal_descriptor(ninth), "vertex buffer slot 8");
  // 29 group buffers (0..28) in the vertex stage meet the third vertex buffer at index 28.
  std::vector<gpu::BindGroupLayoutEntry> entries;
  for (std::uint32_t i = 0; i < 29; ++i) entries.push_back(vorn::gpu::testing::entry(i, vorn::gpu::testing::V, gpu::BindingType::UniformBuffer));
  auto crowded = plain();
  crowded.layout = layout::PipelineLayout::from_groups({layout::BindGroupLayout::create(entries)}, 0);
  crowded.buffers.assign(3, pl::VertexBufferLayout{4, pl::StepMode::Vertex, {}});
  EXPECT_DEATH(pl::create_render(crowded), "bound buffers reach its 3 vertex buffers");
  auto derived = plain();
  // create_render gets no shader stages, so it has nothing to derive a missing layout from;
  // create_render_pipeline is the call that takes them.
  derived.layout = nullptr;
  EXPECT_DEATH(pl::create_render(derived), "has no test: a layout derived from its shaders");
}

}  // namespace
