// The frame turn: cutting intervals into sub-steps, posted updates, the phases that decide when
// to commit, and the viewport and window-focus entries.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/engine/runtime/turn/screen_point.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using namespace std::chrono_literals;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// `polls` counts runs of the poll function. `change` picks between two heights in the views below,
// so a laid-out height tells which state of the model was built.
struct FrameTurnModel {
  int polls = 0;
  bool change = false;
};

// A runtime at rest on virtual time that records every frame step.
struct Fixture {
  // The second argument is the view. It is null here, so this fixture tests the turn without any
  // elements; tests that need nodes build their own runtime.
  std::unique_ptr<ModelRuntime<FrameTurnModel>> rt = ModelRuntime<FrameTurnModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 2);
  std::vector<frame::StepReport> steps;
  Fixture() {
    // The view would otherwise count as changed from the start, and the first frame would commit
    // for that instead of for the reason a test sets up.
    rt->app.dirty = false;
    // The callback keeps the address of this fixture, so a fixture has to stay where it was built
    // while its runtime steps.
    rt->turn.on_step = [this](const frame::StepReport& r) { steps.push_back(r); };
  }
  std::vector<double> nows() const {
    std::vector<double> out;
    for (const auto& s : steps) out.push_back(s.now);
    return out;
  }
};

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want) {
  // A failed assertion returns from this helper only, which keeps the loop from reading past the
  // shorter list. The calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "step " << i;
}

TEST(FrameSplit, CutsVirtualTimeAtEveryWake) {
  struct Case {
    const char* name;
    std::vector<double> wakes;
    double pre, post;
    // The clock at the end of each step, in order. The length of the list is therefore also the
    // expected number of steps.
    std::vector<double> nows;
  };
  // The wakes at 0.001 and 0.005 fall within the shortest step, so one step ends at 0.016667 and
  // serves both, and a second covers the rest up to 0.1. A zero interval still runs one step, at
  // time 0.
  const std::vector<Case> cases{
      {"no wake: one step", {}, 0, 0.25, {0.25}},
      {"a wake gets a step of its own", {0.1}, 0, 0.25, {0.1, 0.25}},
      {"close wakes share the shortest step", {0.001, 0.005}, 0, 0.1, {0.016667, 0.1}},
      {"a wake beyond the interval", {0.5}, 0, 0.25, {0.25}},
      {"zero interval cuts nothing", {0.1}, 0, 0, {0}},
      {"pre is spent first", {0.05, 0.1, 0.15}, 0.2, 0, {0.05, 0.1, 0.15, 0.2}},
      {"NaN pre is no time", {0.1}, kNaN, 0.05, {0.05}},
      {"infinite post is no time", {0.1}, 0.05, kInf, {0.05}},
      {"negative post is no time", {}, 0.05, -1, {0.05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.rt->clock.timers = c.wakes;
    f.rt->frame_split(c.pre, c.post);
    expect_near_all(f.nows(), c.nows);
    // The bad interval must not reach the clock: once `now` is NaN, every later sum with it would
    // be NaN too.
    EXPECT_FALSE(std::isnan(f.rt->clock.now));
  }
}

TEST(FrameSplit, WallClockRunsOneStepAndInputWaitsForTheFinalStep) {
  Fixture wall;
  // Giving the clock a start puts it on wall time. The same wake would cut a virtual interval of
  // 0.25 s in two, but here a single step is expected.
  wall.rt->clock.start = std::chrono::steady_clock::now();
  wall.rt->clock.timers = {0.000001};
  wall.rt->frame_split(0, 0.25);
  EXPECT_EQ(wall.steps.size(), 1u);

  // A focus action queued before the frame is seen only by the final step: the first-frame
  // focus commit happens there, not in the sub-step.
  Fixture f;
  // The wake cuts 0.25 s at 0.1 and so creates a sub-step. Without it there would be one step and
  // nothing to tell the early one from the final one.
  f.rt->clock.timers = {0.1};
  f.rt->window_focus(true);
  f.rt->frame_split(0, 0.25);
  ASSERT_EQ(f.steps.size(), 2u);
  EXPECT_EQ(f.steps[0].commits, 0u);
  EXPECT_GE(f.steps[1].commits, 1u);
  EXPECT_TRUE(f.rt->clock.timers.empty());
}

TEST(FrameSplit, MotionTargetIsMetAtItsDueTimeAndThenDropped) {
  Fixture f;
  f.rt->clock.catch_up = {{1.0, 2.0}};  // reach motion time 2 at wall time 1
  // The first step ends at the due time 1.0 with motion at 2.0. The remaining 0.5 s runs at normal
  // speed, which gives 2.5.
  f.rt->frame_split(0, 1.5);
  ASSERT_GE(f.steps.size(), 2u);
  EXPECT_NEAR(f.steps.front().now, 1.0, 1e-9);
  EXPECT_NEAR(f.steps.front().motion, 2.0, 1e-9);
  EXPECT_NEAR(f.rt->clock.motion, 2.5, 1e-9);
  EXPECT_FALSE(f.rt->clock.catch_up);

  // A passed target is dropped even while frames animate, so later intervals are not cut.
  Fixture busy;
  busy.rt->turn.animating = true;
  // The clock is already past the due time of 0.5, so the target can no longer be met by a cut and
  // has to be dropped instead.
  busy.rt->clock.now = 1;
  busy.rt->clock.catch_up = {{0.5, 0.5}};
  busy.rt->frame_split(0, 0.1);
  EXPECT_FALSE(busy.rt->clock.catch_up);
  // The first frame served to drop the target. Its steps are cleared so that the count below
  // covers the second frame alone, which has to run 1.0 s in one piece.
  busy.steps.clear();
  busy.rt->frame_split(0, 1.0);
  EXPECT_EQ(busy.steps.size(), 1u);
}

TEST(FrameTurn, WakesFromABaseAreSortedWithoutDuplicates) {
  Fixture f;
  // Each wake is a pair of seconds and nanoseconds, added to the base of 10: half a second gives
  // 10.5, and the two equal entries of one second give a single 11.
  f.rt->schedule_wakes_from({{1, 0}, {1, 0}, {0, 500'000'000}}, 10);
  EXPECT_EQ(f.rt->clock.timers, (std::vector<double>{10.5, 11}));
}

TEST(FrameTurn, PollRunsUnlessATimerWakeAlreadyPolled) {
  struct Case {
    const char* name;
    bool armed;
    std::vector<double> wakes;
    int polls;
  };
  for (const Case& c : std::vector<Case>{{"no timer wake", false, {}, 1},
                                         {"polled by the timer wake, nothing due", true, {}, 0},
                                         {"polled by the timer wake, a timer due", true, {0.01}, 1}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The function returns false, so the poll reports no change and causes no commit. The count in
    // the model is the whole effect.
    f.rt->app.poll = [](states::States& s, el::tx::Tx&, double) { ++s.get<FrameTurnModel>().polls; return false; };
    // Having a value is what marks the wake as armed. Zero is a time here and not the same as
    // empty.
    if (c.armed) f.rt->clock.wake.pending = 0.0;
    f.rt->clock.timers = c.wakes;
    f.rt->frame_split(0, 0.016);
    EXPECT_EQ(f.rt->model.polls, c.polls);
  }
}

TEST(FrameTurn, HoverDelaysFireWithinAMicrosecond) {
  Fixture f;
  f.rt->clock.now = 1;
  // With the clock at 1, "a" lies one microsecond ahead and "b" two. The frame below adds no time,
  // so "a" can fire only through the tolerance and "b" has to wait.
  f.rt->pointer.hover_delays = {{"a", true, 1.000001}, {"b", true, 1.000002}};
  f.rt->frame_split(0, 0);
  ASSERT_EQ(f.rt->pointer.hover_delays.size(), 1u);
  EXPECT_EQ(std::get<0>(f.rt->pointer.hover_delays[0]), "b");
}

TEST(FrameTurn, CommitsOnlyWhenTheFrameHasAReasonAndNamesItsCauses) {
  struct Case {
    const char* name;
    std::function<void(ModelRuntime<FrameTurnModel>&)> setup;
    uint64_t commits;
    std::vector<std::string_view> causes;
  };
  // The poll claims a change without touching the model: its return value alone is what gives the
  // frame a reason.
  const auto changing_poll = [](ModelRuntime<FrameTurnModel>& rt) {
    rt.app.poll = [](states::States&, el::tx::Tx&, double) { return true; };
  };
  // Commits and causes are checked apart because they need not match in number. The key case has
  // two causes for one commit, and the first window focus commits once with no cause at all.
  const std::vector<Case> cases{
      {"nothing to do", [](ModelRuntime<FrameTurnModel>&) {}, 0, {}},
      {"dirty view", [](ModelRuntime<FrameTurnModel>& rt) { rt.app.dirty = true; }, 1, {"dirty"}},
      {"poll changed the model", changing_poll, 1, {"poll"}},
      {"a key after a change commits before routing",
       [&](ModelRuntime<FrameTurnModel>& rt) {
         changing_poll(rt);
         rt.frame_input.actions.push(action::Key{vorn::edit::keys::KeyEvent::text("a")});
       },
       1, {"poll", "route"}},
      {"a report changed the model", [](ModelRuntime<FrameTurnModel>& rt) { rt.turn.report_change = true; }, 1,
       {"layout"}},
      {"first focus commits before dispatch",
       [](ModelRuntime<FrameTurnModel>& rt) { rt.frame_input.actions.push(action::WindowFocus{true}); }, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.setup(*f.rt);
    f.rt->frame_split(0, 0.016);
    EXPECT_EQ(f.rt->turn.commits, c.commits);
    EXPECT_EQ(frame::Cause::names(f.rt->turn.causes), c.causes);
    // The motion gate takes the same causes once.
    EXPECT_EQ(frame::Cause::names(f.rt->take_commit_reasons()), c.causes);
    // Taking the reasons also clears them, so a second take finds none.
    EXPECT_EQ(f.rt->take_commit_reasons(), 0);
  }
}

// The turn's commit is the runtime's: the view is rebuilt, laid out and applied, and what apply
// clears is clear afterwards.
TEST(FrameTurn, CommitsRebuildLayOutAndApplyTheView) {
  const auto view = [](const FrameTurnModel& m, cx::Cx&) {
    std::vector<el::El> boxes;
    boxes.push_back(el::group().key("box").h(m.change ? 40.0f : 20.0f));
    return el::group().key("root").children(std::move(boxes));
  };
  auto rt = ModelRuntime<FrameTurnModel>::with_text({}, view, false, test::bare_text(), 400, 300, 2);
  // Set by hand before the frame, so that finding it false afterwards shows that the commit went
  // all the way through apply.
  rt->turn.settle_request = true;
  rt->frame(1.0 / 60);
  ASSERT_EQ(rt->tree.nodes.size(), 2u);
  EXPECT_EQ(rt->commits.count, 1u) << "applied once";
  EXPECT_FALSE(rt->app.dirty);
  EXPECT_FALSE(rt->turn.settle_request) << "apply takes the settle request";
  EXPECT_TRUE(rt->motion.scene.contains(rt->tree.nodes[1].id));
  // The entry read here follows the height the view gives the box: 20 now, and 40 after the model
  // changes. The node at index 1 is the box, as the root comes first.
  EXPECT_EQ(rt->tree.nodes[1].layout_result[7], 20.0f);

  // The assignment is also the return value, so the body changes the model and reports the change
  // in one expression. A body that returned false would leave the frame without this reason to
  // commit.
  rt->update_if([](FrameTurnModel& m, el::tx::Tx&) { return m.change = true; });
  rt->frame(1.0 / 60);
  EXPECT_EQ(rt->commits.count, 2u);
  EXPECT_EQ(rt->tree.nodes[1].layout_result[7], 40.0f) << "the new model is laid out";

  rt->frame(1.0 / 60);
  EXPECT_EQ(rt->commits.count, 2u) << "nothing changed: no commit";
}

TEST(FrameTurn, TimeScaleZeroFreezesMotionAndClearsAnimationSources) {
  Fixture f;
  // At scale zero the half second below adds nothing to motion time. A source left set would keep
  // asking for frames that could not move anything, so it has to be cleared and the frame has to
  // return false.
  f.rt->clock.time_scale = 0;
  f.rt->turn.anim_sources = types::AnimSource::kTracks;
  EXPECT_FALSE(f.rt->frame_split(0, 0.5));
  EXPECT_EQ(f.rt->clock.motion, 0.0);
  EXPECT_EQ(f.rt->turn.anim_sources, 0);
}

TEST(PostedUpdates, NeedAFrameOnlyForWhatAFrameCarriesOut) {
  struct Case {
    const char* name;
    std::function<bool(FrameTurnModel&, el::tx::Tx&)> body;
    bool focused;
    // The value expected from `update_if`: whether the posted work needs a frame to take effect. A
    // body can return false and still need one through what it puts on the transaction.
    bool frame;
  };
  const std::vector<Case> cases{
      {"nothing", [](FrameTurnModel&, el::tx::Tx&) { return false; }, false, false},
      {"changed", [](FrameTurnModel&, el::tx::Tx&) { return true; }, false, true},
      {"scroll into view", [](FrameTurnModel&, el::tx::Tx& t) { t.scroll_into_view("row"); return false; }, false, true},
      {"wake only", [](FrameTurnModel&, el::tx::Tx& t) { t.wake_after(2s); return false; }, false, false},
      {"blur without focus", [](FrameTurnModel&, el::tx::Tx& t) { t.clear_focus = true; return false; }, false, false},
      {"blur with focus", [](FrameTurnModel&, el::tx::Tx& t) { t.clear_focus = true; return false; }, true, true},
      {"fonts already chosen",
       [](FrameTurnModel&, el::tx::Tx& t) { t.font_families = {{"Geist", "Geist"}}; return false; }, false, false},
      // Latching queues the refusal of the second dialog: that action needs a frame.
      {"second file dialog",
       [](FrameTurnModel&, el::tx::Tx& t) {
         for (int i = 0; i < 2; ++i) t.file_dialogs.push_back(Rc<std::optional<el::tx::FileDialogRequest>>::make(el::tx::FileDialogRequest{}));
         return false;
       },
       false, true},
      {"memo eviction dirties the view",
       [](FrameTurnModel&, el::tx::Tx& t) { t.memo_evictions.push_back("list"); return false; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // No node has this path, since the fixture has no view. That focus is set at all is enough to
    // turn the blur into work for a frame.
    if (c.focused) f.rt->focus.path = "field";
    EXPECT_EQ(f.rt->update_if(c.body), c.frame);
  }
  Fixture f;
  // The update is posted while the clock stands at 0 and carried out when it stands at 3. The wake
  // lands at 5, so the two seconds count from the frame that takes the request and not from the
  // post.
  f.rt->update_if([](FrameTurnModel&, el::tx::Tx& t) { t.wake_after(2s); return false; });
  EXPECT_FALSE(f.rt->stale());
  f.rt->clock.now = 3;
  f.rt->frame_split(0, 0);
  EXPECT_EQ(f.rt->clock.timers, (std::vector<double>{5}));
}

// What the commit's road choice hears from the frame: a resize alone may relay the committed
// nodes out; anything that may change the view asks for a full pass.
TEST(ViewportAndFocus, AResizeAloneLetsTheCommitRelayOut) {
  struct Case {
    const char* name;
    std::function<void(ModelRuntime<FrameTurnModel>&)> setup;
    bool relayout_ok, viewport_changed;
  };
  const Case cases[] = {
      {"a resize", [](ModelRuntime<FrameTurnModel>& rt) { rt.change_viewport(500, 300, 2); }, true, true},
      {"a resize and a dirty view",
       [](ModelRuntime<FrameTurnModel>& rt) {
         rt.change_viewport(500, 300, 2);
         rt.app.dirty = true;
       },
       false, true},
      {"a dirty view", [](ModelRuntime<FrameTurnModel>& rt) { rt.app.dirty = true; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The fixture starts with nothing to do, so the view is marked changed again to get a first
    // commit. The relayout under test works on committed nodes and needs one before it.
    f.rt->app.dirty = true;
    f.rt->frame(0);  // a first commit
    std::optional<std::pair<bool, bool>> seen;
    // The hook takes the place of the runtime's commit, so it has to call `commit` itself or
    // nothing would be applied. It reads the flags first, because the commit takes them.
    f.rt->turn.commit = [&](Runtime& r, el::tx::Tx& tx) {
      seen.emplace(r.commits.relayout_ok, r.commits.viewport_changed);
      r.commit(tx);
    };
    c.setup(*f.rt);
    f.rt->frame(1.0 / 60);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->first, c.relayout_ok);
    EXPECT_EQ(seen->second, c.viewport_changed);
    EXPECT_FALSE(f.rt->commits.relayout_ok) << "taken by the commit";
    EXPECT_FALSE(f.rt->commits.viewport_changed) << "cleared by the commit";
  }
}

TEST(ViewportAndFocus, SizeScaleAndContentHeight) {
  Fixture f;
  ModelRuntime<FrameTurnModel>& rt = *f.rt;
  // The fixture was built with exactly this size and scale, so nothing changes and no layout is
  // asked for.
  EXPECT_FALSE(rt.set_viewport(400, 300, 2));
  EXPECT_FALSE(rt.app.layout_dirty);
  EXPECT_TRUE(rt.set_viewport(500, 300, 3));
  EXPECT_TRUE(rt.app.layout_dirty);
  EXPECT_EQ(rt.motion.scene.store.pixel_scale, 3.0f);

  rt.app.layout_dirty = false;
  rt.window.fit_height = true;
  // The width and scale are the same and just the height differs, from 300 to 420. With
  // `fit_height` set that alone is no change and must not lay out again.
  EXPECT_FALSE(rt.change_viewport(500, 420, 3));  // the content decides the height
  EXPECT_FALSE(rt.app.layout_dirty);
  // The first frame has been shown and the content settled on 420. A height of 600 does not come
  // from the content, so the stored height is dropped and a layout is due.
  rt.turn.first_frame_shown = true;
  rt.commits.window_height.content_height = 420;
  rt.set_viewport(500, 600, 3);  // the user resized the window
  EXPECT_FALSE(rt.commits.window_height.content_height);
  EXPECT_TRUE(rt.app.layout_dirty);
  // NaN compares unequal to every number, itself included, so a NaN width counts as a change. The
  // first half checks that the build keeps this rule.
  EXPECT_TRUE(std::isnan(0.0f / 0.0f) && rt.set_viewport(std::nanf(""), 600, 3));
}

TEST(ViewportAndFocus, WindowFocusRunsTheFunctionOncePerChange) {
  Fixture f;
  ModelRuntime<FrameTurnModel>& rt = *f.rt;
  int calls = 0;
  rt.set_window_focus([&](FrameTurnModel&, bool, el::tx::Tx&) { ++calls; });
  rt.window_focus(true);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(rt.frame_input.actions.entries.size(), 1u);
  EXPECT_EQ(rt.frame_input.actions.entries[0].action.index(), action::kWindowFocus);

  // The entry queued by gaining focus is removed, so the count at the end covers what losing it
  // queued.
  rt.frame_input.actions.entries.clear();
  // The delay is due far ahead, at 9, so an empty list afterwards means that losing the window
  // focus dropped it and not that it fired.
  rt.pointer.hover_delays = {{"a", true, 9}};
  rt.window_focus(false);
  // The repeated call is no change: the function count stays at 2 and no second reset of held
  // input is queued.
  rt.window_focus(false);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(rt.turn.window_inactive && rt.pointer.hover_delays.empty());
  size_t resets = 0;
  for (const auto& q : rt.frame_input.actions.entries) resets += q.action.index() == action::kPhysical;
  EXPECT_EQ(resets, 1u);
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

// Watched layout reads are polled each frame while they settle: a read that moved asks for a
// commit named "read"; after four such commits in a row the reads are no longer polled.
TEST(FrameTurn, MovedLayoutReadsCommitWhileTheySettle) {
  const auto view = [](const FrameTurnModel&, cx::Cx& cx) {
    // The view notes a read of "me" although it adds that element further down. The read is
    // answered from the last layout, which is why two frames run before the test takes its
    // baseline.
    layout_read::note_read_at(cx.reads.borrow_mut().reads(), "me", std::nullopt, 0);
    cx.read_layout = true;
    std::vector<el::El> children;
    children.push_back(el::group().key("me").size(50, 20));
    return el::group().key("root").children(std::move(children));
  };
  // The counter stands for commits already made in a row: 3 is the last value that still polls and
  // 4 the first that does not.
  for (const uint32_t settle_commits : {0u, 3u, 4u}) {
    auto rt = ModelRuntime<FrameTurnModel>::with_text({}, view, false, test::bare_text(), 400, 300, 2);
    rt->frame(1.0 / 60);
    rt->frame(1.0 / 60);
    const uint64_t before = rt->commits.count;
    uint16_t causes = 0;
    rt->turn.commit = [&](Runtime& r, el::tx::Tx& tx) {
      causes |= r.turn.current_causes;
      r.commit(tx);
    };
    // The size equals the laid-out one and only the place differs, so a read counts as moved even
    // when the element did not change its size.
    rt->measure.layout_seen.seen.rects["me"] = layout_read::Rect{0, 100, 50, 20};  // last seen elsewhere
    rt->turn.settle_counter = settle_commits;
    rt->frame(1.0 / 60);
    const bool polled = settle_commits <= 3;
    EXPECT_EQ(rt->commits.count - before, polled ? 1u : 0u) << settle_commits;
    // With polling stopped no commit runs, so the hook is never called and the gathered causes
    // stay 0.
    EXPECT_EQ(causes, polled ? frame::Cause::kRead : 0) << settle_commits;
  }
}

// Sixty frames of a real view with a 0.1-s timer and one posted update: a commit for the first
// frame, one per timer tick and one for the update, none in between; every frame draws the view.
TEST(FrameTurn, SixtyHeadlessFramesCommitOnlyWhenSomethingChanged) {
  const auto view = [](const FrameTurnModel& m, cx::Cx&) {
    el::El bar = el::group().key("bar").h(m.change ? 40.0f : 20.0f);
    // The fill gives the bar something to draw. The test counts frames whose output is not empty,
    // and this is the only painted element in the view.
    bar.visual.fill = color::Color{0.2f, 0.4f, 0.8f, 1};
    std::vector<el::El> children;
    children.push_back(std::move(bar));
    return el::group().key("root").children(std::move(children));
  };
  auto rt_owned = ModelRuntime<FrameTurnModel>::with_text({}, view, false, test::bare_text(), 400, 300, 2);
  ModelRuntime<FrameTurnModel>& rt = *rt_owned;
  int ticks = 0;
  rt.app.poll = [&](states::States&, el::tx::Tx& tx, double now) {
    // Tick number n is due at n tenths of a second. The poll can run in frames between two ticks,
    // so it has to turn those down without claiming a change.
    if (now < 0.1 * (ticks + 1)) return false;
    ++ticks;
    tx.wake_after(100ms);
    return true;
  };
  // A tick arms the wake for the next one, so the first has to be scheduled from outside.
  rt.schedule_wakes_from({{0, 100'000'000}}, 0);
  std::vector<uint16_t> causes;
  rt.turn.commit = [&](Runtime& r, el::tx::Tx& tx) {
    causes.push_back(r.turn.current_causes);
    r.commit(tx);
  };
  size_t frames_drawn = 0;
  for (int i = 0; i < 60; ++i) {
    // Frame 33 starts at about 0.55 s, between the ticks at 0.5 and 0.6. The update therefore gets
    // a commit of its own and does not share one with a tick, which the count below relies on.
    if (i == 33) rt.update_if([](FrameTurnModel& m, el::tx::Tx&) { m.change = true; return true; });
    rt.frame(1.0 / 60);
    frames_drawn += !rt.output.instances.empty();
  }
  // Sixty frames make one second, so the tenth tick falls on the very end of the run. Rounding
  // decides whether it is reached, hence at least nine.
  EXPECT_GE(ticks, 9);
  // The sum uses the ticks that really ran: nine ticks give eleven commits, one of them for the
  // first frame and one for the update.
  EXPECT_EQ(causes.size(), size_t(ticks + 2));
  for (const uint16_t c : causes) EXPECT_NE(c, 0);
  EXPECT_EQ(rt.commits.count, causes.size()) << "every commit applied";
  EXPECT_EQ(frames_drawn, 60u) << "the bar is drawn in every frame";
  ASSERT_EQ(rt.tree.nodes.size(), 2u);
  EXPECT_EQ(rt.tree.nodes[1].layout_result[7], 40.0f) << "the posted update is laid out";
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

// A repeat tick's screen point: scaled, rounded, offset by the window origin; a far origin
// saturates instead of wrapping.
TEST(FrameTurn, RepeatTickScreenPointsSaturate) {
  struct Case {
    float point, scale;
    int32_t origin, pixel;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  // The first row is 10 * 2 + 100 = 120. Halves round away from zero: 4.5 gives 5 and -4.5 gives
  // -5. Adding 20 to an origin five below the maximum stays at the maximum, and a NaN point counts
  // as 0, which leaves the origin 7.
  for (const Case& c : std::vector<Case>{{10, 2, 100, 120},
                                         {2.25f, 2, 0, 5},
                                         {-2.25f, 2, 0, -5},
                                         {10, 2, kMax - 5, kMax},
                                         {-10, 2, kMin + 5, kMin},
                                         {1e30f, 2, 10, kMax},
                                         {std::nanf(""), 2, 7, 7}})
    EXPECT_EQ(frame::screen_pixel(c.point, c.scale, c.origin), c.pixel) << c.point << " " << c.origin;

  // A due repeat of a press that ended is simply disarmed.
  Fixture f;
  // The repeat is due at 0.01 and the step below ends at 0.02, so it is due for certain. No press
  // is held in this fixture, so there is nothing to repeat.
  f.rt->turn.press_repeat = {{"button", 0.01}};
  f.rt->frame_step(0.02, 0, 0.02);
  EXPECT_FALSE(f.rt->turn.press_repeat);
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

// The window host's frame clock drives the runtime through `frame_split`.
TEST(FrameTurn, TheFrameClockDrivesTheRuntime) {
  Fixture f;
  // A fixed instant instead of the real time: the gaps below are exact and do not depend on how
  // fast the test runs.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1s;
  vorn::frame::clock::FrameClock clock(t0);
  const auto [more, step] = clock.advance(*f.rt, t0 + 100ms, false);
  EXPECT_FALSE(more);
  // The runtime keeps the instant it was handed, while its own clock moves by the step alone. Here
  // 100 ms pass outside and 1/120 s inside.
  EXPECT_EQ(f.rt->turn.frame_instant, t0 + 100ms);
  EXPECT_NEAR(f.rt->clock.now, step, 1e-12);
  EXPECT_NEAR(step, 1.0 / 120, 1e-12) << "after a rest: one short step";
  // While motion runs the whole gap is stepped, capped at 0.25 s.
  f.rt->turn.animating = true;
  const double before = f.rt->clock.now;
  // The gap since the last call is 2100 - 100 = 2000 ms. The cap cuts it to 0.25 s, and the
  // runtime's clock has to move by that same amount.
  const double step2 = clock.advance(*f.rt, t0 + 2100ms, false).second;
  EXPECT_NEAR(step2, 0.25, 1e-12);
  EXPECT_NEAR(f.rt->clock.now - before, 0.25, 1e-9);
  EXPECT_EQ(f.rt->turn.frame_instant, t0 + 2100ms);
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

// A commit over the budget says why the frame step ran it: the causes the turn keeps for the
// commit running now.
TEST(FrameTurn, TheCommitBudgetLineNamesTheCommitsCauses) {
  namespace budget = diagnostics::perf_warn::budget;
  const auto view = [](const FrameTurnModel&, cx::Cx&) { return el::group().key("root").size(50, 20); };
  auto rt = ModelRuntime<FrameTurnModel>::with_text({}, view, false, test::bare_text(), 400, 300, 2);
  // So small that any commit exceeds it. The override holds beyond this test, so it is taken back
  // below before anything can fail.
  budget::override_budget(1e-9);
  // This state also outlives a test. It is reset before the frame so that an earlier report cannot
  // affect this one, and again afterwards for the tests that follow.
  budget::PRINTED.reset();
  ::testing::internal::CaptureStderr();
  rt->frame(1.0 / 60);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  budget::override_budget(std::nullopt);
  budget::PRINTED.reset();
  EXPECT_NE(printed.find("vorn: commit took "), std::string::npos) << printed;
  // The runtime is new and its view has not been built yet, so "dirty" is the cause that its first
  // commit has to name.
  EXPECT_NE(printed.find("; committed for dirty"), std::string::npos) << printed;
}

}  // namespace
}  // namespace vorn::runtime
