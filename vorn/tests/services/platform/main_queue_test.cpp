/*
 * Checks that work sent with on_main, from whichever thread, waits until drain runs it in order.
 */
#include "vorn/src/services/platform/main_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vorn::platform::main_queue {
namespace {

TEST(MainQueue, WorkRunsOnALaterDrainInTheOrderSentNeverInsideOnMain) {
  // Empties the shared queue, so leftover work cannot upset the counts.
  drain();
  int wakes = 0;
  set_waker([&] { ++wakes; });
  std::vector<std::string> ran;
  on_main([&] { ran.push_back("first"); });
  EXPECT_TRUE(ran.empty()) << "sent from the main thread, it still waits for the loop";
  // Joining before the checks fixes the order and makes the second wake visible.
  std::thread([&] { on_main([&] { ran.push_back("second"); }); }).join();
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(pending(), 2u);
  EXPECT_EQ(drain(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  // Drops the lambda before the local counter it refers to goes away.
  set_waker({});
}

TEST(MainQueue, WorkQueuedWhileDrainingWaitsForTheNextTurn) {
  drain();
  std::vector<int> ran;
  on_main([&] {
    ran.push_back(1);
    on_main([&] { ran.push_back(2); });
  });
  // Counts only the outer work; the inner piece waits for the second drain.
  EXPECT_EQ(drain(), 1u);
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_EQ(drain(), 1u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vorn::platform::main_queue
