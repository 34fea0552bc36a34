// Wheel steps and trackpad gestures along the chain under the pointer: a gesture belongs to the
// element whose handler took its first step, or to default scrolling once that locked an axis.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/src/view/el/canvas_input.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using test::DispatchWindow;
using input::canvas_input::CanvasInput;

// A carousel holding a list, each with a wheel handler that records the step and answers
// `takes(step)`.
struct Nested : DispatchWindow {
  std::vector<std::string> steps;
  std::function<bool(const std::string&, int)> takes = [](const std::string&, int) { return true; };
  Nested() {
    rt->wheel_lock.gesture = 1;  // as the wheel entry numbers the gesture it queues steps for
    const size_t carousel = add("carousel", std::nullopt, {0, 0, 400, 300});
    const size_t list = add("carousel/list", carousel, {100, 0, 200, 300});
    for (const size_t i : {carousel, list}) {
      CanvasInput c;
      const std::string key = rt->tree.nodes[i].path;
      c.wheel = el::make_callback<bool(states::States&, const action::WheelEvent&, el::tx::Tx&)>(
          [this, key](states::States&, const action::WheelEvent& e, el::tx::Tx&) {
            steps.push_back(fmt::format("{} {} at {}", key, e.delta[1], e.point[0]));
            return takes(key, int(e.delta[1]));
          });
      handlers(i).canvas_input = el::Owned<CanvasInput>::make(std::move(c));
    }
  }
  bool wheel(uint64_t gesture, float dy) {
    return run(action::Wheel{{"carousel/list", "carousel"}, {{0, dy}, {150, 10}}, gesture});
  }
};

TEST(WheelArm, TheElementTakingAGesturesFirstStepOwnsItsLaterSteps) {
  Nested w;
  EXPECT_TRUE(w.wheel(1, 1));
  w.takes = [](const std::string&, int dy) { return dy != 2; };
  EXPECT_FALSE(w.wheel(1, 2)) << "the owner declines: no default scrolling, and it keeps the gesture";
  EXPECT_TRUE(w.wheel(1, 3));
  EXPECT_EQ(w.steps, (std::vector<std::string>{"carousel/list 1 at 50", "carousel/list 2 at 50", "carousel/list 3 at 50"}))
      << "the carousel is never asked, and points arrive local to the list";
  EXPECT_EQ(w.rt->wheel_lock.owner, "carousel/list");
}

TEST(WheelArm, AnOwnerThatGoesAwayIsDroppedAndTheStepScrollsByDefault) {
  Nested w;
  EXPECT_TRUE(w.wheel(1, 1));
  w.leave(1);
  EXPECT_FALSE(w.wheel(1, 2));
  EXPECT_EQ(w.rt->wheel_lock.owner, std::nullopt);
  // Default scrolling locked the vertical axis, so the rest of the gesture scrolls by default.
  EXPECT_FALSE(w.wheel(1, 3));
  EXPECT_EQ(w.rt->wheel_lock.axis, 0);
  // The next gesture asks the chain again: the carousel takes it.
  w.rt->wheel_lock.gesture = 2;
  EXPECT_TRUE(w.wheel(2, 4));
  EXPECT_EQ(w.rt->wheel_lock.owner, "carousel");
}

TEST(WheelArm, AGestureNoHandlerTakesIsNotHandledAndALockedAxisSkipsTheChain) {
  Nested w;
  w.takes = [](const std::string&, int) { return false; };
  EXPECT_FALSE(w.wheel(1, 1));
  EXPECT_EQ(w.steps.size(), 2u) << "both asked in chain order";
  w.rt->wheel_lock.axis = 0;  // default scrolling locked the vertical axis
  EXPECT_FALSE(w.wheel(1, 2));
  EXPECT_EQ(w.steps.size(), 2u) << "the chain is not consulted";
}

TEST(WheelArm, TheCaptureEndsWithTheGesturesLastQueuedStep) {
  Nested w;
  w.rt->wheel_lock.gesture = 2;  // the wheel entry has already announced the next gesture
  w.rt->frame_input.actions.push(action::Wheel{{"carousel"}, {}, 1});
  EXPECT_TRUE(w.wheel(1, 1));
  EXPECT_EQ(w.rt->wheel_lock.owner, "carousel/list") << "a step of this gesture still waits";
  w.rt->frame_input.actions.entries.clear();
  EXPECT_TRUE(w.wheel(1, 2));
  EXPECT_EQ(w.rt->wheel_lock.owner, std::nullopt) << "released right after its last step";
  EXPECT_EQ(w.rt->wheel_lock.lock_gesture, 2u);
}

TEST(GestureArm, AMagnifyGoesUpTheChainUntilOneTakesItAndBothFold) {
  DispatchWindow w;
  const size_t outer = w.add("outer", std::nullopt, {0, 0, 400, 300});
  const size_t inner = w.add("outer/inner", outer, {10, 10, 100, 100});
  std::vector<std::string> seen;
  for (const size_t i : {outer, inner}) {
    CanvasInput c;
    const std::string key = w.rt->tree.nodes[i].path;
    c.magnify = el::make_callback<bool(states::States&, const input::canvas_input::GestureStep&, el::tx::Tx&)>(
        [&seen, key](states::States&, const input::canvas_input::GestureStep& g, el::tx::Tx& tx) {
          seen.push_back(fmt::format("{} {} at {}", key, g.amount, g.point[0]));
          tx.scroll_into_view(key);
          return key == "outer";
        });
    w.handlers(i).canvas_input = el::Owned<CanvasInput>::make(std::move(c));
  }
  el::tx::Tx frame = w.rt->transaction();
  EXPECT_TRUE(w.run(action::Gesture{{"outer/inner", "outer"}, 0, 0.5f, {20, 20}, 1}, frame));
  EXPECT_EQ(seen, (std::vector<std::string>{"outer/inner 0.5 at 10", "outer 0.5 at 20"}));
  EXPECT_EQ(frame.reveals.size(), 2u) << "the declining handler's requests are folded too";
  EXPECT_FALSE(w.run(action::Gesture{{"outer/inner", "outer"}, 2, 0, {20, 20}}))
      << "a smart magnify nothing handles does nothing";
}

}  // namespace
}  // namespace vorn::runtime
