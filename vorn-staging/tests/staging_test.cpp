/*
 * Drives the upload belt end to end and reads the results straight from the destination's state
 * bytes. A test writes through the belt, inspects the pending copies before a flush takes them,
 * then submits the encoder and checks bytes, chunk sizes or the lost count. Each case builds its
 * own belt, so chunks never carry over between cases. The direct-write hook is the exception: it
 * belongs to the whole process and stays installed once set.
 */
#include "vorn-staging/src/lib/staging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <set>

namespace {

using vorn_staging::BufferDst;
using vorn_staging::Staging;
using vorn_staging::TextureDst;

// Members initialise in declaration order, and each needs the ones above it, so they cannot be
// reordered.
struct Belt {
  gpu::Instance instance;
  gpu::Device device = instance.request_adapter()->request_device();
  gpu::Queue queue = device.queue();
  Staging staging{device, queue};

  // The default label keeps a buffer on the belt even after the direct hook is installed, as that
  // hook accepts only "direct".
  gpu::Buffer buffer(std::uint64_t size, std::string label = "dst") {
    return device.create_buffer({label, size, gpu::BufferUsage::COPY_DST | gpu::BufferUsage::VERTEX, false});
  }
  // The flush must come before finish(), which closes the encoder; the poll then lets chunks from
  // completed work come back.
  void run() {
    auto encoder = device.create_command_encoder();
    staging.flush(encoder);
    queue.submit(encoder.finish());
    device.poll();
  }
};

// Values count up from first and wrap at 256, so with first = 1 element 11 is 12 and element 255
// is 0.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 1) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(Staging, BufferWritesAlignInTheirChunk) {
  Belt b;
  auto dst = b.buffer(64);
  b.staging.write_buffer(dst, 0, bytes(12));
  b.staging.write_buffer(dst, 16, bytes(12));
  auto pending = b.staging.pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].src_offset, 0u);
  // The first write ends at 12, and the next offset is rounded up to a multiple of 8, giving 16.
  EXPECT_EQ(pending[1].src_offset, 16u);
  EXPECT_EQ(b.staging.active_sizes(), std::vector<std::uint64_t>{131072});
  b.run();
  EXPECT_EQ(dst.state().bytes[0], 1);
  EXPECT_EQ(dst.state().bytes[27], 12);
}

TEST(Staging, RaggedWriteIsCopiedInWholeUnits) {
  // A 6-byte write reserves 8 bytes and must also copy 8, or the interface rejects the copy
  // and the upload is lost.
  Belt b;
  auto dst = b.buffer(16);
  std::string errors;
  b.device.on_uncaptured_error([&](const gpu::Error& e) { errors += e.message; });
  b.staging.write_buffer(dst, 4, bytes(6, 10));
  ASSERT_EQ(b.staging.pending().size(), 1u);
  EXPECT_EQ(b.staging.pending()[0].bytes, 8u);
  b.run();
  EXPECT_EQ(errors, "");
  EXPECT_EQ(dst.state().bytes[4], 10);
  EXPECT_EQ(dst.state().bytes[9], 15);
  // The copy covers bytes 4 to 11 but the data ends at 9, so the padding must arrive as zero.
  EXPECT_EQ(dst.state().bytes[10], 0);
  EXPECT_EQ(b.staging.lost(), 0u);
}

TEST(Staging, ChunkSizes) {
  // A large write rounds its chunk up, a tiny one gets the 128 KiB minimum, and an exact fit is
  // not enlarged.
  for (auto [size, chunk] : {std::pair{200000u, 262144u}, {10u, 131072u}, {131072u, 131072u}}) {
    Belt b;
    b.staging.write_buffer(b.buffer(262144), 0, bytes(size));
    EXPECT_EQ(b.staging.active_sizes(), std::vector<std::uint64_t>{chunk}) << size;
  }
}

TEST(Staging, TextureRowsUsePaddedPitch) {
  Belt b;
  auto tex = b.device.create_texture({"t", 75, 200, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm, gpu::TextureUsage::COPY_DST});
  auto data = bytes(300 * 100 + 17);  // a partial trailing row is ignored
  b.staging.write_texture_rows(tex, 5, data);
  auto pending = b.staging.pending();
  ASSERT_EQ(pending.size(), 1u);
  const auto& dst = std::get<TextureDst>(pending[0].dst);
  // 75 texels of 4 bytes make a 300-byte row, padded to 512, the next multiple of 256; 100 rows
  // then take 51200 bytes.
  EXPECT_EQ(dst.bytes_per_row, 512u);
  EXPECT_EQ(dst.rows, 100u);
  EXPECT_EQ(pending[0].bytes, 51200u);
  b.run();
  const auto& texels = tex.state().bytes;
  EXPECT_EQ(texels[5 * 300], data[0]);
  // The last byte of the last row shows that the padding was not copied into the texels.
  EXPECT_EQ(texels[(5 + 99) * 300 + 299], data[99 * 300 + 299]);
  EXPECT_EQ(texels[0], 0);

  // One byte short of a 300-byte row leaves no whole row, so nothing is queued.
  b.staging.write_texture_rows(tex, 0, bytes(299));
  EXPECT_TRUE(b.staging.pending().empty());
}

TEST(Staging, LargePendingSubmitsFirst) {
  Belt b;
  auto dst = b.buffer(16 << 20);
  b.staging.write_buffer(dst, 0, std::vector<std::uint8_t>(15 << 20, 7));
  // 15 MiB pending plus 2 MiB would pass the 16 MiB threshold, so this write first submits the
  // earlier one.
  b.staging.write_buffer(dst, 0, std::vector<std::uint8_t>(2 << 20, 9));
  auto pending = b.staging.pending();
  ASSERT_EQ(pending.size(), 1u);  // the first write went out in its own submission
  EXPECT_EQ(dst.state().bytes[(15 << 20) - 1], 7);
  EXPECT_EQ(pending[0].bytes, 2u << 20);
}

TEST(Staging, ChunksReturnAndAreReusedWithinBounds) {
  Belt b;
  auto dst = b.buffer(4 << 20);
  b.staging.write_buffer(dst, 0, bytes(10));
  b.staging.write_buffer(dst, 0, std::vector<std::uint8_t>(2 << 20));  // a 2 MiB chunk of its own
  b.run();
  // The 2 MiB chunk is above the 1 MiB limit for keeping, so only the small one stays.
  EXPECT_EQ(b.staging.free_sizes(), std::vector<std::uint64_t>{131072});
  // Nine returned chunks: the ninth is released.
  for (int i = 0; i < 9; ++i) b.staging.write_buffer(dst, 0, std::vector<std::uint8_t>(131072));
  b.run();
  // Nine chunks of 128 KiB total 1152 KiB, well under the 4 MiB byte limit, so the count limit of
  // 8 decides here.
  EXPECT_EQ(b.staging.free_sizes().size(), 8u);
  EXPECT_EQ(b.staging.lost(), 0u);
}

TEST(Staging, FramesThatNeverPollReuseTheirChunk) {
  // A window's frame loop writes, flushes into the frame and submits, and never polls the
  // device: the chunks must still come back, or each frame holds on to one more.
  Belt b;
  auto dst = b.buffer(4096);
  std::set<const gpu::BufferState*> chunks;
  for (int frame = 0; frame < 3000; ++frame) {
    b.staging.write_buffer(dst, 0, std::vector<std::uint8_t>(1024, std::uint8_t(frame)));
    // Must be read before the flush, which empties the pending list; the state's address
    // identifies the chunk.
    chunks.insert(&b.staging.pending().at(0).src.state());
    auto encoder = b.device.create_command_encoder();
    b.staging.flush(encoder);
    b.queue.submit(encoder.finish());
  }
  EXPECT_LE(chunks.size(), 2u);
  EXPECT_LE(b.device.poll(), 1u);  // only the last frame's chunk is still on its way back
  EXPECT_EQ(b.staging.lost(), 0u);
  // 2999 wraps to 183 in a byte, the fill of the last frame.
  EXPECT_EQ(dst.state().bytes[1023], std::uint8_t(2999));
}

TEST(Staging, FlushWithNothingWrittenDoesNothing) {
  Belt b;
  b.staging.write_buffer(b.buffer(16), 0, bytes(4));
  auto encoder = b.device.create_command_encoder();
  b.staging.flush(encoder);
  b.staging.flush(encoder);
  auto list = encoder.finish();
  EXPECT_EQ(list.list()->commands.size(), 1u);
  // The second flush adds neither another copy nor a second map request for the chunk.
  EXPECT_EQ(list.list()->maps.size(), 1u);
  b.queue.submit(std::move(list));
}

TEST(Staging, DroppedEncoderLosesItsChunks) {
  Belt b;
  auto dst = b.buffer(1 << 20);
  b.staging.write_buffer(dst, 0, bytes(10));
  // Too big for what is left of the first 128 KiB chunk, so a second chunk becomes active.
  b.staging.write_buffer(dst, 0, std::vector<std::uint8_t>(300000));
  {
    auto encoder = b.device.create_command_encoder();
    b.staging.flush(encoder);
  }
  // The encoder died unsubmitted, so neither chunk can be mapped again and both are counted.
  EXPECT_EQ(b.staging.lost(), 2u);
}

TEST(Staging, DirectPathSkipsTheBelt) {
  vorn_staging::set_direct([](const gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> data) {
    // Answering false sends the write through the belt as usual.
    if (buffer.label() != "direct") return false;
    std::memcpy(buffer.state().bytes.data() + offset, data.data(), data.size());
    return true;
  });
  Belt b;
  auto dst = b.buffer(16, "direct");
  b.staging.write_buffer(dst, 0, bytes(8));
  EXPECT_TRUE(b.staging.pending().empty());
  EXPECT_EQ(dst.state().bytes[7], 8);
  auto encoder = b.device.create_command_encoder();
  b.staging.flush(encoder);
  EXPECT_TRUE(encoder.finish().list()->commands.empty());
}

TEST(StagingDeath, BrokenInvariants) {
  // The threadsafe style runs the test binary again for the child instead of only forking, which
  // matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Belt b;
  auto depth = b.device.create_texture({"d", 4, 4, 1, 1, 1, gpu::TextureFormat::Depth24PlusStencil8, gpu::TextureUsage::COPY_DST});
  EXPECT_DEATH(b.staging.write_texture_rows(depth, 0, bytes(64)), "a color format");
  // Offset 2 alone breaks the rule: the length is 4 and the range fits in the buffer.
  EXPECT_DEATH(b.staging.write_buffer(b.buffer(8), 2, bytes(4)), "a buffer write of whole 4-byte units");
}

}  // namespace
