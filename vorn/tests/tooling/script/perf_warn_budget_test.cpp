/*
 * Covers the warning for commits that run over a time budget, and the cached check for an
 * overloaded machine. The budget code keeps its phase times, nesting depth and last printed line
 * in shared variables, so tests that touch them reset them to stay independent of order. Time
 * points are passed in as arguments, so the one-second and five-second limits are tested without
 * sleeping.
 */
#include "vorn/src/core/diagnostics/perf_warn_budget.h"
#include "vorn/src/core/diagnostics/runq.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

namespace budget = vorn::diagnostics::perf_warn::budget;
using Clock = std::chrono::steady_clock;

TEST(CommitBudget, ReadsOnlyANumberAboveZero) {
  // A null pointer stands for an unset variable. Surrounding spaces are accepted, but trailing
  // text such as "ms" rejects the whole value.
  const struct {
    const char* value;
    std::optional<double> budget;
  } cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt},   {"0", std::nullopt},  {"-5", std::nullopt},
      {"abc", std::nullopt},   {"nan", std::nullopt}, {"16ms", std::nullopt}, {" 16 ", 16.0},
      {"16.5", 16.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(budget::parse_budget(c.value), c.budget) << (c.value ? c.value : "(unset)");
  }
}

TEST(CommitBudget, ReportNamesTheLargestShareAndTheReasons) {
  // Slots 0, 2, 3 and 5 of times print as view, layout, text and apply. Text is part of layout but
  // is taken out when shares are compared: (15 - 6) / 23.44 gives the 38% in the first case.
  const struct {
    std::array<double, 6> times;
    uint16_t reasons;
    uint32_t held_back;
    double total, budget;
    std::string line;
  } cases[] = {
      {{3, 0, 15, 6, 0, 4}, 0b110, 0, 23.44, 16,
       "vorn: commit took 23.4 ms, over VORN_COMMIT_BUDGET_MS=16: view 3.0, layout 15.0 (text 6.0), apply 4.0 ms; "
       "most in layout (38%); committed for input, layout"},
      // Nothing measured in the phases, no reasons, a fractional budget.
      {{0, 0, 0, 0, 0, 0}, 0, 0, 20, 16.5,
       "vorn: commit took 20.0 ms, over VORN_COMMIT_BUDGET_MS=16.5: view 0.0, layout 0.0 (text 0.0), apply 0.0 ms"},
      // View and apply tie for the largest share: the later one is named. Unnamed bits are left out.
      {{5, 0, 1, 0, 0, 5}, 0x8200 | 1, 2, 20, 16,
       "vorn: commit took 20.0 ms, over VORN_COMMIT_BUDGET_MS=16: view 5.0, layout 1.0 (text 0.0), apply 5.0 ms; "
       "most in apply (25%); committed for poll, instant (2 more over budget since the last line)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(budget::report(c.times, c.reasons, c.held_back, c.total, c.budget), c.line);
  }
}

TEST(CommitBudget, PrintsAtMostOneLineASecondAndCountsTheRest) {
  // A line left over from another test would hold back the first one expected here.
  budget::PRINTED.reset();
  budget::TIMES = {};
  const Clock::time_point t0{};
  EXPECT_EQ(budget::judge(16, 16, 0, t0), std::nullopt) << "a commit exactly at the budget is silent";
  EXPECT_FALSE(budget::PRINTED);

  const auto first = budget::judge(20, 16, 0, t0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->find("more over budget"), std::string::npos);
  EXPECT_EQ(budget::judge(20, 16, 0, t0 + std::chrono::milliseconds(300)), std::nullopt);
  EXPECT_EQ(budget::judge(20, 16, 0, t0 + std::chrono::milliseconds(900)), std::nullopt);

  const auto next = budget::judge(20, 16, 0, t0 + std::chrono::milliseconds(1500));
  ASSERT_TRUE(next);
  // The commits at 300 and 900 ms fell within a second of the first line, so they were only
  // counted. The line at 1500 ms reports both and sets the count back to 0.
  EXPECT_NE(next->find(" (2 more over budget since the last line)"), std::string::npos) << *next;
  ASSERT_TRUE(budget::PRINTED);
  EXPECT_EQ(budget::PRINTED->held_back, 0u);
  budget::PRINTED.reset();
}

TEST(CommitBudget, OnlyTheOutermostCommitClearsThePhaseTimes) {
  // Filled with ones so that clearing by the outer scope is visible.
  budget::TIMES = {1, 1, 1, 1, 1, 1};
  {
    budget::Scope outer(16.0);
    EXPECT_EQ(budget::DEPTH, 1u);
    EXPECT_EQ(budget::TIMES, (std::array<double, 6>{}));
    budget::add(2, 4);
    {
      budget::Scope inner(16.0);
      EXPECT_EQ(budget::DEPTH, 2u);
      // add returns the slot's running total: 4 + 1 = 5. Had the inner scope cleared the times,
      // this would be 1.
      EXPECT_EQ(budget::add(2, 1), 5);
    }
    EXPECT_EQ(budget::DEPTH, 1u) << "an unwinding scope still lowers the depth";
  }
  EXPECT_EQ(budget::DEPTH, 0u);
  {
    // Without a budget the scope does not count as a level, so the depth stays at 0.
    budget::Scope unbudgeted(std::nullopt);
    EXPECT_EQ(budget::DEPTH, 0u);
  }
  budget::TIMES = {};
}

}  // namespace

namespace {

TEST(RunQueue, OverloadedWhenTheLoadReachesTheProcessors) {
  namespace runq = vorn::diagnostics::perf_warn::runq;
  EXPECT_TRUE(runq::overloaded_for(4.0, 4));
  EXPECT_TRUE(runq::overloaded_for(9.5, 4));
  // The limit is inclusive: a load of 4.0 on 4 processors is overloaded, 3.99 is not.
  EXPECT_FALSE(runq::overloaded_for(3.99, 4));
  EXPECT_FALSE(runq::overloaded_for(std::nullopt, 1)) << "no load average: not overloaded";
  EXPECT_GE(runq::usable_processors(), 1u);
}

TEST(RunQueue, TheAnswerIsKeptForFiveSeconds) {
  namespace runq = vorn::diagnostics::perf_warn::runq;
  using std::chrono::milliseconds;
  runq::Cached cached;
  int measured = 0;
  bool load_high = true;
  // Counts each call, then returns load_high as it is at that moment, so the test can tell a kept
  // answer from a new measurement.
  const auto measure = [&] { return ++measured, load_high; };
  const Clock::time_point t0{};
  EXPECT_TRUE(cached.answer(t0, measure));
  load_high = false;
  EXPECT_TRUE(cached.answer(t0 + milliseconds(4999), measure)) << "still the kept answer";
  EXPECT_EQ(measured, 1);
  // The kept answer expires at exactly 5000 ms; at 4999 ms it still hides the changed load.
  EXPECT_FALSE(cached.answer(t0 + milliseconds(5000), measure)) << "five seconds on: measured again";
  EXPECT_EQ(measured, 2);
}

}  // namespace
