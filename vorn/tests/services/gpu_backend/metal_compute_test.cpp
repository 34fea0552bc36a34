#include "vorn/src/services/own_gpu/compute.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sys/gpu/cpu/kernels/invocation_ids.h"
#include "vorn/src/services/own_gpu/shader.h"
#include "vorn/tests/services/gpu_backend/layout_entries.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace vm = vorn::gpu::metal;
namespace layout = vorn::gpu::metal::layout;
using vorn::gpu::testing::C;
using vorn::gpu::testing::entry;
using vorn::gpu::testing::MetalFixture;
using Trace = std::vector<std::string>;

struct MetalComputeTest : ::testing::Test {
  MetalFixture f;
  vm::encode::MetalEncoder encoder{f.shared};
  std::shared_ptr<const layout::BindGroupLayout> ids =
      layout::BindGroupLayout::create({entry(0, C, gpu::BindingType::StorageBuffer)});
  std::shared_ptr<const layout::LayoutRaw> plan = layout::PipelineLayout::from_groups({ids}, 0);
  gpu::Buffer out = [&] {
    auto b = f.device.create_buffer({"ids", 1024, gpu::BufferUsage::STORAGE, false});
    metal::RenderCommandEncoder::name(f.metal_buffer(b).store->slots.current->buffer.get(), "ids");
    return b;
  }();
  std::shared_ptr<const vm::compute::ComputeRaw> pipeline(std::array<std::uint32_t, 3> workgroup, bool sized) {
    auto p = std::make_shared<vm::compute::ComputeRaw>();
    p->state = std::make_shared<metal::ComputePipelineState>("ids");
    p->layout = plan;
    p->workgroup = workgroup;
    if (sized) p->sizes = {{0, 0}};
    return p;
  }
};

TEST_F(MetalComputeTest, DispatchesBindTheComputeStageAndSendTheWorkgroupSize) {
  vm::compute::MetalComputePass pass(encoder, {});
  pass.set_pipeline(pipeline({8, 8, 1}, true));
  pass.set_bind_group(0, layout::BindGroup::create(*f.shared, *ids, {{0, gpu::BufferBinding{out, 0, std::nullopt}}}).raw);
  pass.dispatch_workgroups(4, 0, 1);  // empty: nothing at all
  EXPECT_EQ(pass.raw()->trace, (Trace{"pipeline ids"}));
  pass.dispatch_workgroups(16, 16, 1);
  pass.dispatch_workgroups(2, 1, 1);  // nothing changed: only the dispatch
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
  EXPECT_EQ(f.shared->recording.load(), 1u);
  EXPECT_DEATH(pass.set_bind_group(9, nullptr), "Vorn's Metal backend has no bind group 9");
}

// The whole road: WGSL compiled for the compute stage, bound, dispatched and run by the soft
// device through the CPU kernel of that WGSL.
TEST_F(MetalComputeTest, DispatchesRunTheKernelOfTheirWgsl) {
  std::array<bool, 6> checks;
  checks.fill(true);
  auto module = vm::shader::create_wgsl("ids", std::string(gpu::cpu::invocation_ids::WGSL), checks, false);
  auto raw = vm::compute::create_compute(*f.shared, "ids", nullptr, {module, {}, std::nullopt, layout::COMPUTE});
  ASSERT_EQ(raw->workgroup, (std::array<std::uint32_t, 3>{4, 2, 1}));
  auto group = layout::BindGroup::create(*f.shared, *raw->layout->group(0),
                                         {{0, gpu::BufferBinding{out, 16, std::uint64_t(40 * 16)}}});
  {
    vm::compute::MetalComputePass pass(encoder, {});
    pass.set_pipeline(raw);
    pass.set_bind_group(0, group.raw);
    pass.dispatch_workgroups(3, 4, 1);  // a 12 x 8 grid over 40 elements: rows 0 to 3 and 4 of row 3
  }
  f.submit({encoder.finish()});
  f.shared->poll({true, std::nullopt, std::nullopt});
  const std::uint8_t* bytes = f.metal_buffer(out).store->slots.current->buffer->contents();
  auto at = [&](std::uint32_t index) {
    std::array<std::uint32_t, 4> v;
    std::memcpy(v.data(), bytes + 16 + index * 16, 16);
    return v;
  };
  EXPECT_EQ(at(0), (std::array<std::uint32_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(at(13), (std::array<std::uint32_t, 4>{1, 1, 0, 1}));
  EXPECT_EQ(at(39), (std::array<std::uint32_t, 4>{3, 3, 0, 1}));
  std::array<std::uint32_t, 4> before;
  std::memcpy(before.data(), bytes, 16);
  EXPECT_EQ(before, (std::array<std::uint32_t, 4>{}));  // the bound range starts at 16
  std::memcpy(before.data(), bytes + 16 + 40 * 16, 16);
  EXPECT_EQ(before, (std::array<std::uint32_t, 4>{}));  // and ends after 40 elements
}

}  // namespace
