/*
 * Checks stage_element, which finds an element by key or by path among those on the playground's
 * stage and returns its index.
 */
#include "vorn/src/view/playground/testing.h"

#include <gtest/gtest.h>

namespace vorn::playground::testing {
namespace {

TEST(StageElement, OnlyOnTheStageAndNotExiting) {
  using V = StageElementView;
  // The third field is the index of the parent. Entry 5 reaches the stage through entry 4, so the
  // search has to follow more than one parent; entries 1 and 3 share its key but must be passed
  // over.
  const V elements[] = {
      V{"root", "root", std::nullopt, false},
      V{"card", "root/card", 0, false},                             // outside the stage
      V{"playground-stage-3", "root/playground-stage-3", 0, false},
      V{"card", "root/playground-stage-3/card", 2, true},          // an exiting copy
      V{std::nullopt, "root/playground-stage-3/box", 2, false},
      V{"card", "root/playground-stage-3/box/card", 4, false},
  };
  EXPECT_EQ(stage_element(elements, "card"), 5u);
  EXPECT_EQ(stage_element(elements, "root/playground-stage-3/box"), 4u);
  EXPECT_EQ(stage_element(elements, "root"), std::nullopt);
  EXPECT_EQ(stage_element(elements, "nothing"), std::nullopt);
}

}  // namespace
}  // namespace vorn::playground::testing
