// The dispatch frame and the pointer-family arms: an action whose element is gone or leaving
// does nothing and is neither folded nor timed; a handled action's requests reach the frame's
// transaction in action order; the consumed-key rule; focus, hover, press and drag arms.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/src/engine/runtime/input/arms.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using namespace action;
using test::DispatchWindow;

// Each case changes one thing about the same working press, then checks every trace a handled
// action leaves: the return value, the folded requests, the event log and the timing note. An
// unhandled one must leave none of them.
TEST(DispatchFrame, APressReachesOnlyALiveElementWithAHandler) {
  struct Case {
    const char* name;
    std::function<void(DispatchWindow&, size_t)> setup;
    bool handled;
  };
  for (const Case& c : std::vector<Case>{
           {"live, with a handler", [](DispatchWindow&, size_t) {}, true},
           {"no press handler", [](DispatchWindow& w, size_t i) { w.handlers(i).press = {}; }, false},
           {"animating out", [](DispatchWindow& w, size_t i) { w.leave(i); }, false},
           {"removed since the press", [](DispatchWindow& w, size_t) { w.rt->tree.nodes.clear(); }, false}}) {
    SCOPED_TRACE(c.name);
    // The window is built anew for each case, since a setup may strip the handler, start the exit
    // or empty the tree.
    DispatchWindow w;
    const size_t b = w.add("page/b", std::nullopt, {0, 0, 400, 300});  // a screen of its own
    w.handlers(b).press = w.recorder("press b", [](el::tx::Tx& tx) {
      tx.title = "from b";
      tx.scroll_into_view("b");
    });
    // The setup runs after the handler is installed; otherwise the case without a handler would
    // have its change overwritten.
    c.setup(w, b);
    std::vector<std::string> noted;
    // With the gate set to On, a missing note can only come from the action not being handled.
    w.rt->dispatch.timing.gate = interaction_timing::Timing::Gate::On;
    w.rt->dispatch.timing.hooks.noted = [&](const interaction_timing::Note& n, auto, auto, auto) { noted.push_back(n.action); };
    el::tx::Tx frame = w.rt->transaction();
    EXPECT_EQ(w.run(Press{"page/b", {0, 0}}, frame), c.handled);
    EXPECT_EQ(frame.title.has_value(), c.handled) << "an unhandled action folds nothing";
    EXPECT_EQ(frame.reveals.size(), c.handled ? 1u : 0u);
    EXPECT_EQ(w.rt->tracing.log, c.handled ? std::vector<std::string>{"press page/b"} : std::vector<std::string>{});
    EXPECT_EQ(noted.size(), c.handled ? 1u : 0u) << "only a handled action is timed";
  }
}

TEST(DispatchFrame, RequestsFoldInActionOrderAndTheLastTitleWins) {
  DispatchWindow w;
  const size_t a = w.add("page/a"), b = w.add("page/b");
  w.handlers(a).press = w.recorder("a", [](el::tx::Tx& tx) {
    tx.title = "a";
    tx.scroll_into_view("a");
    (void)tx.open_url("https://a.example");
  });
  w.handlers(b).press = w.recorder("b", [](el::tx::Tx& tx) {
    tx.title = "b";
    tx.scroll_into_view("b");
  });
  // Both actions share this transaction, as actions of one frame do. The title is a single value
  // that the later action replaces, while reveals and links are lists that grow.
  el::tx::Tx frame = w.rt->transaction();
  EXPECT_TRUE(w.run(Press{"page/a"}, frame));
  EXPECT_TRUE(w.run(Press{"page/b"}, frame));
  EXPECT_EQ(frame.title, "b");
  ASSERT_EQ(frame.reveals.size(), 2u);
  EXPECT_EQ(frame.reveals[0].key, "a");
  EXPECT_EQ(frame.reveals[1].key, "b");
  EXPECT_EQ(frame.links.size(), 1u);
}

TEST(DispatchFrame, AConsumedKeyKeepsALabelledActionsMotionBackAndCountsALiveUpdate) {
  // The handler asks for motion settings and also for a title, so the checks can tell which
  // requests a consumed key holds back and which still go through.
  const auto consume = [](el::tx::Tx& tx) {
    tx.consumed = el::tx::Tx::kConsumedYes;
    tx.instant = tx.no_layout_motion = tx.moving_only = true;
    tx.curve = vorn_motion::curve::Anim{};
    tx.title = "kept";
  };
  struct Case {
    const char* name;
    Action action;
    bool labelled;
  };
  // Both actions run the same handler body, so any difference comes from the kind of action. Press
  // returns false, keeps its motion settings out of the frame and adds one live update; Dismiss
  // returns true, folds everything and adds none.
  for (const Case& c : std::vector<Case>{{"labelled: Press", Press{"page/a"}, true},
                                         {"unlabelled: Dismiss", Dismiss{"page/a"}, false}}) {
    SCOPED_TRACE(c.name);
    DispatchWindow w;
    const size_t a = w.add("page/a");
    w.handlers(a).press = w.recorder("press", consume);
    w.handlers(a).modal = el::ModalSpec{w.recorder("dismiss", consume), 0};
    el::tx::Tx frame = w.rt->transaction();
    EXPECT_EQ(w.run(c.action, frame), !c.labelled) << "a consumed labelled action is not a change";
    EXPECT_EQ(frame.title, "kept");
    EXPECT_EQ(frame.instant, !c.labelled);
    EXPECT_EQ(frame.no_layout_motion, !c.labelled);
    EXPECT_EQ(frame.curve.has_value(), !c.labelled);
    EXPECT_EQ(w.rt->physical.live_updates, c.labelled ? 1u : 0u);
    // If the byte were folded, one action's answer would stay on the transaction that later
    // actions of the frame share.
    EXPECT_EQ(frame.consumed, el::tx::Tx::kConsumedUndecided) << "the consumed byte is taken, never folded";
  }
}

TEST(DispatchFrame, ATimedActionCarriesTheArrivalOfItsQueueEntry) {
  DispatchWindow w;
  // The page covers the whole 400 by 300 window and the button only 20 by 20, so the route has to
  // come from an ancestor of the pressed element.
  const size_t page = w.add("page", std::nullopt, {0, 0, 400, 300});
  const size_t b = w.add("page/b", page, {10, 10, 20, 20});
  w.handlers(b).press = w.recorder("b");
  std::vector<std::pair<interaction_timing::Note, std::optional<input::time::Instant>>> noted;
  // An undecided gate is settled by asking the gate hook, which says yes here.
  w.rt->dispatch.timing.gate = interaction_timing::Timing::Gate::Undecided;
  w.rt->dispatch.timing.hooks.gate = [] { return true; };
  w.rt->dispatch.timing.hooks.noted = [&](const interaction_timing::Note& n, std::optional<input::time::Instant> at, auto, auto) {
    noted.push_back({n, at});
  };
  // A fixed instant five seconds after the clock's epoch can't be mistaken for the time at which
  // the test runs.
  const input::time::Instant arrived = input::time::Instant{} + std::chrono::seconds(5);
  {
    // The arrival applies only while this object lives, so the action has to run inside the block.
    const input::time::Scope entry = input::time::scope(arrived);  // as the frame sets it per entry
    EXPECT_TRUE(w.run(Press{"page/b"}));
  }
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].second, arrived);
  EXPECT_EQ(noted[0].first.route, "page") << "the keyed page covering the window";
  EXPECT_EQ(noted[0].first.control, "page/b");
  EXPECT_STREQ(noted[0].first.action, "on_press");
  EXPECT_EQ(noted[0].first.klass, interaction_timing::kDiscrete);
}

TEST(PointerArms, FocusActions) {
  DispatchWindow w;
  const size_t modal = w.add("modal");
  // The handler records the focus path at the moment it runs; looking after the action returns
  // couldn't tell whether focus was cleared before or after the handler.
  w.handlers(modal).modal = el::ModalSpec{el::make_callback<void(states::States&, el::tx::Tx&)>(
      [&](states::States& s, el::tx::Tx&) {
        s.get<test::DispatchModel>().calls.push_back(w.rt->focus.path.value_or("no focus"));
      }), el::ModalSpec::kDismissOnOutsidePress};

  EXPECT_FALSE(w.run(Blur{})) << "nothing focused";
  EXPECT_TRUE(w.run(FocusPress{"modal"}));
  EXPECT_EQ(w.rt->focus.path, "modal");
  EXPECT_TRUE(w.run(Dismiss{"modal"}));
  EXPECT_EQ(w.model().calls, std::vector<std::string>{"no focus"}) << "the dismiss handler runs with focus gone";

  EXPECT_TRUE(w.run(FocusHover{"modal"}));
  EXPECT_TRUE(w.rt->paint.hover_focus);
  // Hover focus is a path plus a mark. Hovering nothing clears only the mark, and the result says
  // whether there was one to clear, so the same action returns false the second time.
  EXPECT_TRUE(w.run(FocusHover{std::nullopt})) << "the mark was set";
  EXPECT_FALSE(w.rt->paint.hover_focus);
  EXPECT_EQ(w.rt->focus.path, "modal") << "focus itself stays";
  EXPECT_FALSE(w.run(FocusHover{std::nullopt})) << "the mark was clear";

  EXPECT_TRUE(w.run(Blur{}));
  EXPECT_EQ(w.rt->focus.path, std::nullopt);
  // The blur above cleared the path, so it is set again by hand to show that a dismiss which finds
  // no handler leaves it in place.
  w.rt->focus.path = "modal";
  EXPECT_FALSE(w.run(Dismiss{"gone"}));
  EXPECT_EQ(w.rt->focus.path, "modal") << "no dismiss handler: focus is not cleared";
}

TEST(PointerArms, HoverChangeFindsTheLiveHandlerThenTheRecordedOne) {
  DispatchWindow w;
  const size_t a = w.add("page/a");
  const auto hover = [](std::string name) {
    return el::make_callback<void(states::States&, bool, el::tx::Tx&)>([name](states::States& s, bool on, el::tx::Tx&) {
      s.get<test::DispatchModel>().calls.push_back(name + (on ? " in" : " out"));
    });
  };
  w.handlers(a).hover_change = hover("live");
  // page/a has both a live handler and a record, page/gone only a record. The differing names show
  // which one answered.
  w.rt->pointer.departed_hovers = {{"page/a", hover("recorded a")}, {"page/gone", hover("recorded gone")}};
  EXPECT_TRUE(w.run(HoverChange{"page/a", true}));
  EXPECT_TRUE(w.run(HoverChange{"page/gone", false}));
  EXPECT_FALSE(w.run(HoverChange{"page/gone", false})) << "a record is consumed by its first change";
  // The record of page/a is gone too, although "recorded a" never ran: the live handler answered
  // in its place.
  EXPECT_TRUE(w.rt->pointer.departed_hovers.empty());
  // A leaving element no longer answers the key-path lookup, but still hears the pointer go.
  w.leave(a);
  // Leaving is one-way for hover: the element still hears the pointer go out, so it can undo its
  // hover state, but a new entry is refused.
  EXPECT_TRUE(w.run(HoverChange{"page/a", false}));
  EXPECT_FALSE(w.run(HoverChange{"page/a", true}));
  EXPECT_EQ(w.model().calls, (std::vector<std::string>{"live in", "recorded gone out", "live out"}));
}

TEST(PointerArms, DragsCarryTheirValueAndRepeatFlagAndLogEnds) {
  DispatchWindow w;
  const size_t a = w.add("page/a");
  std::vector<std::string> seen;
  // The drag is passed by reference, and what the handler writes to its value comes back with the
  // next phase. Writing 5 on Down makes Move, the repeat and Up all read 5.
  w.handlers(a).drag = el::make_callback<void(states::States&, el::Drag&, el::tx::Tx&)>(
      [&](states::States&, el::Drag& d, el::tx::Tx& tx) {
        seen.push_back(fmt::format("{} {} {}{}", el::phase_name(d.phase), d.value, tx.repeat ? "repeat" : "drag",
                                   tx.pressed_button ? fmt::format(" {}", tx.pressed_button->second) : ""));
        if (d.phase == el::Phase::Down) d.value = 5;
      });
  // Each step is a fresh Drag whose value is left at its default, so a 5 seen later was carried
  // over by the runtime and not by the action.
  const auto step = [](el::Phase phase) {
    Drag d;
    d.key = "page/a";
    d.drag.phase = phase;
    d.button = {0, 2};
    return d;
  };
  EXPECT_TRUE(w.run(step(el::Phase::Down)));
  EXPECT_TRUE(w.run(step(el::Phase::Move)));
  // The repeat sets no button, so the handler sees 0 where the drags show 2, and tx.repeat tells
  // it apart from a real move.
  DragRepeat tick;
  tick.key = "page/a";
  tick.drag.phase = el::Phase::Move;
  EXPECT_TRUE(w.run(tick));
  EXPECT_TRUE(w.run(step(el::Phase::Up)));
  // A new Down starts over: it reads 0 and not the 5 left by the finished drag.
  EXPECT_TRUE(w.run(step(el::Phase::Down)));
  EXPECT_EQ(seen, (std::vector<std::string>{"Down 0 drag 2", "Move 5 drag 2", "Move 5 repeat 0", "Up 5 drag 2",
                                            "Down 0 drag 2"}));
  EXPECT_FALSE(w.run(DragEnd{"page/a", DragOutcome::Cancelled})) << "no drag-end handler";
  // Only the ends of a drag are logged, so the moves and the repeat are absent. The cancelled end
  // is logged even though no handler took it.
  EXPECT_EQ(w.rt->tracing.log, (std::vector<std::string>{"drag Down page/a", "drag Up page/a", "drag Down page/a",
                                                       "drag-end Cancelled page/a"}));
}

TEST(PointerArms, ASecondaryPressSkipsALeavingElementAndLinksFoldWhateverTheResult) {
  DispatchWindow w;
  const size_t a = w.add("page/a");
  w.handlers(a).secondary_press = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
      [](states::States& s, std::array<float, 4> p, el::tx::Tx&) {
        s.get<test::DispatchModel>().calls.push_back(fmt::format("{} {} {} {}", p[0], p[1], p[2], p[3]));
      });
  // The two pairs reach the handler as one array of four numbers, in the order given.
  EXPECT_TRUE(w.run(SecondaryPress{"page/a", {1, 2}, {3, 4}}));
  EXPECT_EQ(w.model().calls, std::vector<std::string>{"1 2 3 4"});
  EXPECT_EQ(w.rt->tracing.log, std::vector<std::string>{"secondary press page/a"});
  w.leave(a);
  EXPECT_FALSE(w.run(SecondaryPress{"page/a", {1, 2}, {3, 4}}));
  EXPECT_FALSE(w.run(Link{"page/text", 9})) << "no link handler yet: false, folded";
}

TEST(Timing, ASubtreeOneDescendantRebuiltNearlyAllOfIsNotReported) {
  // A keyed page with 105 rebuilt nodes, 100 of them inside one keyed list: 105 x 0.9 = 94.5 is
  // not above 100, so the page is not reported; the list is.
  std::vector<types::Node> nodes(107);
  nodes[0].path = "page";
  nodes[0].key = "page";
  nodes[1].path = "page/list";
  nodes[1].key = "list";
  nodes[1].parent = 0;
  // These nodes have no key, so they add to the counts of their ancestors but are never listed
  // themselves. 2 to 101 make 100 under the list, and 102 to 106 add 5 directly under the page.
  for (size_t i = 2; i < 102; ++i) nodes[i].parent = 1;
  for (size_t i = 102; i < 107; ++i) nodes[i].parent = 0;
  // Nodes 0 and 1 themselves were reused; everything below was rebuilt.
  const auto got = interaction_timing::rebuilt_subtrees(nodes, {{0, 2}, {500, 3}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<std::string, size_t>{"page/list", 100}));

  // Three keyed siblings of equal count are listed in tree order; a fourth is dropped.
  std::vector<types::Node> flat(5);
  // The root gets a path but no key, so it isn't a candidate, although its subtree is the largest.
  flat[0].path = "root";
  for (size_t i = 1; i < 5; ++i) {
    flat[i].path = "k" + std::to_string(i);
    flat[i].key = flat[i].path;
    flat[i].parent = 0;
  }
  // With no reused ranges every node counts as rebuilt, so k1 to k4 tie at 1 each. Tree order
  // breaks the tie, and the limit of three leaves out k4.
  const auto ranked = interaction_timing::rebuilt_subtrees(flat, {});
  ASSERT_EQ(ranked.size(), 3u);
  EXPECT_EQ(ranked[0].first, "k1");
  EXPECT_EQ(ranked[2].first, "k3");
}

}  // namespace
}  // namespace vorn::runtime

namespace vorn::runtime {
namespace {

// A key that a handler asks for is queued as an action of its own and not routed on the spot, so
// the test needs two frames: one to run the press and one to deliver the key.
TEST(DispatchFrame, AHandlersSyntheticKeyIsRoutedInTheNextFrame) {
  test::DispatchWindow w;
  const size_t a = w.add("page/a");
  w.handlers(a).press = w.recorder("press", [](el::tx::Tx& tx) {
    tx.synthetic_keys.push_back(edit::keys::KeyEvent{edit::keys::key::Tab{}});
  });
  std::vector<std::string> routed;
  w.rt->app.on_key = [&](states::States&, const edit::keys::KeyEvent& e, el::tx::Tx&) {
    routed.push_back(edit::keys::describe(e.key));
    return true;
  };
  // The press goes through the queue and a whole frame, since a direct run would only fold the
  // request into a transaction and never reach the step that queues the key.
  w.rt->frame_input.actions.push(action::Press{"page/a"});
  w.rt->frame(0);
  EXPECT_TRUE(routed.empty()) << "not in the frame that asked for it";
  // The press has been taken off the queue, and the one entry left is the key waiting for the next
  // frame.
  ASSERT_EQ(w.rt->frame_input.actions.entries.size(), 1u);
  EXPECT_EQ(w.rt->frame_input.actions.entries[0].action.index(), action::kKey);
  w.rt->frame(0.016);
  EXPECT_EQ(routed, std::vector<std::string>{"Tab"});
}

}  // namespace
}  // namespace vorn::runtime
