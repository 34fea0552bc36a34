/*
 * Records render passes through MetalPass and compares the text trace of the commands that reach
 * the raw encoder. Each test opens a pass on the fixture's encoder, sets state, and where it
 * checks commands reads them through since(), which hands back just the lines added after the
 * previous read. Pipeline lines appear as soon as set_pipeline runs, while group buffers and
 * immediates wait for a draw that has something to draw. A buffer line gives stage, table index,
 * buffer name and byte offset, which is why buffer() names what it creates.
 */
#include "vorn/src/services/own_gpu/pass.h"

#include <gtest/gtest.h>

#include "vorn/tests/services/gpu_backend/layout_entries.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace vm = vorn::gpu::metal;
namespace layout = vorn::gpu::metal::layout;
namespace res = vorn::gpu::metal::resource;
using vorn::gpu::testing::entry;
using vorn::gpu::testing::F;
using vorn::gpu::testing::MetalFixture;
using vorn::gpu::testing::V;
using gpu::BindingType;
using Trace = std::vector<std::string>;

struct MetalPassTest : ::testing::Test {
  MetalFixture f;
  vm::encode::MetalEncoder encoder{f.shared};
  std::shared_ptr<res::TextureRaw> target = [&] {
    res::TextureDesc d;
    d.width = 64;
    d.height = 32;
    d.usage = gpu::TextureUsage::RENDER_ATTACHMENT;
    return res::create_texture(*f.shared, d);
  }();
  std::shared_ptr<const layout::BindGroupLayout> uniforms =
      layout::BindGroupLayout::create({entry(0, V | F, BindingType::UniformBuffer)});
  std::shared_ptr<const layout::BindGroupLayout> storage =
      layout::BindGroupLayout::create({entry(0, V, BindingType::StorageBuffer, true)});

  vm::pass::RenderPassDesc desc() {
    vm::pass::RenderPassDesc d;
    d.colors.push_back(vm::pass::ColorAttachment{res::create_view(*f.shared, *target, {})});
    return d;
  }
  gpu::Buffer buffer(const std::string& name, std::uint64_t size = 256) {
    auto b = f.device.create_buffer({name, size, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::STORAGE, false});
    metal::RenderCommandEncoder::name(f.metal_buffer(b).store->slots.current->buffer.get(), name);
    return b;
  }
  std::shared_ptr<const layout::GroupRaw> group(const layout::BindGroupLayout& l, const gpu::Buffer& b) {
    return layout::BindGroup::create(*f.shared, l, {{0, gpu::BufferBinding{b, 0, std::nullopt}}}).raw;
  }
  std::shared_ptr<const vm::pipeline::PipelineRaw> pipeline(const std::string& name,
                                                             std::shared_ptr<const layout::LayoutRaw> plan) {
    auto p = std::make_shared<vm::pipeline::PipelineRaw>();
    p->state = std::make_shared<metal::RenderPipelineState>(name);
    p->layout = std::move(plan);
    return p;
  }
  // The trace since the last call.
  Trace since(vm::pass::MetalPass& pass) {
    auto& t = pass.raw()->trace;
    Trace out(t.begin() + std::ptrdiff_t(seen_), t.end());
    seen_ = t.size();
    return out;
  }

 private:
  // Index of the first unread line of the pass's trace. It belongs to the fixture and not to a
  // pass, so a test that calls since() should keep to one pass.
  std::size_t seen_ = 0;
};

// The pass compares layouts by record, not by content. The plan has 16 bytes of immediates, which
// take buffer index 0 and push the group's uniform buffer to index 1.
TEST_F(MetalPassTest, SharedLayoutsRebindNothingAndOthersRebindEverything) {
  auto plan = layout::PipelineLayout::from_groups({uniforms}, 16);
  auto same = layout::PipelineLayout::from_groups({uniforms}, 16);  // equal, but not the same record
  auto a = pipeline("A", plan), b = pipeline("B", plan), c = pipeline("C", same);
  auto u = buffer("u");
  vm::pass::MetalPass pass(encoder, desc());
  pass.set_pipeline(a);
  pass.set_bind_group(0, group(*uniforms, u));
  // Four bytes are set, but the trace prints the whole 16-byte block as four 32-bit words: 1, then
  // three zeros.
  pass.set_immediates(0, std::vector<std::uint8_t>{1, 0, 0, 0});
  pass.draw(0, 3, 0, 1);
  EXPECT_EQ(since(pass), (Trace{"pipeline A", "cull 0", "winding 1", "fill 0", "vertex buffer 1 u@0",
                                "fragment buffer 1 u@0", "vertex bytes 0 [1,0,0,0]", "fragment bytes 0 [1,0,0,0]",
                                "draw 0 3 x1 +0"}));
  pass.set_pipeline(a);  // already bound
  // B holds the same layout record as A, so the buffer and immediates already sent stay valid and
  // only the pipeline's own state goes out.
  pass.set_pipeline(b);
  pass.draw(0, 3, 0, 1);
  EXPECT_EQ(since(pass), (Trace{"pipeline B", "cull 0", "winding 1", "fill 0", "draw 0 3 x1 +0"}));
  // C's layout is another record, so the next draw sends the group again, and the immediates start
  // over as 16 zero bytes: the 1 set earlier is gone.
  pass.set_pipeline(c);
  pass.draw(0, 3, 0, 1);
  EXPECT_EQ(since(pass), (Trace{"pipeline C", "cull 0", "winding 1", "fill 0", "vertex buffer 1 u@0",
                                "fragment buffer 1 u@0", "vertex bytes 0 [0,0,0,0]", "fragment bytes 0 [0,0,0,0]",
                                "draw 0 3 x1 +0"}));
  EXPECT_EQ(pass.immediates().size(), 16u);
}

TEST_F(MetalPassTest, EmptyGroupsDrawsAndRepeatedGroupsSendNothing) {
  auto plan = layout::PipelineLayout::from_groups({uniforms, nullptr, uniforms}, 0);
  auto u = buffer("u");
  auto g = group(*uniforms, u);
  vm::pass::MetalPass pass(encoder, desc());
  pass.set_pipeline(pipeline("A", plan));
  since(pass);
  pass.set_bind_group(0, g);
  pass.set_bind_group(2, g);
  pass.set_bind_group(2, nullptr);
  pass.draw(0, 0, 0, 1);  // nothing to draw: nothing sent
  // Zero instances count as nothing to draw too. Group 0 stays pending and goes out with the next
  // real draw.
  pass.draw(0, 3, 0, 0);
  EXPECT_EQ(since(pass), Trace{});
  pass.draw(0, 3, 0, 1);
  EXPECT_EQ(since(pass), (Trace{"vertex buffer 0 u@0", "fragment buffer 0 u@0", "draw 0 3 x1 +0"}));
  pass.set_bind_group(0, g);  // the same group, the same offsets
  pass.draw(3, 3, 1, 2);
  EXPECT_EQ(since(pass), (Trace{"draw 3 3 x2 +1"}));
  EXPECT_DEATH(pass.set_bind_group(8, g), "Vorn's Metal backend has no bind group 8");
}

TEST_F(MetalPassTest, ImmediatesGrowWithZeros) {
  vm::pass::MetalPass pass(encoder, desc());
  const std::uint8_t four[4] = {1, 2, 3, 4};
  // With no pipeline bound the block starts empty. Writing 4 bytes at offset 8 makes it 12 long,
  // the first 8 of them zeros.
  pass.set_immediates(8, four);
  EXPECT_EQ(pass.immediates(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_DEATH(pass.set_immediates(4094, four), "immediate data past 4096 bytes");
}

TEST_F(MetalPassTest, SizesFollowTheGroupsBoundAtEachIndex) {
  auto plan = layout::PipelineLayout::from_groups({uniforms, storage}, 0);
  auto p = std::make_shared<vm::pipeline::PipelineRaw>(*pipeline("S", plan));
  // Pairs of group and binding whose buffer sizes the shader needs. Group 1 binding 0 is s, 1024
  // bytes; nothing is bound at group 0, so its entry is 0. The table goes to index 2, after the
  // layout's two buffers at 0 and 1.
  p->sizes[layout::VERTEX] = {{1, 0}, {0, 3}};
  auto s = buffer("s", 1024);
  vm::pass::MetalPass pass(encoder, desc());
  pass.set_pipeline(p);
  pass.set_bind_group(1, group(*storage, s));
  pass.draw(0, 3, 0, 1);
  EXPECT_EQ(since(pass), (Trace{"pipeline S", "cull 0", "winding 1", "fill 0", "vertex buffer 1 s@0",
                                "vertex bytes 2 [1024,0]", "draw 0 3 x1 +0"}));
}

TEST_F(MetalPassTest, ASwapRebindsVertexIndexAndGroupBuffers) {
  auto plan = layout::PipelineLayout::from_groups({uniforms}, 0);
  auto u = buffer("u"), v = buffer("v"), i = buffer("i");
  vm::pass::MetalPass pass(encoder, desc());
  pass.set_pipeline(pipeline("A", plan));
  pass.set_bind_group(0, group(*uniforms, u));
  pass.set_vertex_buffer(0, &v, 16);
  pass.set_index_buffer(i, vm::pass::IndexFormat::Uint16, 4);
  // The trace shows the index buffer at 4 + 2 * 2 = 8: its own offset plus two skipped 16-bit
  // indices.
  pass.draw_indexed(2, 6, 0, 0, 1);
  since(pass);
  // v's storage moves to another Metal buffer (a swap, as a write to a busy buffer makes), which
  // draws must now use.
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  {
    auto& store = *f.metal_buffer(v).store;
    std::lock_guard lock(store.mutex);
    store.swap(*f.shared, 0, bytes);
  }
  metal::RenderCommandEncoder::name(f.metal_buffer(v).store->slots.current->buffer.get(), "v2");
  // Only v moved, yet the group's u is sent again along with it. Vertex slot 0 sits at table index
  // 30, the top of the table, clear of the group buffer at 0.
  pass.draw_indexed(2, 6, 0, 0, 1);
  EXPECT_EQ(since(pass), (Trace{"vertex buffer 30 v2@16", "vertex buffer 0 u@0", "fragment buffer 0 u@0",
                                "draw indexed 6 u16 i@8 x1 base 0 +0"}));
  // The range would end at 4 + (100 + 30) * 2 = 264, past the buffer's 256 bytes.
  EXPECT_DEATH(pass.draw_indexed(100, 30, 0, 0, 1), "an index range past the end of a buffer");
}

TEST_F(MetalPassTest, AttachmentsKeepTheirIndicesAndScissorsStayInside) {
  auto d = desc();
  d.colors.insert(d.colors.begin(), std::nullopt);
  vm::pass::MetalPass pass(encoder, d);
  EXPECT_FALSE(pass.raw()->descriptor.colors[0]);
  EXPECT_EQ(pass.raw()->descriptor.colors[1]->texture, target->raw);
  EXPECT_EQ(f.shared->recording.load(), 1u);
  // The target is 64 by 32, so 10 by 10 at (60, 30) is cut to 4 by 2.
  pass.set_scissor_rect(60, 30, 10, 10);
  // This one starts past the right edge: x is clamped to 64 and the width becomes 0, while the
  // height of 5 fits and stays.
  pass.set_scissor_rect(70, 0, 5, 5);
  EXPECT_EQ(since(pass), (Trace{"scissor 60 30 4 2", "scissor 64 0 0 5"}));
  // Slots count even when empty: only the first of these five holds an attachment.
  EXPECT_DEATH(
      {
        auto many = desc();
        many.colors.resize(5);
        vm::pass::MetalPass five(encoder, many);
      },
      "more than four color attachments");
}

TEST_F(MetalPassTest, WhatThePassDoesNotOfferStops) {
  vm::pass::MetalPass pass(encoder, desc());
  pass.insert_debug_marker("accepted");
  EXPECT_DEATH(pass.draw_indirect(), "has no indirect draws");
  EXPECT_DEATH(pass.draw_mesh_tasks(), "has no mesh shaders");
  EXPECT_DEATH(pass.write_timestamp(), "has no timestamps;");
  EXPECT_DEATH(pass.begin_occlusion_query(), "has no occlusion queries");
  EXPECT_DEATH(pass.begin_pipeline_statistics_query(), "has no query sets");
  EXPECT_DEATH(pass.execute_bundles(), "has no render bundles");
}

TEST_F(MetalPassTest, ADrawableAttachmentMarksTheRecording) {
  auto d = desc();
  auto view = std::make_shared<res::ViewRaw>(*d.colors[0]->view);
  view->drawable = true;
  // The pass gets its own scope so that it has ended before finish() is called on the encoder.
  d.colors[0]->view = view;
  { vm::pass::MetalPass pass(encoder, d); }
  auto recorded = encoder.finish();
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(recorded->drawable);
  EXPECT_FALSE(recorded->keep.empty());  // the pass's keep list moved into the recording
}

}  // namespace
