#include <gtest/gtest.h>

#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace vm = vorn::gpu::metal;
using vorn::gpu::testing::MetalFixture;

struct MetalSubmit : ::testing::Test {
  MetalFixture f;
  void SetUp() override { f.executor.pause(); }
  void TearDown() override { f.executor.resume(); }
  std::uint64_t signalled() { return f.shared->event->signaled_value(); }
};

TEST_F(MetalSubmit, AnEmptySubmitCommitsTheHeldBufferAndTheUploads) {
  auto frame = f.recorded({}, true);
  EXPECT_EQ(f.submit({frame}), 1u);
  ASSERT_TRUE(f.shared->state.held);
  EXPECT_EQ(f.executor.queued(), 0u);  // held, not committed
  auto buffer = f.device.create_buffer({"b", 4, gpu::BufferUsage::COPY_DST, false});
  auto busy = f.metal_buffer(buffer).store->slots.current;
  f.shared->recording += 1;  // busy while an encoder is open: the write is staged
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  f.queue.write_buffer(buffer, 0, bytes);
  f.shared->recording -= 1;
  EXPECT_EQ(f.submit({}), 2u);
  EXPECT_FALSE(f.shared->state.held);
  EXPECT_EQ(f.executor.queued(), 2u);
  EXPECT_EQ(f.executor.step(2), 2u);
  EXPECT_EQ(buffer.mapped_range()[3], 4);
  EXPECT_EQ(f.queue.submit(std::vector<gpu::CommandBuffer>{}), 2u);
}

TEST_F(MetalSubmit, ACommandBufferSubmittedTwiceRunsOnce) {
  auto once = f.recorded();
  EXPECT_EQ(f.submit({once}), 1u);
  EXPECT_EQ(f.submit({once, once}), 1u);
  EXPECT_EQ(f.shared->recording.load(), 0u);
  EXPECT_EQ(f.executor.queued(), 1u);
}

TEST_F(MetalSubmit, KeepListsLiveUntilTheirStampIsSignalled) {
  auto kept = std::make_shared<int>(5);
  std::weak_ptr<int> watch = kept;
  f.submit({f.recorded({kept})});
  kept.reset();
  f.shared->retire();
  EXPECT_FALSE(watch.expired());
  f.executor.step();
  f.shared->retire();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(f.shared->state.spares.size(), 1u);  // the list comes back for reuse
  EXPECT_EQ(f.shared->keep_list().capacity() >= 1, true);
}

TEST_F(MetalSubmit, PresentUsesTheHeldFrameOrAStampOfItsOwn) {
  f.submit({f.recorded({}, true)});
  f.shared->present();
  EXPECT_EQ(f.shared->state.frames, std::deque<std::uint64_t>{1});
  EXPECT_EQ(f.shared->state.last, 1u);
  f.shared->present();  // nothing held: a presentation-only command buffer
  EXPECT_EQ(f.shared->state.frames, (std::deque<std::uint64_t>{1, 2}));
  EXPECT_EQ(f.executor.queued(), 2u);
}

TEST_F(MetalSubmit, PacingWaitsAtMostASecondForTheOlderOfTwoFrames) {
  f.executor.set_fake_clock(true);
  f.executor.hang();
  f.shared->present();
  f.shared->pace();  // one frame in flight: no wait
  EXPECT_EQ(f.executor.fake_elapsed().count(), 0);
  f.shared->present();
  f.shared->present();
  f.shared->pace();
  EXPECT_EQ(f.executor.fake_elapsed().count(), 1000);
  EXPECT_EQ(f.shared->state.frames, (std::deque<std::uint64_t>{2, 3}));
  f.shared->pace();
  EXPECT_EQ(f.executor.fake_elapsed().count(), 2000);
  EXPECT_EQ(f.shared->state.frames, std::deque<std::uint64_t>{3});
}

TEST_F(MetalSubmit, PollWaitsForAnIndexAndFailsPastTheLastOrOnATimeOut) {
  f.executor.set_fake_clock(true);
  EXPECT_EQ(f.device.poll(gpu::PollType{}), gpu::PollStatus::QueueEmpty);
  f.submit({f.recorded()});
  f.submit({f.recorded()});
  EXPECT_EQ(f.device.poll(gpu::PollType{}), gpu::PollStatus::Poll);
  auto wrong = f.device.poll(gpu::PollType{true, 3, std::nullopt});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, gpu::PollError::Kind::WrongSubmissionIndex);
  EXPECT_EQ(wrong.error().requested, 3u);
  EXPECT_EQ(wrong.error().last, 2u);
  auto late = f.device.poll(gpu::PollType{true, std::nullopt, std::chrono::nanoseconds(0)});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, gpu::PollError::Kind::Timeout);
  f.executor.step();
  EXPECT_EQ(f.device.poll(gpu::PollType{true, 1, std::chrono::seconds(1)}), gpu::PollStatus::WaitSucceeded);
  f.executor.resume();
  EXPECT_EQ(f.device.poll(gpu::PollType{true, std::nullopt, std::nullopt}), gpu::PollStatus::QueueEmpty);
}

TEST_F(MetalSubmit, WorkDoneBeforeAnySubmissionRunsAtTheNextRetire) {
  int done = 0;
  f.queue.on_submitted_work_done([&] { ++done; });
  EXPECT_EQ(done, 0);
  f.submit({});
  EXPECT_EQ(done, 1);
  f.submit({f.recorded()});
  f.queue.on_submitted_work_done([&] { ++done; });
  EXPECT_EQ(f.device.poll(gpu::PollType{}), gpu::PollStatus::Poll);
  EXPECT_EQ(done, 1);
  f.executor.step();
  EXPECT_EQ(f.device.poll(gpu::PollType{}), gpu::PollStatus::QueueEmpty);
  EXPECT_EQ(done, 2);
}

// Teardown used to free the kept resources after 10 s though the GPU might still read them; it
// now keeps them and says so.
TEST(MetalTeardown, AGpuThatNeverFinishesLeavesItsResourcesAlive) {
  auto kept = std::make_shared<int>(1);
  std::weak_ptr<int> watch = kept;
  const auto leaked = vm::device::Shared::LEAKED_KEEP_LISTS.load();
  auto soft = std::make_shared<metal::Device>("hung", true);
  soft->executor().set_fake_clock(true);
  soft->executor().hang();
  {
    MetalFixture f;
    f.soft = soft;
    f.shared = vm::device::make_shared_record(soft);
    f.submit({f.recorded({kept})});
    kept.reset();
    ::testing::internal::CaptureStderr();
    f.shared.reset();
    f.device = gpu::Device();
    f.queue = gpu::Queue();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vorn: the GPU did not finish within 10 s; its resources stay allocated (unfinished command buffers: 1)\n");
  }
  EXPECT_EQ(soft->executor().fake_elapsed().count(), 10000);
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(vm::device::Shared::LEAKED_KEEP_LISTS.load(), leaked + 1);
  soft->executor().resume();
}

// A frame in flight keeps its resources, and they hold the device's shared record: once every
// handle of the device was gone the record used to stay alive with the frame unretired, so a
// process could end while the GPU still ran that frame. The device's last handle now waits for
// the work and lets the record go.
TEST(MetalTeardown, TheDevicesLastHandleWaitsForItsWorkAndFreesTheRecord) {
  std::weak_ptr<vm::device::Shared> watch;
  {
    MetalFixture f;
    watch = f.shared;
    f.submit({f.recorded({std::make_shared<vm::resource::MetalBuffer>(f.shared, 16)})});
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
