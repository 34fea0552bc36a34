// Interaction timing against a recording tracker: the names a handled action goes by, when the
// frame and the present close an interaction, and what a slow one is sent with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/src/view/memo/declare.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::interaction_timing {
namespace {

using vorn::input::time::Instant;

// Every timing hook of a runtime is replaced by a closure that logs its call, and the tests
// compare those logs after running actions, frames, presents and commits. Hooks that ask for a
// name get one made from the request, so the log shows which path or word was asked for. Hooks
// that can close an interaction hand back whatever the test put in `closes` beforehand; a record
// handed back there is rolled up and, if slow, sent with figures about the tree. The closures hold
// the tracker by address, so it must stay in place for as long as the runtime may call them.
Name named(std::string text) { return Name{std::make_shared<const std::string>(std::move(text)), 7}; }

// Stands in for the tracing service: records every hook call, answers closes with `closes`.
struct Tracker {
  std::vector<std::string> calls;        // tracker operations, in order
  std::vector<std::string> names;        // name-table requests
  std::optional<Finished> closes;        // what the next close hands back
  // Present time and, where known, display time, exactly as handed to the finish hook.
  std::vector<std::pair<Instant, std::optional<Instant>>> finished_at;
  // One entry for each built call, so back() belongs to the latest frame.
  std::vector<uint32_t> shaped;
  std::vector<Slow> sent;

  void install(Runtime& rt) {
    rt.dispatch.timing.gate = Timing::Gate::On;
    auto& h = rt.dispatch.timing.hooks;
    // An absent screen or modal is logged as "-", while the name handed back for an absent screen
    // is "R:root". The log and the returned name therefore differ on purpose.
    h.route = [this](std::optional<std::string_view> screen, std::optional<std::string_view> modal) {
      names.push_back(fmt::format("route {} {}", screen.value_or("-"), modal.value_or("-")));
      return named(fmt::format("R:{}", screen.value_or("root")));
    };
    h.control = [this](std::string_view path) {
      names.push_back(fmt::format("control {}", path));
      return named(fmt::format("C:{}", path));
    };
    h.fixed = [this](std::string_view word) {
      names.push_back(fmt::format("fixed {}", word));
      return named(std::string(word));
    };
    h.noted = [this](const Note& note, auto, auto, auto) {
      calls.push_back(fmt::format("noted {} {} {}", note.action, note.route.view(), note.control.view()));
    };
    h.built = [this](uint32_t n) {
      calls.push_back("built");
      shaped.push_back(n);
    };
    h.frame_begins = [this](bool measure) {
      calls.push_back(fmt::format("begins {}", measure));
      // The exchange makes `closes` good for one answer: the next begin or finish gets nothing
      // unless the test sets it again.
      return std::exchange(closes, std::nullopt);
    };
    h.finish = [this](Instant presented, std::optional<Instant> display) {
      calls.push_back("finish");
      finished_at.push_back({presented, display});
      return std::exchange(closes, std::nullopt);
    };
    h.roll = [this](bool force) { calls.push_back(fmt::format("roll {}", force)); };
    h.send = [this](Slow slow) {
      calls.push_back("send");
      sent.push_back(std::move(slow));
    };
    h.flush = [this] { calls.push_back("flush"); };
  }
  // Only the operation log is emptied. The names, shaped counts and sent records keep growing,
  // which is why later checks use back() or a higher index.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

TEST(InteractionTiming, AHandledActionIsNamedThroughTheNameTable) {
  struct Case {
    const char* name;
    std::function<void(test::DispatchWindow&)> setup;  // after a 400 x 300 keyed page with page/b
    action::Action action;
    std::vector<std::string> names;
  };
  // Node 0 is the page. Changing this one value of its laid-out box is enough for it to stop
  // naming the screen: the route request becomes "route - -" while the control keeps its full
  // path.
  const auto small_page = [](test::DispatchWindow& w) { w.rt->tree.nodes[0].layout_result[6] = 100; };
  for (const Case& c : std::vector<Case>{
           {"a press inside a keyed page covering the window", [](test::DispatchWindow&) {}, action::Press{"page/b"},
            {"route page -", "control page/b"}},
           {"the same press inside an open modal",
            [](test::DispatchWindow& w) { w.rt->focus.modal = w.add("sheet", std::nullopt, {0, 0, 10, 10}); },
            action::Press{"page/b"}, {"route page sheet", "control page/b"}},
           {"a press with no keyed ancestor covering half the window", small_page, action::Press{"page/b"},
            {"route - -", "control page/b"}},
           {"a key with nothing focused", [](test::DispatchWindow&) {},
            action::Key{edit::keys::KeyEvent::text("a"), false, false}, {"route - -", "fixed window"}},
       }) {
    SCOPED_TRACE(c.name);
    test::DispatchWindow w;
    const size_t page = w.add("page", std::nullopt, {0, 0, 400, 300});
    const size_t b = w.add("page/b", page, {10, 10, 20, 20});
    w.handlers(b).press = w.recorder("b");
    // Accepts every key, so the case with nothing focused counts as handled and is timed; its
    // control is then the fixed word "window".
    w.rt->app.on_key = [](states::States&, const edit::keys::KeyEvent&, el::tx::Tx&) { return true; };
    c.setup(w);
    Tracker tracker;
    tracker.install(*w.rt);
    EXPECT_TRUE(w.run(c.action));
    EXPECT_EQ(tracker.names, c.names);
    ASSERT_EQ(tracker.calls.size(), 1u) << "every handled action is timed, screen or not";
    EXPECT_TRUE(tracker.calls[0].starts_with("noted "));
  }
}

struct Counter {
  int presses = 0;
};

// A keyed page with a button, on virtual time.
std::unique_ptr<ModelRuntime<Counter>> button_window() {
  const auto view = [](const Counter&, cx::Cx&) {
    std::vector<el::El> children;
    children.push_back(el::text("Save").key("save").on_press<Counter>([](Counter& c) { ++c.presses; }));
    return el::group().key("page").size(400, 300).children(std::move(children));
  };
  return ModelRuntime<Counter>::with_text({}, view, false, testing::geist_text(), 400, 300, 1);
}

TEST(InteractionTiming, AnInteractionClosesAtThePresentOrWhenTheNextFrameBegins) {
  auto rt = button_window();
  Tracker tracker;
  tracker.install(*rt);
  constexpr double kDt = 1.0 / 60;

  // No action is waiting, so the frame begins with false. It also builds the view for the first
  // time, which is why there is text to shape.
  rt->frame(0);
  EXPECT_EQ(tracker.take(), (std::vector<std::string>{"begins false", "built"}));
  ASSERT_EQ(tracker.shaped.size(), 1u);
  EXPECT_GE(tracker.shaped[0], 1u) << "the first frame shapes the button's title";

  // The normal close: the frame that ran the handler is built, then presented.
  rt->frame_input.actions.push(action::Press{"page/save"});
  // A single frame takes the queued press, runs its handler and builds the result, so the note
  // falls between begin and built. The flag is true here because an action was waiting when the
  // frame began.
  rt->frame(kDt);
  EXPECT_EQ(rt->model.presses, 1);
  EXPECT_EQ(tracker.take(), (std::vector<std::string>{"begins true", "noted on_press R:page C:page/save", "built"}));
  EXPECT_EQ(tracker.shaped.back(), 0u) << "nothing new to shape";
  const Instant presented = Instant{} + std::chrono::seconds(3), display = presented + std::chrono::milliseconds(4);
  // A default record is not slow, so the expected log has no send between finish and roll.
  tracker.closes = Finished{};
  rt->interaction_presented(presented, display);
  EXPECT_EQ(tracker.take(), (std::vector<std::string>{"finish", "roll false"})) << "a fast one is only rolled up";
  ASSERT_EQ(tracker.finished_at.size(), 1u);
  EXPECT_EQ(tracker.finished_at[0].first, presented);
  EXPECT_EQ(tracker.finished_at[0].second, display);

  // A frame that draws nothing after it: the next frame's start closes it, and a slow one is sent.
  rt->frame_input.actions.push(action::Press{"page/save"});
  // This frame handles a press but no present follows, which leaves its interaction to the next
  // frame. Its own log is thrown away below.
  rt->frame(kDt);
  tracker.take();
  tracker.closes = Finished{{}, true, kNoCause};
  // The record comes back from the begin hook, so sending and rolling up happen before this
  // frame's built. The flag is false again, as nothing is queued.
  rt->frame(kDt);
  EXPECT_EQ(tracker.take(), (std::vector<std::string>{"begins false", "send", "roll false", "built"}));
  ASSERT_EQ(tracker.sent.size(), 1u);
  EXPECT_EQ(tracker.sent[0].nodes, rt->tree.nodes.size());
  EXPECT_EQ(tracker.sent[0].cause, kCauseQueued) << "no cause goes out as queued";

  // The previous begin used up `closes`, so this finish gets no record. A present may also come
  // without a display time.
  rt->interaction_presented(presented, std::nullopt);
  EXPECT_EQ(tracker.take(), std::vector<std::string>{"finish"}) << "nothing closed: nothing more";

  // The run ends after a frame that was built and never presented: it closes as at a frame's
  // start, the rollup goes out at once and the exporter is flushed.
  rt->frame_input.actions.push(action::Press{"page/save"});
  rt->frame(kDt);
  tracker.take();
  tracker.closes = Finished{{}, true, kCauseCpu};
  // The ordinary close comes first and rolls up without force, then the forced rollup follows. The
  // flush is last, so it comes after everything that was sent or rolled up.
  rt->interaction_run_ends();
  EXPECT_EQ(tracker.take(), (std::vector<std::string>{"begins false", "send", "roll false", "roll true", "flush"}));
  ASSERT_EQ(tracker.sent.size(), 2u);
  EXPECT_EQ(tracker.sent[1].cause, kCauseCpu);

  // Timing off: the tracker hears nothing.
  rt->dispatch.timing.gate = Timing::Gate::Off;
  rt->frame_input.actions.push(action::Press{"page/save"});
  rt->frame(kDt);
  rt->interaction_presented(presented, display);
  rt->interaction_run_ends();
  EXPECT_TRUE(tracker.calls.empty());
  // Three presses were timed and the fourth ran with the gate off: the gate silences the hooks but
  // does not stop handlers.
  EXPECT_EQ(rt->model.presses, 4);
}

// Three memo cards; `changed` is built anew.
el::El cards(int changed) {
  std::vector<el::El> out;
  for (int c = 0; c < 3; ++c) {
    const std::string key = "card" + std::to_string(c);
    // The number is what the memo compares between commits. cards(-1) gives all three 0, so a
    // following cards(1) changes it for card1 alone and the other two can be carried over.
    out.push_back(memo::declare(key, c == changed ? 1 : 0, [&] {
      std::vector<el::El> rows;
      for (int r = 0; r < 3; ++r) rows.push_back(el::group().key("r" + std::to_string(r)).size(10, 10));
      return el::group().key(key).children(std::move(rows));
    }));
  }
  return el::group().key("page").children(std::move(out));
}

TEST(InteractionTiming, ASlowInteractionIsSentWithWhatItsCommitsRebuilt) {
  struct Case {
    const char* name;
    bool slow;
    uint8_t cause;
    // Counts include descendants: card1 has itself and three rows, 4, and the page adds itself to
    // make 5. Rows r1 and r2 are rebuilt as well, but the expected list stops at three entries.
    std::vector<std::pair<std::string, size_t>> rebuilt;  // none when not sent
  };
  for (const Case& c : std::vector<Case>{
           {"slow, the tracker's cause kept", true, kCauseBlocked,
            {{"C:page", 5}, {"C:page/card1", 4}, {"C:page/card1/r0", 1}}},
           {"fast: nothing sent", false, kNoCause, {}},
       }) {
    SCOPED_TRACE(c.name);
    testing::Window w;
    Tracker tracker;
    // The tracker must be installed before the commits, because reused runs are collected only
    // while timing is on.
    tracker.install(*w.rt);
    *w.view = [](cx::Cx&) { return cards(-1); };
    w.rt->commit(w.rt->transaction());
    w.rt->dispatch.reused.clear();  // the first commit built everything
    *w.view = [](cx::Cx&) { return cards(1); };
    w.rt->commit(w.rt->transaction());
    // One page and three cards of four nodes each make 13. With 8 carried over, 5 are left, the
    // same figure the rebuilt list gives for the page.
    ASSERT_EQ(w.rt->tree.nodes.size(), 13u);
    size_t reused = 0;
    for (const auto& [first, count] : w.rt->dispatch.reused) reused += count;
    EXPECT_EQ(reused, 8u) << "two cards of four nodes carried over whole";

    Finished record;
    record.slow = c.slow;
    record.cause = c.cause;
    record.measured.handler_ms = 2.5;
    // The record is handed over directly, without a frame or present, so the figures sent can come
    // only from the two commits and from the record itself.
    w.rt->interaction_finished(record);
    EXPECT_TRUE(w.rt->dispatch.reused.empty()) << "emptied at every close";
    // The rollup is the last call in both cases, whether or not a send went before it.
    EXPECT_EQ(tracker.take().back(), "roll false");
    if (!c.slow) {
      EXPECT_TRUE(tracker.sent.empty());
      continue;
    }
    ASSERT_EQ(tracker.sent.size(), 1u);
    const Slow& slow = tracker.sent[0];
    EXPECT_EQ(slow.nodes, 13u);
    EXPECT_EQ(slow.reused_nodes, 8u);
    EXPECT_EQ(slow.cause, c.cause);
    EXPECT_EQ(slow.measured.handler_ms, 2.5) << "the measurement passes through";
    std::vector<std::pair<std::string, size_t>> rebuilt;
    for (const auto& [name, count] : slow.rebuilt) rebuilt.emplace_back(std::string(name.view()), count);
    EXPECT_EQ(rebuilt, c.rebuilt) << "named by the name table's control names";
  }
}

TEST(InteractionTiming, CommitsKeepNoReusedListWhileTimingIsOff) {
  testing::Window w;
  *w.view = [](cx::Cx&) { return cards(-1); };
  // From the second commit on, the cards' numbers are unchanged and there would be runs to record.
  // No tracker is installed here, so no close would come to clear them.
  for (int i = 0; i < 3; ++i) w.rt->commit(w.rt->transaction());
  EXPECT_TRUE(w.rt->dispatch.reused.empty()) << "nothing would ever empty it";
}

}  // namespace
}  // namespace vorn::runtime::interaction_timing
