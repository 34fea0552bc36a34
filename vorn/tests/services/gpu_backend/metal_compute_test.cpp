/*
 * Tests compute passes at two levels. The first tests drive MetalComputePass directly and compare
 * the encoder's trace, or run a compiled WGSL kernel on the soft device and read the buffer's
 * bytes. The later ones record the same kind of work through the public GPU interface, once on
 * this back end and once on the stock one, and expect equal bytes. In each run a pass has to end
 * before its encoder is finished, and results are read only after submitting and polling.
 */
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

// Members are built in the order written: the encoder and the buffer need `f`, and the plan needs
// `ids`.
struct MetalComputeTest : ::testing::Test {
  MetalFixture f;
  vm::encode::MetalEncoder encoder{f.shared};
  std::shared_ptr<const layout::BindGroupLayout> ids =
      layout::BindGroupLayout::create({entry(0, C, gpu::BindingType::StorageBuffer)});
  std::shared_ptr<const layout::LayoutRaw> plan = layout::PipelineLayout::from_groups({ids}, 0);
  gpu::Buffer out = [&] {
    auto b = f.device.create_buffer({"ids", 1024, gpu::BufferUsage::STORAGE, false});
    // The trace prints buffers by name, so the Metal buffer gets one that the expected lines can
    // spell out.
    metal::RenderCommandEncoder::name(f.metal_buffer(b).store->slots.current->buffer.get(), "ids");
    return b;
  }();
  // Builds a pipeline by hand with no shader behind it. With `sized` set it lists group 0, binding
  // 0 as a buffer whose byte size the shader needs, which adds a "bytes" line to the trace.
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
  // One zero count makes the whole grid empty. The trace still lacks the bind group as well,
  // because bindings are sent with the first dispatch that does some work.
  pass.dispatch_workgroups(4, 0, 1);  // empty: nothing at all
  EXPECT_EQ(pass.raw()->trace, (Trace{"pipeline ids"}));
  pass.dispatch_workgroups(16, 16, 1);
  pass.dispatch_workgroups(2, 1, 1);  // nothing changed: only the dispatch
  // The group's buffer has slot 0, so the sizes follow in slot 1. The binding gives no size of its
  // own and reaches to the end of the buffer: 1024 bytes.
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
  // The fixture's encoder is the one open recording.
  EXPECT_EQ(f.shared->recording.load(), 1u);
  EXPECT_DEATH(pass.set_bind_group(9, nullptr), "Vorn's Metal backend has no bind group 9");
}

// The whole road: WGSL compiled for the compute stage, bound, dispatched and run by the soft
// device through the CPU kernel of that WGSL.
TEST_F(MetalComputeTest, DispatchesRunTheKernelOfTheirWgsl) {
  // A local std::array of bool starts with indeterminate values, so all six are set before use.
  std::array<bool, 6> checks;
  checks.fill(true);
  auto module = vm::shader::create_wgsl("ids", std::string(gpu::cpu::invocation_ids::WGSL), checks, false);
  // No layout is passed in, so the bind group below is made from the layout the pipeline ends up
  // with.
  auto raw = vm::compute::create_compute(*f.shared, "ids", nullptr, {module, {}, std::nullopt, layout::COMPUTE});
  // The expected ids rest on this size: 3 x 4 workgroups of 4 x 2 give a grid 12 wide and 8 high.
  ASSERT_EQ(raw->workgroup, (std::array<std::uint32_t, 3>{4, 2, 1}));
  // 40 elements of 16 bytes from offset 16 cover bytes 16 to 655 of the 1024, which leaves room on
  // both sides to notice a stray write.
  auto group = layout::BindGroup::create(*f.shared, *raw->layout->group(0),
                                         {{0, gpu::BufferBinding{out, 16, std::uint64_t(40 * 16)}}});
  {
    // The inner block destroys the pass before the encoder is finished.
    vm::compute::MetalComputePass pass(encoder, {});
    pass.set_pipeline(raw);
    pass.set_bind_group(0, group.raw);
    pass.dispatch_workgroups(3, 4, 1);  // a 12 x 8 grid over 40 elements: rows 0 to 3 and 4 of row 3
  }
  f.submit({encoder.finish()});
  // Waits for the submitted work, as the buffer's contents are read directly below.
  f.shared->poll({true, std::nullopt, std::nullopt});
  const std::uint8_t* bytes = f.metal_buffer(out).store->slots.current->buffer->contents();
  auto at = [&](std::uint32_t index) {
    std::array<std::uint32_t, 4> v;
    // Indices count from the start of the bound range, hence the 16 bytes skipped first.
    std::memcpy(v.data(), bytes + 16 + index * 16, 16);
    return v;
  };
  EXPECT_EQ(at(0), (std::array<std::uint32_t, 4>{0, 0, 0, 1}));
  // With rows of 12, index 13 is 1 * 12 + 1, so x = 1 and y = 1; index 39 is 3 * 12 + 3. The 56
  // invocations past the 40 elements must leave no mark.
  EXPECT_EQ(at(13), (std::array<std::uint32_t, 4>{1, 1, 0, 1}));
  EXPECT_EQ(at(39), (std::array<std::uint32_t, 4>{3, 3, 0, 1}));
  std::array<std::uint32_t, 4> before;
  std::memcpy(before.data(), bytes, 16);
  EXPECT_EQ(before, (std::array<std::uint32_t, 4>{}));  // the bound range starts at 16
  std::memcpy(before.data(), bytes + 16 + 40 * 16, 16);
  EXPECT_EQ(before, (std::array<std::uint32_t, 4>{}));  // and ends after 40 elements
}

}  // namespace

namespace {

// Clears, a compute pass with immediate data and a copy out, recorded through the GPU interface;
// the bytes read back.
std::vector<std::uint8_t> run_through_the_interface(const gpu::Device& device) {
  // As a device requested with immediate data is.
  device.shared()->features |= gpu::Feature::IMMEDIATES;
  // Only a device with a custom back end takes these limits; the stock device keeps its own.
  if (device.custom()) device.shared()->custom_limits = vorn::gpu::metal::adapter_limits();
  auto ids_layout = device.create_bind_group_layout("ids", {{0, gpu::ShaderStage::COMPUTE, gpu::BindingType::StorageBuffer}});
  gpu::ComputePipelineDescriptor d;
  d.label = "ids";
  // Reserves 16 bytes of immediate data; the pass later writes 8 bytes at offset 8, which ends
  // exactly at that limit.
  d.layout = device.create_pipeline_layout("ids", {ids_layout}, 16);
  d.module = device.create_shader_module("ids", std::string(gpu::cpu::invocation_ids::WGSL));
  d.entry = "main";
  auto pipeline = device.create_compute_pipeline(d);
  auto ids = device.create_buffer({"ids", 64 * 16, gpu::BufferUsage::STORAGE | gpu::BufferUsage::COPY_DST | gpu::BufferUsage::COPY_SRC, false});
  auto out = device.create_buffer({"out", 64 * 16, gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
  // 0xFF differs from both the ids and cleared zeros, so each element shows which step touched it
  // last.
  const std::vector<std::uint8_t> ones(64 * 16, 0xFF);
  device.queue().write_buffer(ids, 0, ones);
  auto group = device.create_bind_group("ids", ids_layout, {{0, gpu::BufferBinding{ids, 16, std::uint64_t(40 * 16)}}});
  const std::uint8_t eight[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  auto encoder = device.create_command_encoder("compute");
  // The clear is recorded ahead of the dispatch, so elements 32 to 40 are overwritten with ids and
  // only 41 to 47 stay zero.
  encoder.clear_buffer(ids, 32 * 16, 16 * 16);  // elements 32 to 47; the rest stay 0xFF or take ids
  {
    auto pass = encoder.begin_compute_pass();
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    pass.set_immediates(8, eight);
    pass.dispatch_workgroups(3, 4, 1);  // a 12 x 8 grid over the 40 bound elements from element 1
  }
  // The storage buffer is not created for mapping, so its bytes travel through `out`.
  encoder.copy_buffer_to_buffer(ids, 0, out, 0, 64 * 16);
  bool mapped = false;
  // The callback writes to a local by reference, so it has to run before this function returns;
  // the polls below bring that about.
  encoder.map_buffer_on_submit(out, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  device.queue().submit(encoder.finish());
  device.poll(gpu::PollType{true, std::nullopt, std::nullopt, false});
  device.poll();
  EXPECT_TRUE(mapped);
  // The mapped range is read only once mapping has succeeded; the empty result then stops the
  // caller at its size check.
  if (!mapped) return {};
  const auto range = out.mapped_range();
  // Copies the bytes out, since the buffer is released on return.
  return {range.begin(), range.end()};
}

TEST(MetalInterface, ClearsAndComputePassesLeaveTheStockBackEndsBytes) {
  MetalFixture f;
  gpu::Instance stock;
  const auto own = run_through_the_interface(f.device);
  const auto theirs = run_through_the_interface(stock.request_adapter()->request_device());
  // Two failed runs would both be empty and compare equal, so the size is settled first.
  ASSERT_EQ(own.size(), 64u * 16);
  EXPECT_EQ(own, theirs);
  auto at = [&](std::uint32_t index) {
    std::array<std::uint32_t, 4> v;
    std::memcpy(v.data(), own.data() + index * 16, 16);
    return v;
  };
  EXPECT_EQ(at(0), (std::array<std::uint32_t, 4>{~0u, ~0u, ~0u, ~0u}));  // before the binding
  // Element 0 lies before the binding, so index 13 of the shader is element 14 of the buffer.
  EXPECT_EQ(at(1 + 13), (std::array<std::uint32_t, 4>{1, 1, 0, 1}));
  EXPECT_EQ(at(41), (std::array<std::uint32_t, 4>{}));  // cleared, past the binding
  EXPECT_EQ(at(48), (std::array<std::uint32_t, 4>{~0u, ~0u, ~0u, ~0u}));
}

TEST(MetalInterfaceDeathTest, IndirectDispatchesAreRefused) {
  // This style runs the statement in a freshly started process instead of a bare fork, which would
  // carry over the calling thread alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MetalFixture f;
  auto ids_layout = f.device.create_bind_group_layout("ids", {{0, gpu::ShaderStage::COMPUTE, gpu::BindingType::StorageBuffer}});
  gpu::ComputePipelineDescriptor d;
  d.layout = f.device.create_pipeline_layout("ids", {ids_layout});
  d.module = f.device.create_shader_module("ids", std::string(gpu::cpu::invocation_ids::WGSL));
  d.entry = "main";
  auto pipeline = f.device.create_compute_pipeline(d);
  auto ids = f.device.create_buffer({"ids", 256, gpu::BufferUsage::STORAGE, false});
  auto counts = f.device.create_buffer({"counts", 12, gpu::BufferUsage::INDIRECT, false});
  auto encoder = f.device.create_command_encoder();
  {
    auto pass = encoder.begin_compute_pass();
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, f.device.create_bind_group("ids", ids_layout, {{0, gpu::BufferBinding{ids, 0, std::nullopt}}}));
    // Recording the indirect dispatch and finishing the encoder both go through; the stop comes at
    // submit, the one statement inside the death check.
    pass.dispatch_workgroups_indirect(counts, 0);
  }
  auto commands = encoder.finish();
  EXPECT_DEATH(f.queue.submit(std::move(commands)), "Vorn's Metal backend has no indirect dispatches");
}

}  // namespace
