/*
 * Records compute passes on a Metal encoder and compares the trace of commands they leave with the
 * exact list expected. Setting a pipeline shows in the trace at once, while a bind group is held
 * until a dispatch that has work to do. Both tests share a layout of one storage buffer, and
 * differ in whether the pipeline asks for buffer sizes.
 */
#include "vorn/src/gpu/metal/compute.h"

#include <gtest/gtest.h>

#include "vorn/tests/gpu/layout_entries.h"
#include "vorn/tests/gpu/metal_fixture.h"

namespace {

namespace vm = vorn::gpu::metal;
namespace layout = vorn::gpu::metal::layout;
using vorn::gpu::testing::C;
using vorn::gpu::testing::entry;
using vorn::gpu::testing::MetalFixture;
using Trace = std::vector<std::string>;

struct MetalComputeTest : ::testing::Test {
  // Members are built in the order declared, so this must stay first: the encoder and the buffer
  // are made from it, as the pipeline layout is from the bind group layout.
  MetalFixture f;
  vm::encode::MetalEncoder encoder{f.shared};
  std::shared_ptr<const layout::BindGroupLayout> ids =
      layout::BindGroupLayout::create({entry(0, C, gpu::BindingType::StorageBuffer)});
  std::shared_ptr<const layout::LayoutRaw> plan = layout::PipelineLayout::from_groups({ids}, 0);
  gpu::Buffer out = [&] {
    auto b = f.device.create_buffer({"ids", 1024, gpu::BufferUsage::STORAGE, false});
    // The label is what the trace prints for the buffer, as in "buffer 0 ids@0".
    metal::RenderCommandEncoder::name(f.metal_buffer(b).store->slots.current->buffer.get(), "ids");
    return b;
  }();
  std::shared_ptr<const vm::compute::ComputeRaw> pipeline(std::array<std::uint32_t, 3> workgroup, bool sized) {
    auto p = std::make_shared<vm::compute::ComputeRaw>();
    p->state = std::make_shared<metal::ComputePipelineState>("ids");
    p->layout = plan;
    p->workgroup = workgroup;
    // One entry here makes a dispatch send the bound buffer's length to the shader as bytes.
    if (sized) p->sizes = {{0, 0}};
    return p;
  }
};

TEST_F(MetalComputeTest, DispatchesBindTheComputeStageAndSendTheWorkgroupSize) {
  vm::compute::MetalComputePass pass(encoder, {});
  pass.set_pipeline(pipeline({8, 8, 1}, true));
  pass.set_bind_group(0, layout::BindGroup::create(*f.shared, *ids, {{0, gpu::BufferBinding{out, 0, std::nullopt}}}).raw);
  // One zero count makes the whole dispatch empty, so even the waiting bind group is not written;
  // the next dispatch writes it.
  pass.dispatch_workgroups(4, 0, 1);  // empty: nothing at all
  EXPECT_EQ(pass.raw()->trace, (Trace{"pipeline ids"}));
  pass.dispatch_workgroups(16, 16, 1);
  pass.dispatch_workgroups(2, 1, 1);  // nothing changed: only the dispatch
  // The trace accumulates over the pass. The binding names no size, so the length sent is the
  // whole buffer's, 1024.
  EXPECT_EQ(pass.raw()->trace, (Trace{"pipeline ids", "buffer 0 ids@0", "bytes 1 [1024]",
                                      "dispatch (16,16,1) threads (8,8,1)", "dispatch (2,1,1) threads (8,8,1)"}));
  EXPECT_TRUE(f.metal_buffer(out).store->pinned);  // written by the shader
}

TEST_F(MetalComputeTest, APipelineWithoutSizedArraysSendsNoSizes) {
  vm::compute::MetalComputePass pass(encoder, {});
  pass.set_pipeline(pipeline({64, 1, 1}, false));
  pass.set_bind_group(0, layout::BindGroup::create(*f.shared, *ids, {{0, gpu::BufferBinding{out, 0, std::nullopt}}}).raw);
  pass.dispatch_workgroups(1, 1, 1);
  EXPECT_EQ(pass.raw()->trace, (Trace{"pipeline ids", "buffer 0 ids@0", "dispatch (1,1,1) threads (64,1,1)"}));
  // Read while the pass is still in scope.
  EXPECT_EQ(f.shared->recording.load(), 1u);
  // The death check runs the call in a child process, so this pass is not disturbed.
  EXPECT_DEATH(pass.set_bind_group(9, nullptr), "Vorn's Metal backend has no bind group 9");
}

}  // namespace
