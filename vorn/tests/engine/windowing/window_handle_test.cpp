// The window handle: events sent before the window is bound wait and arrive once, in order, with
// the index given at binding; sends from many threads all arrive.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/engine/windowing/window_handle.h"

namespace vorn::window::handle {
namespace {

// Records what reached the event loop; `open` false stands for a loop that is gone.
class RecordingProxy : public EventLoopProxy {
 public:
  bool send_event(WakeEvent event) override {
    std::lock_guard lock(mutex_);
    if (!open) return false;
    events_.push_back(event);
    return true;
  }
  std::vector<WakeEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::atomic<bool> open{true};

 private:
  mutable std::mutex mutex_;
  std::vector<WakeEvent> events_;
};

TEST(WindowHandle, SendBeforeBindDeliversOnceAtBindWithBindsIndex) {
  WindowHandle handle("main");
  handle.send(app_event);
  handle.send(a11y_event);
  EXPECT_TRUE(handle.headless_pending());
  auto proxy = std::make_shared<RecordingProxy>();
  EXPECT_TRUE(proxy->events().empty());
  handle.bind(proxy, 3);
  EXPECT_EQ(proxy->events(), (std::vector<WakeEvent>{wake::App{3}, wake::A11y{3}}));
  EXPECT_FALSE(handle.headless_pending());
  handle.send(app_event);  // bound: straight through
  EXPECT_EQ(proxy->events(), (std::vector<WakeEvent>{wake::App{3}, wake::A11y{3}, wake::App{3}}));
  EXPECT_EQ(handle.key(), "main");
}

TEST(WindowHandle, RebindingReplacesTheProxyAndIndex) {
  WindowHandle handle("quick");
  auto first = std::make_shared<RecordingProxy>();
  auto second = std::make_shared<RecordingProxy>();
  handle.bind(first, 0);
  handle.bind(second, 5);
  handle.send(a11y_event);
  EXPECT_TRUE(first->events().empty());
  EXPECT_EQ(second->events(), (std::vector<WakeEvent>{wake::A11y{5}}));
}

TEST(WindowHandle, AGoneLoopDropsTheEventQuietly) {
  WindowHandle handle("main");
  auto proxy = std::make_shared<RecordingProxy>();
  handle.bind(proxy, 1);
  proxy->open = false;
  handle.send(app_event);
  proxy->open = true;
  handle.send(app_event);
  EXPECT_EQ(proxy->events(), (std::vector<WakeEvent>{wake::App{1}}));
}

TEST(WindowHandle, HeadlessTakesPendingMakersWithIndexZero) {
  WindowHandle handle("main");
  handle.send(a11y_event);
  handle.send([](size_t index) -> WakeEvent { return wake::Live{index}; });
  EXPECT_EQ(handle.take_headless(), (std::vector<WakeEvent>{wake::A11y{0}, wake::Live{0}}));
  EXPECT_FALSE(handle.headless_pending());
  EXPECT_TRUE(handle.take_headless().empty());
}

TEST(WindowHandle, SendsFromManyThreadsAroundBindAllArriveOnce) {
  WindowHandle handle("main");
  auto proxy = std::make_shared<RecordingProxy>();
  constexpr size_t kThreads = 4;
  constexpr size_t kEach = 200;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([handle, t, &started] {
      started.fetch_add(1);
      // Each event names its sender and sequence so order per thread can be checked.
      for (size_t i = 0; i < kEach; ++i) {
        handle.send([t, i](size_t index) -> WakeEvent { return wake::DrawNow{index * 100000 + t * kEach + i}; });
      }
    });
  }
  while (started.load() < static_cast<int>(kThreads)) std::this_thread::yield();
  handle.bind(proxy, 2);  // some sends land before, some after
  for (std::thread& thread : threads) thread.join();
  const std::vector<WakeEvent> events = proxy->events();
  ASSERT_EQ(events.size(), kThreads * kEach);
  std::vector<long> last(kThreads, -1);
  for (const WakeEvent& event : events) {
    const size_t value = std::get<wake::DrawNow>(event).index;
    EXPECT_EQ(value / 100000, 2u);  // every event carries bind's index
    const size_t sender = value % 100000;
    EXPECT_GT(static_cast<long>(sender % kEach), last[sender / kEach]);
    last[sender / kEach] = static_cast<long>(sender % kEach);
  }
  EXPECT_FALSE(handle.headless_pending());
}

}  // namespace
}  // namespace vorn::window::handle
