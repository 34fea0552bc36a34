// Click counting for elements and text inputs, press repeat, and the units a text-input press
// selects, with inline chips taken as single characters.
#include <gtest/gtest.h>

#include "vorn/src/text/edit/text_edit.h"
#include "vorn/src/engine/runtime/input/input_click.h"
#include "vorn/src/engine/runtime/input/press_clicks.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using input_click::InputClick;
using input_click::Step;

constexpr double kInterval = 0.5;

TEST(Clicks, ElementPressesCountWithinTheIntervalAndFourPoints) {
  struct Press {
    const char* key;
    double at;
    float x;
    uint32_t count;
  };
  // One counter lives through the whole table, so each expected count depends on the rows before
  // it and their order matters. The fifth press is in time but lands at 15 after 10, so it starts
  // again at 1.
  press_clicks::PressClicks clicks;
  for (const Press& p : std::vector<Press>{{"a", 0.0, 10, 1},
                                           {"a", 0.2, 11, 2},
                                           {"a", 0.4, 10, 3},
                                           {"a", 0.6, 10, 4},
                                           {"a", 0.8, 15, 1},  // 5 points away
                                           {"b", 0.9, 15, 1},  // another element
                                           {"b", 1.5, 15, 1}}) {  // past the interval
    EXPECT_EQ(clicks.press(p.key, p.at, p.x, 0, kInterval), p.count) << p.key << " at " << p.at;
  }
  // Without the clear, the press at 1.6 would continue the one at 1.5, with the same key and place
  // and only 0.1 later, and count 2.
  clicks.clear();
  EXPECT_EQ(clicks.press("b", 1.6, 15, 0, kInterval), 1u);
  // Every ordered comparison with NaN is false, so the distance check has to accept near presses
  // rather than reject far ones; otherwise this press would count 2.
  EXPECT_EQ(clicks.press("b", 1.7, std::nanf(""), 0, kInterval), 1u) << "NaN never continues";
}

// The count stops at 3 instead of wrapping to 1. A shift press gives Extend with count 1 and also
// ends the series: the plain press at 0.4 counts 1 although it follows by only 0.05.
TEST(Clicks, TextInputPressesCountOneTwoThreeThreeAndShiftRestarts) {
  InputClick clicks;
  std::vector<Step> steps;
  for (double t : {0.0, 0.1, 0.2, 0.3}) steps.push_back(clicks.press("field", t, 5, 5, false, kInterval));
  steps.push_back(clicks.press("field", 0.35, 5, 5, true, kInterval));
  steps.push_back(clicks.press("field", 0.4, 5, 5, false, kInterval));
  EXPECT_EQ(steps, (std::vector<Step>{{Step::Press, 1}, {Step::Press, 2}, {Step::Press, 3}, {Step::Press, 3},
                                      {Step::Extend, 1}, {Step::Press, 1}}));
  // Each press both returns its step and queues it under the input's key, for the pointer action
  // that runs later.
  EXPECT_EQ(clicks.steps.size(), 6u);
  EXPECT_TRUE(clicks.pressing);
}

// The queue holds one press and two drags. Focus landing on the dragged input itself must change
// nothing, since the press causes that focus; only focus on another key turns the drags stale. The
// press step survives even then, but the drag and the last click are forgotten.
TEST(Clicks, MovingFocusAwayMakesQueuedDragStepsStale) {
  InputClick clicks;
  clicks.press("a", 0, 0, 0, false, kInterval);
  clicks.drag_step("a");
  clicks.drag_step("a");
  clicks.on_focus_change(std::string("a"));
  EXPECT_EQ(clicks.steps.back().second.kind, Step::Drag) << "the drag's own input keeps it";
  clicks.on_focus_change(std::string("b"));
  EXPECT_EQ(clicks.steps[0].second.kind, Step::Press);
  EXPECT_EQ(clicks.steps[1].second.kind, Step::Stale);
  EXPECT_EQ(clicks.steps[2].second.kind, Step::Stale);
  EXPECT_FALSE(clicks.drag);
  EXPECT_FALSE(clicks.last_click);
}

TEST(Clicks, AStaleStepDoesNothingWhenItsActionRuns) {
  test::DispatchWindow w;
  const size_t field = w.add("field");
  w.input(field);
  w.model().doc = edit::TextEdit("hello");
  w.model().doc.set_selection(1, 2);
  // Queued by hand, so the step is stale from the start without a press or a focus change.
  w.rt->input_click.steps.push_back({"field", {Step::Stale, 1}});
  // The step is still taken off the queue, so it cannot be matched with a later pointer action.
  // The selection stays 1 to 2 although the pointer is at the origin.
  EXPECT_FALSE(w.run(action::InputPointer{"field", {0, 0}}));
  EXPECT_TRUE(w.rt->input_click.steps.empty());
  EXPECT_EQ(w.model().doc.range(), (std::pair<uint64_t, uint64_t>{1, 2}));
}

// Focus does not wait for layout, but a caret position does: the press at x = 30 leaves the caret
// at 2.
TEST(Clicks, APressInAnInputNotLaidOutYetFocusesItAndLeavesTheCaret) {
  test::DispatchWindow w;
  const size_t field = w.add("field");
  w.input(field);
  w.model().doc = edit::TextEdit("hello");
  w.model().doc.set_selection(2, 2);
  el::tx::Tx frame = w.rt->transaction();
  // The caller's own transaction is passed in so that the test can read afterwards what the press
  // set on it.
  EXPECT_TRUE(w.run(action::InputPointer{"field", {30, 5}}, frame));
  EXPECT_EQ(w.rt->focus.path, "field");
  EXPECT_EQ(w.model().doc.range(), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_TRUE(frame.instant);
}

TEST(Clicks, UnitsTakeChipsWholeAndConcealedOrSingleLineTextAsOne) {
  // "say hi to {Ann} now": the chip "Ann" is bytes 10 to 13.
  edit::TextEdit doc("say hi to Ann now");
  // The range is half open: "say hi to " takes bytes 0 to 9, Ann takes 10, 11 and 12, and 13 is
  // the first byte after the chip.
  doc.marks.push_back({{edit::model::MarkKind::Pill, "Ann"}, 10, 13});
  struct Case {
    const char* name;
    uint64_t index;
    uint8_t unit;
    std::pair<uint64_t, uint64_t> range;
  };
  // A caret may not rest inside the chip, so it snaps to the closer edge: 11 is one from 10 and
  // two from 13, and 12 is the reverse. A word or line comes back as a start and an end, and "hi"
  // is 4 to 6.
  for (const Case& c : std::vector<Case>{{"caret inside a chip: the nearer end", 11, input_click::kCaret, {10, 10}},
                                         {"caret in the chip's middle", 12, input_click::kCaret, {13, 13}},
                                         {"caret outside chips stays", 5, input_click::kCaret, {5, 5}},
                                         {"a word on a chip is the chip", 12, input_click::kWord, {10, 13}},
                                         {"a word", 5, input_click::kWord, {4, 6}},
                                         {"a line covers the text", 2, input_click::kLine, {0, 17}}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_click::unit_at(doc, c.index, c.unit), c.range);
  }
  edit::TextEdit secret("pass word");
  secret.set_secure(true);
  // In plain text the word at 2 would end at the space, at 4. Concealed text yields all nine
  // bytes, so the selection gives no hint of where its words end.
  EXPECT_EQ(input_click::unit_at(secret, 2, input_click::kWord), (std::pair<uint64_t, uint64_t>{0, 9}));
  edit::TextEdit one("one two");
  one.line_mode = 1;
  EXPECT_EQ(input_click::unit_at(one, 1, input_click::kLine), (std::pair<uint64_t, uint64_t>{0, 7}));
}

// Arming needs a pointer capture whose key matches the element; otherwise it is ignored without an
// error. The delay is a pair of seconds and nanoseconds added to the clock, so 1 plus half a
// second gives 1.5.
TEST(PressRepeat, ArmsOnlyForThePressedElementAndOnceADeadline) {
  test::DispatchWindow w;
  w.rt->clock.now = 1;
  w.rt->arm_press_repeat("stepper", {0, 500'000'000});
  EXPECT_FALSE(w.rt->turn.press_repeat) << "no press in progress";
  w.rt->pointer.capture = runtime::pointer::PointerCapture{"stepper", {}};
  w.rt->arm_press_repeat("other", {0, 500'000'000});
  EXPECT_FALSE(w.rt->turn.press_repeat) << "another element's press";
  w.rt->arm_press_repeat("stepper", {0, 500'000'000});
  // Arming again for the same moment must not add a second timer, or the clock would wake twice
  // for one repeat.
  w.rt->arm_press_repeat("stepper", {0, 500'000'000});
  ASSERT_TRUE(w.rt->turn.press_repeat);
  EXPECT_DOUBLE_EQ(w.rt->turn.press_repeat->second, 1.5);
  EXPECT_EQ(w.rt->clock.timers, std::vector<double>{1.5}) << "the same deadline once";
}

TEST(PressRepeat, AHandlerThatReArmsOnEveryCallIsCalledEveryHalfSecondWhileHeld) {
  test::DispatchWindow w;
  const size_t stepper = w.add("stepper");
  std::vector<double> calls;
  // A repeat fires once, so holding continues only because each call asks for the next one through
  // its transaction.
  w.handlers(stepper).drag = el::make_callback<void(states::States&, el::Drag&, el::tx::Tx&)>(
      [&](states::States&, el::Drag&, el::tx::Tx& tx) {
        calls.push_back(w.rt->clock.now);
        tx.press_repeat = el::tx::WakeDelay{0, 500'000'000};
      });
  // The capture has to be in place before the first run, because the handler's request to repeat
  // is refused when no press is held.
  w.rt->pointer.capture = runtime::pointer::PointerCapture{"stepper", {}};
  action::Drag down;
  down.key = "stepper";
  ASSERT_TRUE(w.run(down));
  // What the frame does each quarter second: a due repeat becomes a DragRepeat for the press.
  for (int step = 1; step <= 8; ++step) {
    w.rt->clock.now = 0.25 * step;
    // Releasing leaves the deadline of 1.5 armed. It falls due at step 6, where the capture check
    // drops it.
    if (step == 5) w.rt->pointer.capture.reset();  // released at 1.25 s
    auto& due = w.rt->turn.press_repeat;
    if (!due || due->second > w.rt->clock.now + 1e-6) continue;
    // The slot is emptied before the tick runs because the handler fills it again during the run;
    // clearing it afterwards would wipe the new deadline and end the repeats.
    const std::string key = std::exchange(due, std::nullopt)->first;
    if (!w.rt->pointer.capture || w.rt->pointer.capture->key_path != key) continue;
    action::DragRepeat tick;
    tick.key = key;
    tick.drag.phase = el::Phase::Move;
    EXPECT_TRUE(w.run(tick));
  }
  // The press at 0 arms 0.5, that call arms 1.0, and that one arms 1.5, which comes after the
  // release and so never reaches the handler.
  EXPECT_EQ(calls, (std::vector<double>{0, 0.5, 1.0}));
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

// The same rule as on the bare click state, here driven through actions. Each InputPointer run
// consumes the oldest queued step, so the first takes the press and the second meets the drag that
// FocusPress made stale.
TEST(Clicks, FocusMovingAwayDuringATextInputDragStalesItsQueuedSteps) {
  test::DispatchWindow w;
  w.input(w.add("a"));
  w.add("b");
  w.model().doc = edit::TextEdit("hello");
  w.rt->input_click.press("a", 0, 1, 1, false, 0.5);
  w.rt->input_click.drag_step("a");
  EXPECT_TRUE(w.run(action::InputPointer{"a", {1, 1}})) << "the press";
  EXPECT_TRUE(w.run(action::FocusPress{"b"}));
  // Sets a known caret, so that a drag to x = 40 that still took effect would show as a changed
  // range.
  w.model().doc.set_selection(1, 1);
  EXPECT_FALSE(w.run(action::InputPointer{"a", {40, 1}})) << "the drag step went stale";
  EXPECT_EQ(w.model().doc.range(), (std::pair<uint64_t, uint64_t>{1, 1}));
}

}  // namespace
}  // namespace vorn::runtime
