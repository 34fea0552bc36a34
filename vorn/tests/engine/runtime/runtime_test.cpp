// The runtime record: construction and defaults, the clock and timers with the host's wake
// decisions, window title requests and the event log.
#include <gtest/gtest.h>

#include <chrono>

#include "vorn/src/view/el/el.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/engine/runtime/event_log.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {
namespace {

using namespace std::chrono_literals;

// Tests the runtime without a window, mostly on virtual time: a test writes the clock, timers and
// pending requests directly, calls one of the wake functions and reads back the timers and flags.
// Requests start out in frame_input.tx; the polling calls latch them and turn wakes into timers.
// resting() gives the idle runtime that most tests begin from, so whatever a call reports comes
// from what the test changed. The later tests cover window titles, the event log and the check
// that lets an unchanged node be skipped, for which CleanPair builds a matching pair.
std::unique_ptr<text::TextSystem> bare_text() {
  text::TextSystem::Options options;
  // Calling emplace() sets the option to an empty list, which is different from leaving it unset.
  options.system_files.emplace();  // no installed fonts: nothing here lays out text
  // The "same families" and "other families" poll cases below compare against this pair, so
  // changing it changes what they expect.
  return std::make_unique<text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                            std::pair<std::string, std::string>{"Geist", "Geist"},
                                            std::move(options));
}

struct Model {
  int polls = 0;
};

// A runtime at rest on virtual time: nothing dirty, nothing queued.
std::unique_ptr<ModelRuntime<Model>> resting() {
  // No start time is set, so the clock stays at the stored clock.now and a test moves time by
  // assigning to it.
  auto rt = ModelRuntime<Model>::with_text({}, nullptr, false, bare_text(), 400, 300, 2);
  // A new runtime starts dirty, and that alone would make resting_wake() answer 2 in every case.
  rt->app.dirty = false;
  return rt;
}

TEST(RuntimeRecord, ConsecutiveRuntimesTakeConsecutiveScrollBarIds) {
  const auto first = resting();
  const auto second = resting();
  EXPECT_GE(first->window.scroll_bars.id, 1u);
  // The first id depends on how many runtimes this process made earlier, so only the step between
  // the two is exact. A runtime created between them would break it.
  EXPECT_EQ(second->window.scroll_bars.id, first->window.scroll_bars.id + 1);
}

TEST(RuntimeRecord, FreshRuntimeHoldsTheInitialValues) {
  const auto rt = ModelRuntime<Model>::with_text({}, nullptr, true, bare_text(), 640, 480, 3);
  EXPECT_TRUE(rt->app.dirty && rt->window.visible && rt->window.dark);
  EXPECT_FALSE(rt->window.theme_dark || rt->app.layout_dirty || rt->window.fit_height || rt->app.keys_settled || rt->app.read_layout);
  EXPECT_FALSE(rt->clock.start.has_value());
  EXPECT_EQ(rt->clock.now, 0.0);
  EXPECT_EQ(rt->clock.time_scale, 1.0f);
  EXPECT_EQ(rt->clock.motion, 0.0);
  EXPECT_TRUE(rt->clock.timers.empty());
  EXPECT_FALSE(rt->clock.wake.pending || rt->clock.wake.polled);
  EXPECT_TRUE(rt->tree.nodes.empty() && rt->tree.measured.empty() && rt->frame_input.actions.empty());
  EXPECT_EQ(rt->tree.next_node_id, 1u);
  EXPECT_EQ(rt->tree.generation, 0u);
  EXPECT_EQ(rt->window.viewport, (std::array<float, 2>{640, 480}));
  EXPECT_EQ(rt->motion.scene.store.pixel_scale, 3.0f);
  EXPECT_EQ(rt->window.scroll_bars.style, (std::array<uint8_t, 3>{1, 0, 1}));
  EXPECT_EQ(rt->window.accent[0], (color::Color{0.0f, 0.194618f, 1.0f, 1.0f}));
  EXPECT_EQ(rt->window.accent[3], (color::Color{0.003035f, 0.230740f, 1.0f, 0.5f}));
  EXPECT_FALSE(rt->window.title.text || rt->window.title.changed);
  EXPECT_FALSE(rt->tracing.names || rt->motion.tape || rt->app.poll || rt->app.on_key);
  // The values 0 and 1 are real requests, for light and dark, so "nothing asked" needs a value of
  // its own.
  EXPECT_EQ(rt->frame_input.tx.theme, el::tx::Tx::kNoTheme);
  EXPECT_FALSE(rt->frame_input.tx.holds_frame_requests());
}

TEST(RuntimeRecord, TheKeycapsRuntimeAsksForInterWithoutFontData) {
  // Which faces "Inter" resolves to is the text system's business; the request is the runtime's.
  const auto rt = ModelRuntime<Model>::make({}, [](const Model&, cx::Cx&) { return el::El(); }, false, 100, 50, 1);
  EXPECT_EQ(rt->text->families(), (std::pair<std::string, std::string>{"Inter", "Inter"}));
  EXPECT_TRUE(rt->app.view);
}

TEST(Clock, PollAloneDropsTimersDueAtNowAndMergesEqualWakes) {
  auto rt = resting();
  rt->clock.now = 2.0;
  rt->clock.timers = {1.0, 2.0, 2.5};
  rt->frame_input.tx.wake_after(1s);
  rt->frame_input.tx.wake_after(1s);
  rt->frame_input.tx.wake_after(500ms);  // 2.5 is listed already
  EXPECT_FALSE(rt->poll_alone());  // no poll function
  // With now at 2.0, the timers at 1.0 and 2.0 are dropped, because one that equals now is due.
  // The two one-second wakes both land on 3.0 and merge, and the half-second wake lands on the 2.5
  // already listed.
  EXPECT_EQ(rt->clock.timers, (std::vector<double>{2.5, 3.0}));
  EXPECT_TRUE(rt->frame_input.tx.wakes.empty());
}

TEST(Clock, PollAloneRunsThePollAndJudgesItsRequests) {
  struct Case {
    const char* name;
    std::function<bool(Model&, el::tx::Tx&)> poll;
    // The expected return value of poll_alone(). It can be true while the model stays clean: a
    // scroll request or a change of font families needs a frame but does not set app.dirty.
    bool needs_frame;
    bool dirty;
  };
  const Case cases[] = {
      {"quiet poll", [](Model&, el::tx::Tx&) { return false; }, false, false},
      {"model changed", [](Model&, el::tx::Tx&) { return true; }, true, true},
      {"dark theme asked", [](Model&, el::tx::Tx& tx) { tx.theme = 1; return false; }, true, true},
      {"light theme, already light", [](Model&, el::tx::Tx& tx) { tx.theme = 0; return false; }, false, false},
      {"focus cleared, nothing focused", [](Model&, el::tx::Tx& tx) { tx.clear_focus = true; return false; }, false, false},
      {"same families", [](Model&, el::tx::Tx& tx) { tx.font_families = {{"Geist", "Geist"}}; return false; }, false, false},
      {"other families", [](Model&, el::tx::Tx& tx) { tx.font_families = {{"Inter", "Geist"}}; return false; }, true, false},
      {"scroll request", [](Model&, el::tx::Tx& tx) { tx.scroll_into_view("row"); return false; }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This runtime is light, has nothing focused and uses Geist for both families. Requests that
    // match this state change nothing and must not cost a frame.
    auto rt = resting();
    // The case is captured by reference, which holds because the runtime is destroyed at the end
    // of each round.
    rt->app.poll = [&c](states::States& s, el::tx::Tx& tx, double) {
      ++s.get<Model>().polls;
      return c.poll(s.get<Model>(), tx);
    };
    EXPECT_EQ(rt->poll_alone(), c.needs_frame);
    EXPECT_EQ(rt->app.dirty, c.dirty);
    EXPECT_EQ(rt->model.polls, 1);
    EXPECT_EQ(rt->frame_input.tx.theme, el::tx::Tx::kNoTheme);  // latched, not left pending
  }
}

TEST(Clock, RestingWakeAnswersBusyPolledOrResting) {
  struct Case {
    const char* name;
    std::function<void(Runtime&)> setup;
    // 2 means that work was already waiting when the host asked, 1 that polling or a zero wake
    // turned something up, and 0 that the host may rest.
    uint8_t answer;
  };
  // The limits differ by kind. A timer equal to now is due, so 1.0 at now 1 gives 2. A help tag
  // counts only while it lies more than 1e-6 s ahead: 2e-6 gives 2, while 0.5e-6 or a time already
  // past gives 0. A changed live value is ignored while the window is hidden.
  const Case cases[] = {
      {"nothing to do", [](Runtime&) {}, 0},
      {"dirty", [](Runtime& rt) { rt.app.dirty = true; }, 2},
      {"layout dirty", [](Runtime& rt) { rt.app.layout_dirty = true; }, 2},
      {"queued action", [](Runtime& rt) { rt.frame_input.actions.push(action::VisibleRows{"list", {0, 3}}); }, 2},
      {"frame request pending", [](Runtime& rt) { rt.frame_input.tx.scroll_into_view("row"); }, 2},
      {"clock catch-up", [](Runtime& rt) { rt.clock.catch_up = {{1.0, 2.0}}; }, 2},
      {"timer due at now", [](Runtime& rt) { rt.clock.now = 1; rt.clock.timers = {1.0}; }, 2},
      {"timer later", [](Runtime& rt) { rt.clock.now = 1; rt.clock.timers = {1.5}; }, 0},
      {"help tag 2e-6 s ahead", [](Runtime& rt) { rt.clock.now = 1; rt.help.armed = 1 + 2e-6; }, 2},
      {"help tag within 1e-6 s", [](Runtime& rt) { rt.clock.now = 1; rt.help.armed = 1 + 0.5e-6; }, 0},
      {"help tag past", [](Runtime& rt) { rt.clock.now = 1; rt.help.armed = 0.5; }, 0},
      {"title waiting for the host", [](Runtime& rt) { rt.window.title.set("Notes"); }, 2},
      {"live value changed", [](Runtime& rt) { rt.live_values.wake->pending = true; }, 2},
      {"live value changed while hidden", [](Runtime& rt) { rt.live_values.wake->pending = true; rt.window.visible = false; }, 0},
      {"zero wake without poll", [](Runtime& rt) { rt.frame_input.tx.wake_after(0s); }, 1},
      {"later wake without poll", [](Runtime& rt) { rt.frame_input.tx.wake_after(1s); }, 0},
      {"poll asked for a zero wake",
       [](Runtime& rt) {
         // The poll reports no model change, but a wake after zero seconds still asks for another
         // turn at once, so the answer is 1 and not 0.
         rt.app.poll = [](states::States&, el::tx::Tx& tx, double) { tx.wake_after(0s); return false; };
       },
       1},
      {"poll changed the model",
       [](Runtime& rt) { rt.app.poll = [](states::States&, el::tx::Tx&, double) { return true; }; }, 1},
      {"poll asked for a title",
       [](Runtime& rt) {
         // A title asked for during the poll gives 1, while the title set before the call in the
         // case above gives 2, since that one was already waiting.
         rt.app.poll = [](states::States&, el::tx::Tx& tx, double) { tx.title = "Drafts"; return false; };
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = resting();
    c.setup(*rt);
    EXPECT_EQ(rt->resting_wake(), c.answer);
  }
}

TEST(Clock, RestingWakeSeesATimerThatCameDueOnTheWallClock) {
  // The last frame stored `now` = 0; ten seconds of wall time have passed since. The timer at
  // 5 s is due: the host must draw, and the timer must still be there for that frame.
  auto rt = resting();
  // A start time puts the clock on wall time, so about 10 s have passed although clock.now still
  // reads 0. Judged by the stored value, the timer at 5 s would seem to lie ahead and the host
  // would go on resting.
  rt->clock.start = std::chrono::steady_clock::now() - 10s;
  rt->clock.timers = {5.0};
  rt->app.poll = [](states::States&, el::tx::Tx&, double) { return false; };
  EXPECT_EQ(rt->resting_wake(), 2);
  EXPECT_EQ(rt->clock.timers, (std::vector<double>{5.0}));
  EXPECT_EQ(rt->model.polls, 0);
}

TEST(Clock, WakesCountFromWhenTheTimerFrameWasArmed) {
  auto rt = resting();
  rt->clock.now = 1.0;
  rt->frame_input.tx.wake_after(500ms);
  rt->resting_wake_frame(true);
  // Arming the timer frame stores the current time as the base for wakes that are still waiting.
  EXPECT_EQ(rt->clock.wake.pending, 1.0);
  EXPECT_TRUE(rt->clock.timers.empty());  // the wake waits for the frame or a cancel

  rt->clock.now = 1.3;  // virtual time: poll_hidden reads the stored value
  EXPECT_FALSE(rt->poll_hidden());
  // The wake counts from 1.0, when the frame was armed, and gives 1.5; counted from the poll at
  // 1.3 it would come late, at 1.8. Using the base also clears it.
  EXPECT_EQ(rt->clock.timers, (std::vector<double>{1.5}));
  EXPECT_FALSE(rt->clock.wake.pending);

  rt->frame_input.tx.wake_after(1s);
  rt->resting_wake_frame(true);
  rt->clock.now = 2.0;
  rt->cancel_timer_frame();
  // The second frame was armed at 1.3, so its one-second wake becomes 2.3 although the cancel
  // comes at 2.0. The timer at 1.5 is past by then but stays listed: cancelling adds the waiting
  // wakes and drops nothing.
  EXPECT_EQ(rt->clock.timers, (std::vector<double>{1.5, 2.3}));

  rt->frame_input.tx.wake_after(1s);
  rt->resting_wake_frame(false);  // not drawn by the host: counted from now
  EXPECT_EQ(rt->clock.timers, (std::vector<double>{1.5, 2.3, 3.0}));
}

TEST(Clock, PollHiddenWithADueTimerPollsAndSchedulesFromNow) {
  auto rt = resting();
  rt->clock.now = 2.0;
  rt->clock.timers = {1.0};
  rt->clock.wake.pending = 0.5;
  rt->frame_input.tx.wake_after(1s);
  EXPECT_FALSE(rt->poll_hidden());
  // The timer at 1.0 is due at 2.0, so the armed time of 0.5 no longer serves as the base: the
  // wake becomes 2.0 + 1 = 3.0, not 1.5. The due timer is dropped in the same call.
  EXPECT_EQ(rt->clock.timers, (std::vector<double>{3.0}));
}

TEST(Clock, FramePolledKeepsThePendingTimeOnlyWhenNoTimerWasDue) {
  struct Case {
    std::optional<double> pending;
    bool due;
    std::optional<double> polled;
  };
  for (const Case& c : {Case{1.5, false, 1.5}, Case{1.5, true, std::nullopt}, Case{std::nullopt, false, std::nullopt}}) {
    // `polled` starts at 9.0, a value no case expects, so a frame_polled() that left it alone
    // would fail. The pending time is used up whether or not it is carried over.
    timer_wake::TimerWake wake{c.pending, 9.0};
    wake.frame_polled(c.due);
    EXPECT_EQ(wake.polled, c.polled);
    EXPECT_FALSE(wake.pending);
  }
}

TEST(WindowRequests, TitleStartKeepsAnEarlierTitleAndSetMarksOnlyChanges) {
  window_requests::Title title;
  // start() fills in a title without marking it as changed, so the host is not asked to apply it.
  title.start("Wrenly");
  EXPECT_EQ(title.text, "Wrenly");
  EXPECT_FALSE(title.changed);

  title.set("Wrenly");  // same text as before: nothing to apply
  EXPECT_FALSE(title.changed);
  title.set("Notes");
  // Setting the same text again must not clear the mark, because the host has not applied the
  // first change yet.
  title.set("Notes");
  EXPECT_EQ(title.text, "Notes");
  EXPECT_TRUE(title.changed);

  title.changed = false;  // the host applied it
  title.start("Declared");
  // A title that is already there wins over the one given to start(), even after the host has
  // applied it.
  EXPECT_EQ(title.text, "Notes");
  EXPECT_FALSE(title.changed);
}

TEST(EventLog, TrimsItsOldestHalfWhenFull) {
  std::vector<std::string> log;
  for (int i = 0; i < 511; ++i) event_log::push(log, std::to_string(i));
  event_log::push(log, "511");
  EXPECT_EQ(log.size(), 512u);
  event_log::push(log, "512");
  // Reaching 512 entries trims nothing; the next push does. It first removes the oldest 256, "0"
  // to "255", and then appends, which leaves 256 + 1 = 257 entries with "256" in front.
  ASSERT_EQ(log.size(), 257u);
  EXPECT_EQ(log.front(), "256");
  EXPECT_EQ(log.back(), "512");
}

// Counts the events handed to an attached trace.
struct EventCounter final : vorn_motion::scene::SceneTrace {
  // Borrowed from the test: the scene owns the counter once it is attached, and the test still has
  // to read the events afterwards.
  std::vector<std::string>* seen;
  explicit EventCounter(std::vector<std::string>* out) : seen(out) {}
  // Frames, names and namespaces are ignored, so `seen` holds nothing but the texts passed to
  // event().
  void frame(std::span<const vorn_motion::scene::Presented>, std::span<const vorn_motion::props::NodeId>,
             std::span<const vorn_motion::store::MotionEvent>, double, std::span<const vorn_motion::scene::Intent>) override {}
  bool name(vorn_motion::props::NodeId, std::optional<std::string_view>) override { return false; }
  bool set_namespace(vorn_motion::props::NodeId, std::optional<std::pair<std::string_view, std::string_view>>) override {
    return false;
  }
  void event(std::string text) override { seen->push_back(std::move(text)); }
};

TEST(EventLog, RuntimeLogsOnlyWhileTracingButAlwaysFeedsAnAttachedTrace) {
  auto rt = resting();
  rt->log_event("ignored");
  EXPECT_TRUE(rt->tracing.log.empty());

  std::vector<std::string> traced;
  rt->motion.scene.trace = std::make_unique<EventCounter>(&traced);
  // `tracing.names` is still unset here, so this text reaches the attached trace but not the
  // runtime's own log.
  rt->log_event("untraced names");
  // Having a value at all is what turns the log on; the names inside may be empty.
  rt->tracing.names.emplace();
  rt->log_event("press row");
  EXPECT_EQ(rt->tracing.log, (std::vector<std::string>{"press row"}));
  EXPECT_EQ(traced, (std::vector<std::string>{"untraced names", "press row"}));
}

// A node pair that carried over unchanged, with its node present in the scene.
struct CleanPair {
  std::unique_ptr<ModelRuntime<Model>> rt = resting();
  types::Node fresh, old;
  CleanPair() {
    fresh.id = old.id = vorn_motion::props::NodeId{7};
    fresh.layout_result[4] = old.layout_result[4] = 10;
    // The check rejects a node that the scene does not know, so the shared id has to be inserted
    // first. The "unknown to the scene" case gets round this by moving both nodes to id 9.
    rt->motion.scene.insert_delayed(fresh.id, vorn_motion::scene::NodeInsert{}, false, 0);
  }
  bool clean(bool animate = false) const {
    // Without `animate` the check gets an empty list, so a running animation cannot count against
    // the node.
    const auto animating = animate ? memo_reuse::animating_nodes(rt->motion.scene.store) : std::vector<vorn_motion::props::NodeId>{};
    return rt->node_clean_for_apply(fresh, old, animating);
  }
};

TEST(CleanNode, EachStepCanRejectANode) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the cases capture nothing and make their change on
    // the pair they are given.
    void (*change)(CleanPair&);
    bool clean;
  };
  // Boxes are compared as numbers, not as bits: -0.0 equals 0, while a NaN rejects the node even
  // when both sides hold it. layout_result[0] may differ, as it does when the parent moves, but a
  // change in layout_result[7] counts as a resize.
  const Case cases[] = {
      {"unchanged", [](CleanPair&) {}, true},
      {"negative zero", [](CleanPair& p) { p.fresh.layout_result[5] = -0.0f; }, true},
      {"moved with its parent", [](CleanPair& p) { p.fresh.layout_result[0] = 50; }, true},
      {"other id", [](CleanPair& p) { p.fresh.id.value = 8; }, false},
      {"NaN box", [](CleanPair& p) { p.fresh.layout_result[6] = p.old.layout_result[6] = NAN; }, false},
      {"resized", [](CleanPair& p) { p.fresh.layout_result[7] = 1; }, false},
      {"unknown to the scene", [](CleanPair& p) { p.fresh.id.value = p.old.id.value = 9; }, false},
      {"old copy still landing", [](CleanPair& p) { p.old.layout_flags.group_rest = true; }, false},
      {"flies", [](CleanPair& p) { p.fresh.cold.deref_mut().flight = types::FlightName{}; }, false},
      {"exit held", [](CleanPair& p) { p.rt->paint.exit_holds.push_back(p.fresh.id); }, false},
      {"ratio changed", [](CleanPair& p) { p.rt->paint.ratio_changed.push_back(p.fresh.id); }, false},
      {"text without reveal", [](CleanPair& p) { p.fresh.text = Rc<el::text_spec::TextSpec>::make(); }, true},
      {"revealing without a state",
       [](CleanPair& p) {
         p.fresh.text = Rc<el::text_spec::TextSpec>::make();
         // The pace is what makes this text a revealing one; the case before it sets a text
         // without a pace and stays clean. With no entry in reveal_states there is nothing to show
         // that the reveal has finished.
         p.fresh.text->pace = 0.1f;
       },
       false},
      {"reveal of an earlier text",
       [](CleanPair& p) {
         p.fresh.text = Rc<el::text_spec::TextSpec>::make();
         p.fresh.text->pace = 0.1f;
         // A stamp that is off by one stands for a state left behind by another text, which says
         // nothing about this one.
         p.rt->motion.reveal_states[p.fresh.id].text_stamp = reveal_stamp(*p.fresh.text) + 1;
       },
       false},
      {"finished reveal",
       [](CleanPair& p) {
         p.fresh.text = Rc<el::text_spec::TextSpec>::make();
         p.fresh.text->pace = 0.1f;
         // With a matching stamp and the rest of the state at its defaults, the reveal counts as
         // finished and the node may be skipped.
         p.rt->motion.reveal_states[p.fresh.id].text_stamp = reveal_stamp(*p.fresh.text);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new pair and runtime, because some changes touch the scene's surroundings,
    // such as exit holds, and would carry over.
    CleanPair pair;
    c.change(pair);
    EXPECT_EQ(pair.clean(), c.clean);
  }
}

TEST(CleanNode, AnimatingNodesAreCleanOnlyWhenApplyDoesNotAnimate) {
  CleanPair pair;
  // Another node animating leaves this one clean.
  pair.rt->motion.scene.insert_delayed(vorn_motion::props::NodeId{8}, vorn_motion::scene::NodeInsert{}, false, 0);
  pair.rt->motion.scene.animate<float>(vorn_motion::props::NodeId{8}, vorn_motion::scene::kOpacity, 3, 0.0f,
                                vorn_motion::spring::Spring{0.3f, 0});
  // The list now holds node 8 but not node 7, so the check has to look for the node's own id and
  // not just for a non-empty list.
  EXPECT_TRUE(pair.clean(true));
  pair.rt->motion.scene.animate<float>(pair.fresh.id, vorn_motion::scene::kOpacity, 3, 0.0f,
                                vorn_motion::spring::Spring{0.3f, 0});
  // Makes sure the animation really started; otherwise the two checks below would not be about an
  // animating node.
  ASSERT_TRUE(vorn_motion::store::is_node_animating(pair.rt->motion.scene.store, pair.fresh.id));
  // The same animating node is clean here and rejected on the next line. Only the list passed in
  // differs, so the caller decides whether animations count.
  EXPECT_TRUE(pair.clean(false));
  EXPECT_FALSE(pair.clean(true));
}

TEST(CleanNode, CleanSpansCoverTheirRuns) {
  // The first number is where a run starts and the last is its length, with the end left out: {0,
  // 0, 3} covers 0 to 2, and {10, 0, 2} covers 10 and 11. That makes 3 and 12 the first positions
  // outside.
  const memo_reuse::CleanSpan spans[] = {{0, 0, 3}, {10, 0, 2}};
  for (size_t in : {0, 2, 10, 11}) EXPECT_TRUE(memo_reuse::is_in_clean_spans(spans, in)) << in;
  for (size_t out : {3, 9, 12}) EXPECT_FALSE(memo_reuse::is_in_clean_spans(spans, out)) << out;
  EXPECT_FALSE(memo_reuse::is_in_clean_spans({}, 0));
}

}  // namespace
}  // namespace vorn::runtime
