// The cross-thread handle: updates from other threads reach the model in order on the draining
// thread; window requests collapse; the waker runs outside the locks.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/app/builder/app_handle.h"
#include "vorn/src/app/builder/once_slot.h"

namespace vorn::app {
namespace {

// Drives Shared, the record that handles write to and one draining thread empties. Handles queue
// closures or leave a window request, and call the waker that connect installed; drain then runs
// the closures against the model and reports what happened in a Drained. The helper drain gives
// each update a transaction of its own. The place-request and OnceSlot tests stand apart from that
// path.
struct HandleModel {
  std::vector<int> seen;
};

using Handle = AppHandle<HandleModel>;

Drained drain(Shared<HandleModel>& shared, HandleModel& model) {
  return shared.drain([&](Update<HandleModel>& update) {
    el::tx::Tx tx;
    return update(model, tx);
  });
}

TEST(AppHandle, UpdatesQueuedBeforeTheWindowStartsRunAfterConnect) {
  auto shared = std::make_shared<Shared<HandleModel>>();
  Handle handle(shared);
  handle.update([](HandleModel& m, el::tx::Tx&) { m.seen.push_back(1); });
  handle.update_if([](HandleModel& m, el::tx::Tx&) {
    m.seen.push_back(2);
    return false;
  });
  int wakes = 0;
  shared->connect([&] { ++wakes; });
  // Connecting wakes once for the whole backlog of two updates, and wakes once even when nothing
  // is queued, as the next test counts on.
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(shared->window_pending());
  HandleModel model;
  const Drained out = drain(*shared, model);
  EXPECT_EQ(model.seen, (std::vector<int>{1, 2}));
  // One update that counts as a change is enough: update reports true, while the update_if closure
  // returned false.
  EXPECT_TRUE(out.changed);
  EXPECT_TRUE(out.ran);
  EXPECT_FALSE(shared->window_pending());
}

TEST(AppHandle, AnUpdateQueuedByAnUpdateWaitsForTheNextDrain) {
  auto shared = std::make_shared<Shared<HandleModel>>();
  Handle handle(shared);
  int wakes = 0;
  shared->connect([&] { ++wakes; });
  handle.update_if([handle](HandleModel& m, el::tx::Tx&) mutable {
    m.seen.push_back(1);
    handle.update([](HandleModel& inner, el::tx::Tx&) { inner.seen.push_back(2); });  // no deadlock
    return false;
  });
  HandleModel model;
  // This drain runs the outer closure alone, whose false is the result; the inner update is left
  // for the second drain and makes that one true.
  EXPECT_FALSE(drain(*shared, model).changed);
  EXPECT_EQ(model.seen, (std::vector<int>{1}));
  EXPECT_EQ(wakes, 3);  // connect, and one per update
  EXPECT_TRUE(drain(*shared, model).changed);
  EXPECT_EQ(model.seen, (std::vector<int>{1, 2}));
}

TEST(PlaceRequest, FollowingThePointerResolvesAtOnceAndKeepsTheRequest) {
  windows::pointer_display = nullptr;
  // With no hook to ask for the pointer's display, the choice falls back to the primary screen,
  // while requested still holds the original wish.
  auto primary = windows::PlaceRequest::make(windows::UnderPointer{}, std::nullopt);
  EXPECT_EQ(primary.screen, windows::ScreenChoice{windows::PrimaryScreen{}});
  EXPECT_EQ(primary.requested, windows::ScreenChoice{windows::UnderPointer{}});
  windows::pointer_display = [] { return std::optional<uint32_t>(3); };
  auto under = windows::PlaceRequest::make(windows::UnderPointer{}, windows::ExplicitFrame{1, 2, 30, 40});
  EXPECT_EQ(under.screen, windows::ScreenChoice{windows::OnDisplay{3}});
  EXPECT_EQ(under.frame, (windows::Frame{windows::ExplicitFrame{1, 2, 30, 40}}));
  windows::pointer_display = nullptr;
}

TEST(AppHandle, WindowRequestsKeepTheLatest) {
  auto shared = std::make_shared<Shared<HandleModel>>();
  Handle handle(shared);
  handle.show();
  handle.show();
  handle.place(windows::PlaceRequest::make(windows::PrimaryScreen{}, windows::Anchored{120, 0, windows::Align::Centre, false}));
  // This replaces the anchored request whole: nothing of its screen or frame is left in the
  // drained result.
  handle.place(windows::PlaceRequest::make(windows::OnDisplay{7}, windows::Fill{}));
  handle.wake();
  EXPECT_TRUE(shared->window_pending());  // no waker yet: the requests wait
  HandleModel model;
  const Drained out = drain(*shared, model);
  EXPECT_EQ(out.window, WindowRequest::Show);
  EXPECT_EQ(out.place, (windows::PlaceRequest{windows::OnDisplay{7}, windows::OnDisplay{7}, windows::Fill{}}));
  EXPECT_TRUE(out.wake);
  EXPECT_FALSE(out.ran);
  const Drained again = drain(*shared, model);
  EXPECT_FALSE(again.window);
  EXPECT_FALSE(again.place);
  EXPECT_FALSE(again.wake);

  handle.show();
  handle.open();
  EXPECT_EQ(shared->take().window, WindowRequest::Open);
}

TEST(AppHandle, ManyThreadsKeepEachThreadsOrder) {
  auto shared = std::make_shared<Shared<HandleModel>>();
  std::atomic<int> wakes{0};
  shared->connect([&] { wakes.fetch_add(1); });
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([handle = Handle(shared), t]() mutable {
      // The value encodes thread and position: thread 2 at step 5 pushes 2 * 200 + 5 = 405, and
      // 405 / 200 and 405 % 200 give back 2 and 5.
      for (int i = 0; i < kEach; ++i) handle.update([t, i](HandleModel& m, el::tx::Tx&) { m.seen.push_back(t * kEach + i); });
    });
  }
  HandleModel model;
  while (model.seen.size() < kThreads * kEach) drain(*shared, model);
  for (std::thread& thread : threads) thread.join();
  // Starting at -1 lets position 0 pass the strict comparison.
  std::vector<int> last(kThreads, -1);
  for (int value : model.seen) {
    EXPECT_GT(value % kEach, last[value / kEach]);
    last[value / kEach] = value % kEach;
  }
  // The count is read after the joins, because a drain can run an update before its thread has
  // finished calling the waker: 1 for connect plus 4 * 200 makes 801.
  EXPECT_EQ(wakes.load(), 1 + kThreads * kEach);
}

TEST(OnceSlot, FillsOnce) {
  OnceSlot<int> slot;
  EXPECT_FALSE(slot.get());
  EXPECT_TRUE(slot.set(1));
  EXPECT_FALSE(slot.set(2));
  EXPECT_EQ(slot.get(), 1);
}

}  // namespace
}  // namespace vorn::app
