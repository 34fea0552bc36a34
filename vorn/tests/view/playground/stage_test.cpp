/*
 * Checks how a staged scene runs its timed steps. Steps wait in a queue with a due time; run
 * carries out those that are due, lets them add further steps or keys, and asks the transaction
 * for one wake when a later step remains. Counter records the order in which the steps ran.
 */
#include "vorn/src/view/playground/stage.h"

#include <limits>

#include <gtest/gtest.h>

namespace vorn::playground::stage {
namespace {

struct Counter {
  std::vector<int> ran;
};

struct StageRun {
  Staged<Counter> staged;
  std::vector<edit::keys::KeyEvent> keys;
  el::tx::Tx tx;

  // The mark is copied into the step, so the order of marks in ran is the order of execution.
  void queue(double due, int mark) {
    staged.queue.push_back({due, [mark](Counter& c, Play<Counter>&) { c.ran.push_back(mark); }});
  }
};

TEST(StagedRun, EarliestFirstAndQueueOrderOnTies) {
  StageRun run;
  run.queue(2, 1);
  run.queue(1, 2);
  run.queue(1, 3);
  run.queue(5, 4);
  EXPECT_TRUE(run.staged.run(run.tx, run.keys, 3));
  EXPECT_EQ(run.staged.model.ran, (std::vector<int>{2, 3, 1}));
  ASSERT_EQ(run.tx.wakes.size(), 1u);
  // The step is due in 2 seconds; taking off a microsecond leaves 1.999999, whose whole seconds
  // are 1.
  EXPECT_EQ(run.tx.wakes[0].seconds, 1u);  // step 4 falls due two seconds on, less the tolerance
}

TEST(StagedRun, AMicrosecondOfTolerance) {
  StageRun run;
  // Half a microsecond early is close enough to run now. The second step is 10 microseconds away,
  // less 1 of tolerance, which gives the wake of about 9000 nanoseconds.
  run.queue(10.0000005, 1);
  run.queue(10.00001, 2);
  EXPECT_TRUE(run.staged.run(run.tx, run.keys, 10));
  EXPECT_EQ(run.staged.model.ran, std::vector<int>{1});
  ASSERT_EQ(run.tx.wakes.size(), 1u);
  EXPECT_EQ(run.tx.wakes[0].seconds, 0u);
  EXPECT_NEAR(run.tx.wakes[0].nanos, 9000, 2);
}

TEST(StagedRun, ChainsRunInTheSameTickUpToTheLimit) {
  StageRun run;
  int chain = 0;
  std::function<void(Counter&, Play<Counter>&)> link = [&](Counter&, Play<Counter>& play) {
    // Each step queues the next with no delay, which would go on to 100. The run stops after 64,
    // keeps the next one queued and asks for an immediate wake, so that a chain can't hold up a
    // tick for good.
    if (++chain < 100) play.after(0, [&link](Counter& c, Play<Counter>& p) { link(c, p); });
  };
  run.staged.queue.push_back({0, [&link](Counter& c, Play<Counter>& p) { link(c, p); }});
  EXPECT_TRUE(run.staged.run(run.tx, run.keys, 0));
  EXPECT_EQ(chain, 64);
  ASSERT_EQ(run.tx.wakes.size(), 1u);
  EXPECT_EQ(run.tx.wakes[0], (el::tx::WakeDelay{0, 0}));
  EXPECT_EQ(run.staged.queue.size(), 1u);
}

// Infinity and NaN are never reached even at 1e300, and a wake computed from them would make no
// sense, so none is asked for.
TEST(StagedRun, StepsNeverDueAskForNoWake) {
  StageRun run;
  run.queue(std::numeric_limits<double>::infinity(), 1);
  run.queue(std::numeric_limits<double>::quiet_NaN(), 2);
  EXPECT_FALSE(run.staged.run(run.tx, run.keys, 1e300));
  EXPECT_TRUE(run.tx.wakes.empty());
}

TEST(Trigger, QueuedStepsShareTheAction) {
  int calls = 0;
  Trigger<Counter> trigger{"Go", std::make_shared<std::function<void(Counter&, Play<Counter>&)>>(
                                     [&](Counter&, Play<Counter>& play) {
                                       ++calls;
                                       play.key(edit::keys::KeyEvent::text("a"));
                                     }),
                           U'g'};
  StageRun run;
  run.staged.queue.push_back({0, trigger.queued()});
  run.staged.queue.push_back({0, trigger.queued()});
  // One owner is the trigger and two are the queued steps. The count falls back to 1 after the run
  // because finished steps are removed from the queue.
  EXPECT_EQ(trigger.action.use_count(), 3);
  run.staged.run(run.tx, run.keys, 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(run.keys.size(), 2u);
  EXPECT_EQ(trigger.action.use_count(), 1);
}

}  // namespace
}  // namespace vorn::playground::stage
