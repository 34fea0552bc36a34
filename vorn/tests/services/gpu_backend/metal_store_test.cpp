#include <gtest/gtest.h>

#include <numeric>

#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace vm = vorn::gpu::metal;
using vorn::gpu::testing::MetalFixture;

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(std::uint8_t(v));
  return out;
}

std::vector<std::uint8_t> contents(const vm::resource::BufferRaw& raw) {
  return {raw.contents, raw.contents + raw.size};
}

struct MetalStore : ::testing::Test {
  MetalFixture f;
  gpu::Buffer buffer = f.device.create_buffer({"b", 16, gpu::BufferUsage::COPY_DST, false});
  vm::store::Store& store = *f.metal_buffer(buffer).store;
  std::shared_ptr<vm::resource::BufferRaw> current() { return store.slots.current; }
  void write(std::uint64_t offset, std::initializer_list<int> values) {
    auto b = bytes_of(values);
    f.queue.write_buffer(buffer, offset, b);
  }
};

TEST_F(MetalStore, AnIdleBufferIsWrittenInPlace) {
  auto before = current().get();
  write(4, {1, 2, 3, 4});
  EXPECT_EQ(current().get(), before);
  EXPECT_EQ(store.slots.swaps, 0u);
  EXPECT_EQ(store.slots.writes, 1u);
  EXPECT_EQ(buffer.mapped_range()[5], 2);
}

TEST_F(MetalStore, ABusyBufferSwapsAndKeepsAtMostTwoSpares) {
  const auto live = f.shared->buffers->load();
  write(0, {9, 9, 9, 9});
  std::vector<std::shared_ptr<vm::resource::BufferRaw>> busy;
  for (int i = 0; i < 3; ++i) {
    busy.push_back(current());  // unfinished work holds it
    write(4, {i, i, i, i});
  }
  EXPECT_EQ(store.slots.swaps, 3u);
  EXPECT_EQ(store.slots.spares.size(), 2u);
  // Three new Metal buffers; the first dropped from the spares lives on while work holds it.
  EXPECT_EQ(f.shared->buffers->load(), live + 3);
  EXPECT_EQ(contents(*current()), bytes_of({9, 9, 9, 9, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  busy.clear();
  EXPECT_EQ(f.shared->buffers->load(), live + 2);
}

TEST_F(MetalStore, AFreedSpareCopiesOnlyTheRangesWrittenSinceItWasCurrent) {
  write(0, {1, 1, 1, 1});  // in place: write 1
  auto hold = current();
  auto* first = hold.get();
  write(8, {2, 2, 2, 2});  // busy: swapped, and the first buffer is a spare as of write 1
  hold->contents[4] = 77;  // outside every logged write: a partial copy leaves it
  hold.reset();
  auto busy = current();
  write(12, {3, 3, 3, 3});  // the spare is free again: it takes write 2's range and the new bytes
  EXPECT_EQ(current().get(), first);
  EXPECT_EQ(contents(*current()), bytes_of({1, 1, 1, 1, 77, 0, 0, 0, 2, 2, 2, 2, 3, 3, 3, 3}));
  EXPECT_EQ(store.slots.swaps, 2u);
}

TEST_F(MetalStore, ASpareNineWritesBehindIsCopiedWhole) {
  write(0, {1, 1, 1, 1});
  auto hold = current();
  auto* first = hold.get();
  write(4, {5, 5, 5, 5});  // swap: the first buffer is a spare as of write 1
  hold->contents[12] = 77;  // stale: the whole buffer is copied over it
  hold.reset();
  for (int i = 0; i < 9; ++i) write(8, {i, i, i, i});  // in place, pushing write 2 out of the log
  auto busy = current();
  write(0, {6, 6, 6, 6});
  EXPECT_EQ(current().get(), first);
  EXPECT_EQ(contents(*current()), bytes_of({6, 6, 6, 6, 5, 5, 5, 5, 8, 8, 8, 8, 0, 0, 0, 0}));
}
TEST_F(MetalStore, WritesWhileAnEncoderRecordsAreStagedAndPinTheBuffer) {
  auto busy = current();
  f.shared->recording += 1;
  write(0, {4, 4, 4, 4});
  EXPECT_TRUE(store.pinned);
  EXPECT_EQ(store.slots.swaps, 0u);
  EXPECT_EQ(buffer.mapped_range()[0], 0);  // lands with the upload command buffer
  f.shared->recording -= 1;
  busy.reset();
  write(4, {5, 5, 5, 5});  // pinned: staged even with no encoder open
  EXPECT_EQ(buffer.mapped_range()[4], 0);
  const auto b = bytes_of({1, 1, 1, 1});
  EXPECT_FALSE(vm::write_in_place(buffer, 8, b));
  EXPECT_EQ(f.submit({}), 1u);
  f.executor.drain();
  EXPECT_EQ(buffer.mapped_range()[0], 4);
  EXPECT_EQ(buffer.mapped_range()[4], 5);
  EXPECT_EQ(buffer.mapped_range()[8], 0);
}

// A direct write used to swap while an encoder held recorded commands, which then read the old
// buffer's stale bytes; it now answers false so the uploader stages.
TEST_F(MetalStore, WriteAheadRefusesToSwapWhileAnEncoderRecords) {
  auto busy = current();
  f.shared->recording += 1;
  const auto b = bytes_of({1, 2, 3, 4});
  EXPECT_FALSE(vm::write_in_place(buffer, 0, b));
  EXPECT_EQ(store.slots.swaps, 0u);
  f.shared->recording -= 1;
  EXPECT_TRUE(vm::write_in_place(buffer, 0, b));
  EXPECT_EQ(store.slots.swaps, 1u);
  EXPECT_FALSE(store.pinned);
  gpu::Instance stock;
  auto other = stock.request_adapter()->request_device().create_buffer({"o", 4, gpu::BufferUsage::COPY_DST, false});
  EXPECT_FALSE(vm::write_in_place(other, 0, b));
}

TEST_F(MetalStore, ZeroLengthWritesDoNothing) {
  f.queue.write_buffer(buffer, 0, {});
  EXPECT_EQ(store.slots.writes, 0u);
  gpu::Instance stock;
  auto other = stock.request_adapter()->request_device().create_buffer({"o", 4, gpu::BufferUsage::COPY_DST, false});
  f.queue.write_buffer(other, 0, {});  // another back end's buffer, but nothing to write
}

TEST_F(MetalStore, MapCallbacksRunOnceEarlierWorkCompleted) {
  f.executor.pause();
  f.submit({f.recorded()});
  bool mapped = false;
  buffer.map_async(gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  f.shared->retire();
  EXPECT_FALSE(mapped);
  f.executor.step();
  f.shared->retire();
  EXPECT_TRUE(mapped);
  f.executor.resume();
}

TEST(MetalStoreDeathTest, WritesAndRangesPastTheEndStop) {
  MetalFixture f;
  auto empty = f.device.create_buffer({"e", 0, gpu::BufferUsage::COPY_DST, false});
  EXPECT_EQ(f.metal_buffer(empty).store->slots.current->buffer->length(), 4u);
  const std::uint8_t one[1] = {1};
  EXPECT_DEATH(f.queue.write_buffer(empty, 0, one), "a write past the end of a buffer");
  auto b = f.device.create_buffer({"b", 16, gpu::BufferUsage::COPY_DST, false});
  EXPECT_DEATH(f.queue.write_buffer(b, ~std::uint64_t(0), one), "a write past the end of a buffer");
  EXPECT_DEATH(f.metal_buffer(b).mapped_range(8, 4), "a mapped range past the end of a buffer");
  EXPECT_DEATH(f.metal_buffer(b).mapped_range(0, 17), "a mapped range past the end of a buffer");
  gpu::Instance stock;
  auto other = stock.request_adapter()->request_device().create_buffer({"o", 4, gpu::BufferUsage::COPY_DST, false});
  EXPECT_DEATH(f.queue.write_buffer(other, 0, one), "a Metal buffer");
}

}  // namespace
