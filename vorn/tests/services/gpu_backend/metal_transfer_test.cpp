/*
 * Checks buffer and texture copies, clears and timestamp queries recorded by the Metal encoder,
 * down to the bytes they leave. An encoder counts as recording from its first command until it is
 * finished or dropped, and a buffer the GPU writes becomes pinned, so later queue writes to it are
 * staged. Results can be read only after the finished encoder was submitted and the executor
 * drained. The last test takes the same timestamp path through the public GPU interface, with
 * polls in place of drains.
 */
#include "vorn/src/services/own_gpu/encode.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vorn/src/services/own_gpu/pass.h"
#include "vorn/src/services/own_gpu/query.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace vm = vorn::gpu::metal;
namespace res = vorn::gpu::metal::resource;
using vorn::gpu::testing::MetalFixture;

struct MetalTransfer : ::testing::Test {
  MetalFixture f;
  // The fill goes straight into the mapped bytes and not through the queue, so it leaves no staged
  // upload behind.
  gpu::Buffer buffer(std::uint64_t size, std::uint8_t fill) {
    auto b = f.device.create_buffer({"b", size, gpu::BufferUsage::COPY_DST | gpu::BufferUsage::COPY_SRC, false});
    auto bytes = b.mapped_range();
    std::fill(bytes.begin(), bytes.end(), fill);
    return b;
  }
  // The order matters: the submit queues the work, the drain runs it, and only then can retire let
  // go of what the command buffer kept alive.
  void run(vm::encode::MetalEncoder& encoder) {
    f.submit({encoder.finish()});
    f.executor.drain();
    f.shared->retire();
  }
};

TEST_F(MetalTransfer, ClearBufferWithoutASizeClearsToTheEndAndPinsTheBuffer) {
  auto b = buffer(1024, 7);
  vm::encode::MetalEncoder encoder(f.shared);
  encoder.clear_buffer(b, 256, std::nullopt);
  EXPECT_EQ(f.shared->recording.load(), 1u);
  // The buffer is pinned as soon as the clear is recorded, before any submit, because the GPU will
  // write to it from then on.
  EXPECT_TRUE(f.metal_buffer(b).store->pinned);
  run(encoder);
  EXPECT_EQ(f.shared->recording.load(), 0u);
  // Bytes 255 and 256 sit on either side of the clear's start, so an offset wrong by one shows up.
  EXPECT_EQ(b.mapped_range()[255], 7);
  EXPECT_EQ(b.mapped_range()[256], 0);
  EXPECT_EQ(b.mapped_range()[1023], 0);
  const std::uint8_t later[4] = {1, 2, 3, 4};
  f.queue.write_buffer(b, 0, later);  // staged behind the clear, now and from now on
  EXPECT_TRUE(f.shared->state.uploads);
  // Still the old fill: the write waits in the uploads and has not touched the mapped bytes.
  EXPECT_EQ(b.mapped_range()[0], 7);
}

TEST_F(MetalTransfer, CopyBufferToBufferWithoutASizeCopiesToTheSourcesEnd) {
  auto src = buffer(64, 3), dst = buffer(128, 0);
  vm::encode::MetalEncoder encoder(f.shared);
  // 64 - 16 = 48 bytes are left in the source, so destination bytes 8 to 55 change and their
  // neighbours 7 and 56 do not.
  encoder.copy_buffer_to_buffer(src, 16, dst, 8, std::nullopt);
  encoder.copy_buffer_to_buffer(src, 64, dst, 0, std::nullopt);  // nothing left: nothing recorded
  run(encoder);
  EXPECT_EQ(dst.mapped_range()[7], 0);
  EXPECT_EQ(dst.mapped_range()[8], 3);
  EXPECT_EQ(dst.mapped_range()[55], 3);
  EXPECT_EQ(dst.mapped_range()[56], 0);
}

TEST_F(MetalTransfer, AnEncoderDroppedUnfinishedStopsCountingAsRecording) {
  auto b = buffer(16, 1);
  {
    vm::encode::MetalEncoder encoder(f.shared);
    encoder.clear_buffer(b, 0, 4);
    EXPECT_EQ(f.shared->recording.load(), 1u);
  }
  // Dropping the encoder has to take its count back. Otherwise the device would look busy for good
  // and queue writes would go on being staged.
  EXPECT_EQ(f.shared->recording.load(), 0u);
  vm::encode::MetalEncoder idle(f.shared);
  EXPECT_FALSE(idle.finish());  // nothing recorded, nothing to submit
}

TEST_F(MetalTransfer, TextureCopiesGoALayerAtATime) {
  res::TextureDesc layered;
  layered.width = layered.height = 2;
  layered.depth_or_layers = 3;
  auto t = res::create_texture(*f.shared, layered);
  auto src = buffer(48, 0);
  for (std::size_t i = 0; i < 48; ++i) src.mapped_range()[i] = std::uint8_t(i);
  auto dst = buffer(64, 0);
  vm::encode::MetalEncoder encoder(f.shared);
  // Rows are 8 bytes apart and an image is 2 rows, so layer n starts at source byte 16 * n and the
  // three layers use all 48 bytes.
  encoder.copy_buffer_to_texture(src, {0, 8, std::nullopt}, {t, 0, {0, 0, 0}}, {2, 2, 3});
  encoder.copy_texture_to_buffer({t, 0, {0, 0, 1}}, dst, {0, 8, 2}, {2, 2, 2});  // layers 1 and 2
  // Three copies into the texture and two out of it, all in the same open blit encoder.
  EXPECT_EQ(encoder.rec->rec.open_blit->copies(), 5u);
  auto other = res::create_texture(*f.shared, layered);
  // The texel (1, 0) of layer 2 came from source byte 32 + 4 = 36. At (0, 1) it lands one 8-byte
  // row into the other texture.
  encoder.copy_texture_to_texture({t, 0, {1, 0, 2}}, {other, 0, {0, 1, 0}}, {1, 1, 1});
  // The creation clears of both textures wait in the uploads and must run ahead of these copies.
  // Run afterwards, they would zero the texels checked below.
  run(encoder);
  EXPECT_EQ(dst.mapped_range()[0], 16);   // layer 1's first texel
  EXPECT_EQ(dst.mapped_range()[16], 32);  // one image further: layer 2's
  EXPECT_EQ(dst.mapped_range()[31], 47);
  EXPECT_EQ(other->raw->image(0, 0)[8], 36);  // layer 2's texel (1, 0) at (0, 1)
}

TEST_F(MetalTransfer, QuerySetsHoldTimestampsOnly) {
  // A set of zero queries still gets a sample buffer with room for one.
  auto none = vm::query::QuerySet::create(*f.shared, vm::query::QueryType::Timestamp, 0, "q");
  EXPECT_EQ(none.raw->samples->sample_count(), 1u);
  EXPECT_EQ(vm::query::QuerySet::create(*f.shared, vm::query::QueryType::Timestamp, 4, "q").raw->samples->sample_count(), 4u);
}

// Offsets past the end used to wrap `size - offset` into huge clears and copies.
TEST_F(MetalTransfer, RangesPastTheEndStop) {
  auto small = buffer(16, 0), big = buffer(64, 0);
  vm::encode::MetalEncoder encoder(f.shared);
  EXPECT_DEATH(encoder.clear_buffer(small, 20, std::nullopt), "a clear past the end of a buffer");
  // Here the offset is inside the buffer, but 8 + 12 = 20 passes its 16 bytes.
  EXPECT_DEATH(encoder.clear_buffer(small, 8, 12), "a clear past the end of a buffer");
  EXPECT_DEATH(encoder.copy_buffer_to_buffer(small, 20, big, 0, std::nullopt), "a copy past the end of a buffer");
  // The source sets the length, 64 bytes, while the destination has only 8 left after its offset.
  EXPECT_DEATH(encoder.copy_buffer_to_buffer(big, 0, small, 8, std::nullopt), "a copy past the end of a buffer");
  // Offset and size add up to 3 once the 64-bit sum wraps, so a check on the bare sum would let
  // this copy through.
  EXPECT_DEATH(encoder.copy_buffer_to_buffer(big, 8, small, 0, ~std::uint64_t(0) - 4), "a copy past the end of a buffer");
  res::TextureDesc desc;
  desc.width = desc.height = 4;
  auto t = res::create_texture(*f.shared, desc);
  // The fourth row would end at 3 * 256 + 16 = 784 bytes, and the buffer has 16.
  EXPECT_DEATH(encoder.copy_texture_to_buffer({t, 0, {}}, small, {0, 256, std::nullopt}, {4, 4, 1}),
               "a copy past the end of a buffer");
  EXPECT_DEATH(encoder.copy_buffer_to_texture(big, {0, 16, std::nullopt}, {t, 0, {1, 0, 0}}, {4, 4, 1}),
               "a copy past the end of a texture");
  EXPECT_DEATH(vm::query::QuerySet::create(*f.shared, vm::query::QueryType::Occlusion, 1, "q"),
               "Vorn's Metal backend has no occlusion queries");
  // Comes last because the refusal is set in this process, not in the child of a death check, and
  // would hold for later creations.
  f.soft->refuse(metal::Creation::CounterSets, true);
  EXPECT_DEATH(vm::query::QuerySet::create(*f.shared, vm::query::QueryType::Timestamp, 1, "q"), "Metal counter sets");
}

}  // namespace

namespace {

TEST(MetalQueries, PassesSampleTimestampsThatResolveIntoABuffer) {
  vorn::gpu::testing::MetalFixture f;
  auto set = vm::query::QuerySet::create(*f.shared, vm::query::QueryType::Timestamp, 2, "frame");
  auto out = f.device.create_buffer({"out", 16, gpu::BufferUsage::STORAGE | gpu::BufferUsage::COPY_SRC, false});
  vm::encode::MetalEncoder encoder(f.shared);
  res::TextureDesc desc;
  desc.usage = gpu::TextureUsage::RENDER_ATTACHMENT;
  auto target = res::create_texture(*f.shared, desc);
  {
    vm::pass::RenderPassDesc d;
    d.colors.push_back(vm::pass::ColorAttachment{res::create_view(*f.shared, *target, {})});
    // The pass writes its start into query 0 and its end into query 1.
    d.timestamps = vm::pass::Timestamps{set, 0, 1};
    vm::pass::MetalPass pass(encoder, d);
  }
  encoder.resolve_query_set(set, 0, 2, out, 0);
  f.submit({encoder.finish()});
  f.executor.drain();
  std::uint64_t stamps[2];
  std::memcpy(stamps, out.mapped_range().data(), 16);
  EXPECT_GT(stamps[0], 0u);
  EXPECT_GE(stamps[1], stamps[0]);
  // A resolve is a GPU write like a clear, so it pins its destination too.
  EXPECT_TRUE(f.metal_buffer(out).store->pinned);
  vm::encode::MetalEncoder other(f.shared);
  // Queries 1 and 2 are asked of a set that has only 0 and 1. In the next check two 8-byte stamps
  // from byte 8 would end at 24 in a buffer of 16.
  EXPECT_DEATH(other.resolve_query_set(set, 1, 2, out, 0), "a resolve past the end of a query set");
  EXPECT_DEATH(other.resolve_query_set(set, 0, 2, out, 8), "a resolve past the end of a buffer");
  EXPECT_DEATH(other.clear_texture(), "Vorn's Metal backend has no clear_texture");
  EXPECT_DEATH(other.write_timestamp(), "has no timestamps between passes");
}

// Through the GPU interface: a pass's timestamps land in the query set's values once it has run,
// and a resolve of a later submission writes the same ones into a buffer.
TEST(MetalQueries, InterfacePassTimestampsFillTheSetAndResolveLater) {
  vorn::gpu::testing::MetalFixture f;
  const auto set = f.device.create_query_set("frame", 4);
  auto target = f.device.create_texture({"target", 4, 4, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                         gpu::TextureUsage::RENDER_ATTACHMENT});
  auto out = f.device.create_buffer({"out", 32, gpu::BufferUsage::QUERY_RESOLVE | gpu::BufferUsage::MAP_READ, false});
  auto encoder = f.device.create_command_encoder("frame");
  // The pass uses the two middle queries of four, so the outer two show whether anything else gets
  // written.
  encoder.begin_render_pass({"frame", {target.create_view(), gpu::LoadOp::Clear, {0, 0, 0, 1}, true},
                             gpu::PassTimestamps{set, 1, 2}}).end();
  f.queue.submit(encoder.finish());
  ASSERT_TRUE(f.device.poll(gpu::PollType{true, std::nullopt, std::nullopt}));
  // A copy, so that the resolve further down is compared with the values as they stood before the
  // second submission.
  const std::vector<std::uint64_t> values = *set->values;
  EXPECT_EQ(values[0], 0u);
  EXPECT_GT(values[1], 0u);
  EXPECT_GE(values[2], values[1]);
  EXPECT_EQ(values[3], 0u);

  auto later = f.device.create_command_encoder("resolve");
  // Resolves the whole set, including the two queries no pass wrote, which must arrive as the
  // zeros the set reports for them.
  later.resolve_query_set(set, 0, 4, out, 0);
  f.queue.submit(later.finish());
  ASSERT_TRUE(f.device.poll(gpu::PollType{true, std::nullopt, std::nullopt}));
  std::uint64_t resolved[4];
  std::memcpy(resolved, f.metal_buffer(out).mapped_range(0, 32).data(), 32);
  EXPECT_EQ(std::vector<std::uint64_t>(resolved, resolved + 4), values);
}

}  // namespace
