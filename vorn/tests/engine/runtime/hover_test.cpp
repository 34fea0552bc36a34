// Hover at the runtime's entries: the hover and press tracks, groups and elements that take hover
// alone, holds while layout carries elements, ancestor hover and delayed reports.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "vorn/src/view/el/focus.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using Point = std::array<float, 2>;
using vorn_motion::props::PaintProp;

// A runtime is driven directly here: nodes and hit boxes are entered by hand, the pointer is
// moved, and the outcome is read back in one of two ways. The tests of lighting up read the Hover
// track in the motion store; the tests of reports read the queued actions. For the tracks the
// order matters: hover is resolved first, update_interaction then turns it into track changes, and
// moving the clock and scene lets a fade be sampled. Listener adds delays on top, which fire only
// when fire_hover_delays runs.
struct HoverWindow : test::DispatchWindow {
  // The box comes as x, y, width and height but the hit box is stored as two corners: {100, 0,
  // 100, 100} becomes {100, 0, 200, 100}. A test that writes hit boxes itself must use corners.
  size_t lit(const std::string& path, std::optional<size_t> parent, std::array<float, 4> box) {
    const size_t i = add(path, parent, box);
    rt->tree.nodes[i].visual.hover_color = {1, 1, 1, 0.5f};
    handlers(i).press = recorder(path);
    rt->regions.hit_boxes.push_back({rt->tree.nodes[i].id, {box[0], box[1], box[0] + box[2], box[1] + box[3]}});
    return i;
  }
  // A node with no Hover track reads as 0, so one that never lit and one that has faded out look
  // the same.
  float hover(size_t i) { return vorn_motion::store::get<float>(rt->motion.scene.store, rt->tree.nodes[i].id, PaintProp::Hover).value_or(0); }
  // The runtime's clock and the scene's time are separate and must be set together; the scene's
  // frame then runs at the new time, before any value is read.
  void at_time(double t) {
    rt->clock.now = t;
    rt->motion.scene.set_time(t);
    rt->motion.scene.frame();
  }
  // Taking the entries empties the queue, so each call returns what was queued since the last one.
  // Hover reports read as "card on"; other actions read as name and key, such as "Hover row".
  std::vector<std::string> taken() {
    std::vector<std::string> out;
    for (const action::Queued& q : std::exchange(rt->frame_input.actions.entries, {})) {
      if (const auto* c = std::get_if<action::HoverChange>(&q.action))
        out.push_back(fmt::format("{} {}", c->key, c->hovered ? "on" : "off"));
      else out.push_back(fmt::format("{} {}", action::name(q.action), action::key_of(q.action)));
    }
    return out;
  }
  // Without a position there are no coordinates to test against the hit boxes, so only the
  // ancestor hover is refreshed. Tracks are updated last in both cases, from the hover just
  // resolved.
  void point(std::optional<Point> p) {
    rt->pointer.position = p;
    if (p) rt->refresh_hover((*p)[0], (*p)[1]);
    else rt->refresh_hover_within();
    rt->update_interaction(0);
  }
};

TEST(Hover, OnAtOnceOffEasedOverATenthOfASecond) {
  HoverWindow w;
  const size_t b = w.lit("b", std::nullopt, {0, 0, 100, 100});
  w.point(Point{10, 10});
  w.at_time(0);
  EXPECT_EQ(w.hover(b), 1.0f);
  EXPECT_EQ(w.rt->pointer.hovered, "b");
  // x = 200 lies outside the box, which ends at 100. The clock still stands at 0, so the fade
  // starts there, is under way at 0.05 and is over at exactly 0.1.
  w.point(Point{200, 10});
  w.at_time(0.05);
  EXPECT_GT(w.hover(b), 0.0f);
  EXPECT_LT(w.hover(b), 1.0f);
  w.at_time(0.1);
  EXPECT_EQ(w.hover(b), 0.0f);
}

// An unchanged state with a curve of the element's own must not restart its fade every frame.
TEST(Hover, AnOwnCurveIsNotRestartedEveryFrame) {
  HoverWindow w;
  const size_t b = w.lit("b", std::nullopt, {0, 0, 100, 100});
  vorn_motion::curve::Anim off;
  off.curve = vorn_motion::curve::Timed{0.1f, vorn_motion::easing::Linear{}};
  off.velocity = vorn_motion::curve::FromRest{};
  // The pair holds the curve for turning on, left at its default, and then the one for turning
  // off, a linear fade of 0.1 s.
  w.rt->tree.nodes[b].visual.cold.deref_mut().hover_transition =
      std::make_shared<const std::pair<vorn_motion::curve::Anim, vorn_motion::curve::Anim>>(vorn_motion::curve::Anim{}, off);
  w.point(Point{10, 10});
  w.at_time(0);
  w.point(Point{200, 10});
  // Twelve frames make 0.2 s, twice the fade. Were each update to restart it from its current
  // value, every frame would take off only a sixth, and (5/6)^12, about 0.11, would remain at the
  // end.
  for (int f = 1; f <= 12; ++f) {
    w.at_time(f / 60.0);
    w.rt->update_interaction(0);
  }
  EXPECT_EQ(w.hover(b), 0.0f) << "the fade ended within 0.2 s";
}

TEST(Hover, GroupsAloneAndPressesDecideWhoLightsUp) {
  struct Case {
    const char* name;
    std::function<void(HoverWindow&)> build;
    Point pointer;
    std::vector<std::string> on;
  };
  const std::vector<Case> cases = {
      {"two elements of one group light together",
       [](HoverWindow& w) {
         // The second box starts at x = 200, away from the pointer at 10, so "b" can light only
         // through the shared hover_key.
         for (const char* p : {"a", "b"}) {
           const size_t i = w.lit(p, std::nullopt, {p[0] == 'a' ? 0.0f : 200.0f, 0, 100, 100});
           w.rt->tree.nodes[i].visual.cold.deref_mut().hover_key = "pair";
         }
       },
       {10, 10}, {"a", "b"}},
      {"an element alone switches its card off",
       [](HoverWindow& w) {
         const size_t card = w.lit("card", std::nullopt, {0, 0, 200, 200});
         const size_t x = w.lit("card/x", card, {0, 0, 20, 20});
         // The pointer is inside both boxes, and an ancestor normally lights with its descendant.
         // This flag on the inner element is what takes the card out.
         w.rt->tree.nodes[x].visual.cold.deref_mut().hover_alone = true;
       },
       {10, 10}, {"card/x"}},
      {"during a press only the pressed element and its ancestors",
       [](HoverWindow& w) {
         const size_t row = w.lit("row", std::nullopt, {0, 0, 400, 100});
         w.lit("row/a", row, {0, 0, 100, 100});
         w.lit("row/b", row, {100, 0, 100, 100});
         // The pointer at x = 150 is over row/b, which is not the captured element and stays off.
         // The captured row/a is no longer under the pointer, so only their common ancestor
         // lights.
         w.rt->pointer.capture = pointer::PointerCapture{"row/a", {}};
         w.rt->pointer.click_armed = false;
       },
       {150, 10}, {"row"}},
      {"an inert element is forced off",
       [](HoverWindow& w) {
         const size_t b = w.lit("b", std::nullopt, {0, 0, 100, 100});
         w.rt->tree.nodes[b].inert = true;
       },
       {10, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoverWindow w;
    c.build(w);
    w.point(c.pointer);
    w.at_time(0);
    std::vector<std::string> on;
    // Paths are collected in tree order, so the expected list must follow the order in which the
    // nodes were added. Only a full 1 counts as lit.
    for (size_t i = 0; i < w.rt->tree.nodes.size(); ++i)
      if (w.hover(i) == 1.0f) on.push_back(w.rt->tree.nodes[i].path);
    EXPECT_EQ(on, c.on);
  }
}

TEST(Hover, ReducedMotionKeepsThePressScaleAtOne) {
  for (const bool reduced : {false, true}) {
    HoverWindow w;
    const size_t b = w.lit("b", std::nullopt, {0, 0, 100, 100});
    w.handlers(b).press_scale = 0.96f;
    w.rt->clock.reduced_motion = reduced;
    w.rt->pointer.capture = pointer::PointerCapture{"b", {}};
    w.rt->pointer.click_armed = true;
    w.point(Point{10, 10});
    // The track's target is read, not its current value, so the result does not depend on how far
    // the scale has moved. A missing target counts as 1, which lets reduced motion pass with or
    // without a track.
    const auto target = vorn_motion::store::target<float>(w.rt->motion.scene.store, w.rt->tree.nodes[b].id, PaintProp::PressScale);
    EXPECT_EQ(target.value_or(1.0f), reduced ? 1.0f : 0.96f);
  }
}

TEST(Hover, AFocusableRowWithAHighlightTakesFocusByHover) {
  HoverWindow w;
  const size_t row = w.lit("row", std::nullopt, {0, 0, 100, 100});
  el::focus::FocusSpec f;
  f.focusable = true;
  f.highlight = color::Color{0, 0, 1, 1};
  w.rt->tree.nodes[row].focus = Rc<el::focus::FocusSpec>::make(std::move(f));
  w.rt->refresh_hover(10, 10);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"Hover row", "FocusHover row"}));
  // The point changes but the hovered element does not, so neither action is queued a second time.
  w.rt->refresh_hover(10, 20);
  EXPECT_TRUE(w.taken().empty()) << "moving within one element";
}

TEST(Hover, HeldPathsContinueAfterASlash) {
  struct Case {
    const char* held;
    const char* path;
    bool holds;
  };
  // "a/bc" begins with the text "a/b" but is a sibling, so a bare prefix test would be wrong: the
  // paths must be equal or a slash must follow the held part. A held child does not hold its
  // parent either.
  for (const Case& c : {Case{"a/b", "a/b", true}, Case{"a/b", "a/b/c", true}, Case{"a/b", "a/bc", false},
                        Case{"a/b/c", "a/b", false}}) {
    EXPECT_EQ(hover::holds(c.held, c.path), c.holds) << c.held << " " << c.path;
  }
}

// Layout motion that slides another element under a resting pointer holds hover where it was;
// moving the pointer lifts the hold at once.
TEST(HoverHold, ASlideUnderARestingPointerKeepsTheHoverUntilThePointerMoves) {
  HoverWindow w;
  const size_t a = w.lit("a", std::nullopt, {0, 0, 100, 100});
  const size_t b = w.lit("b", std::nullopt, {100, 0, 100, 100});
  w.rt->move_pointer(50, 50, true);
  EXPECT_EQ(w.rt->pointer.hovered, "a");
  // b glides over to where a was: its "offset" track runs, and the drawn boxes swap.
  w.rt->motion.scene.animate<vorn_motion::value::Vec2>(w.rt->tree.nodes[b].id, vorn_motion::scene::kOffset, 0,
                                                vorn_motion::value::Vec2{-100, 0}, vorn_motion::spring::Spring{1.0f, 0.0f});
  w.at_time(0.1);
  // These are corners again: b now covers x from 0 to 100 and so lies under the pointer at 50,
  // while a has gone to 100 to 200. Without the hold, the refresh would pick b.
  w.rt->regions.hit_boxes = {{w.rt->tree.nodes[a].id, {100, 0, 200, 100}}, {w.rt->tree.nodes[b].id, {0, 0, 100, 100}}};
  ASSERT_TRUE(w.rt->layout_moving());
  EXPECT_TRUE(w.rt->refresh_hover(50, 50)) << "held";
  EXPECT_EQ(w.rt->pointer.hovered, "a");
  // One unit is enough, and 51 is still inside b, so the change of element comes from the hold
  // being lifted and not from the distance.
  w.rt->move_pointer(51, 50, true);
  EXPECT_FALSE(w.rt->pointer.hover_held);
  EXPECT_EQ(w.rt->pointer.hovered, "b") << "a real move lifts the hold";
}

// The two delays are seconds before reporting on and before reporting off. The callback does
// nothing because the tests look at the queued reports. The card is added without a hover colour
// or a press handler, unlike the elements made by lit.
struct Listener : HoverWindow {
  size_t card;
  Listener(std::array<float, 2> delays) {
    card = add("card", std::nullopt, {0, 0, 100, 100});
    rt->regions.hit_boxes.push_back({rt->tree.nodes[card].id, {0, 0, 100, 100}});
    handlers(card).hover_change = el::make_callback<void(states::States&, bool, el::tx::Tx&)>(
        [](states::States&, bool, el::tx::Tx&) {});
    handlers(card).hover_pair = delays;
  }
  void frame_at(double t) {
    rt->clock.now = t;
    rt->fire_hover_delays();
  }
};

TEST(HoverDelay, AnOnDelayReportsOnlyAfterTheDelay) {
  {
    Listener w({0.5f, 0});
    w.rt->move_pointer(10, 10, true);
    w.frame_at(0.3);
    // The report was due at 0.5. Leaving while the clock reads 0.3 drops it, so the frame at 0.6
    // finds nothing to fire.
    w.rt->move_pointer(200, 10, true);
    w.frame_at(0.6);
    EXPECT_TRUE(w.taken().empty()) << "entered and left within 0.3 s";
  }
  {
    Listener w({0.5f, 0});
    w.rt->move_pointer(10, 10, true);
    // Timers hold absolute times: entering at 0 with a delay of 0.5 asks for a wake-up at 0.5. A
    // frame at exactly that time already reports.
    EXPECT_EQ(w.rt->clock.timers, std::vector<double>{0.5});
    w.frame_at(0.3);
    EXPECT_TRUE(w.taken().empty());
    w.frame_at(0.5);
    EXPECT_EQ(w.taken(), (std::vector<std::string>{"card on"}));
  }
}

TEST(HoverDelay, ReEnteringCancelsAPendingOff) {
  Listener w({0, 0.5f});
  w.rt->move_pointer(10, 10, true);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"card on"}));
  w.rt->clock.now = 0.1;
  w.rt->move_pointer(200, 10, true);
  w.rt->clock.now = 0.2;
  // Leaving at 0.1 made the off due at 0.6. Coming back at 0.2 removes it, and since no off was
  // ever reported, no second on is queued either.
  w.rt->move_pointer(10, 10, true);
  w.frame_at(0.7);
  EXPECT_TRUE(w.taken().empty());
  EXPECT_TRUE(w.rt->pointer.hover_delays.empty());
}

TEST(HoverDelay, NoDelayMeansOnAndOffInTheSameRefresh) {
  Listener w({0, 0});
  // No frame_at call stands between the moves: with a delay of zero the report is queued by the
  // move itself, without waiting for fire_hover_delays.
  w.rt->move_pointer(10, 10, true);
  w.rt->move_pointer(200, 10, true);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"card on", "card off"}));
}

}  // namespace
}  // namespace vorn::runtime
