// Pointer input at the runtime's entries: hit tests against the drawn boxes, primary presses and
// releases, drags and drag-outs, extra buttons, the wheel and gestures, the cursor and secondary
// presses. Each case builds a few nodes by hand with the boxes a paint would have drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vorn/src/view/el/canvas_input.h"
#include "vorn/src/view/el/drag_item.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/commit/apply_focus.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime {
namespace {

using Point = std::array<float, 2>;

// Nodes are named by the index `add` returns, while hit boxes refer to them by id. The order of
// the `drawn` calls is the stacking order: a box pushed later lies above the earlier ones, so a
// case sets what covers what by the order it builds in.
struct PointerWindow : test::DispatchWindow {
  // Node `path` with box (x, y, width, height), drawn: its hit box is recorded as a paint would.
  size_t drawn(const std::string& path, std::optional<size_t> parent, std::array<float, 4> box) {
    // `add` takes the box as position and size, but the hit list stores two corners: {10, 20, 200,
    // 30} is recorded as {10, 20, 210, 50}. A node made by `add` alone is in the tree and has no
    // hit box, so the pointer can reach it only through its descendants.
    const size_t i = add(path, parent, box);
    rt->regions.hit_boxes.push_back({rt->tree.nodes[i].id, {box[0], box[1], box[0] + box[2], box[1] + box[3]}});
    return i;
  }
  size_t button(const std::string& path, std::optional<size_t> parent, std::array<float, 4> box) {
    const size_t i = drawn(path, parent, box);
    handlers(i).press = recorder(path);
    return i;
  }
  // The callback does nothing because the tests read the queued Drag actions; having a handler at
  // all is what makes the node take drags.
  void on_drag(size_t i) {
    handlers(i).drag = el::make_callback<void(states::States&, el::Drag&, el::tx::Tx&)>(
        [](states::States&, el::Drag&, el::tx::Tx&) {});
  }
  void selectable(size_t i) {
    el::text_spec::TextSpec spec;
    spec.content = "some words";
    spec.selectable = true;
    rt->tree.nodes[i].text = Rc<el::text_spec::TextSpec>::make(std::move(spec));
  }
  // A button at (0, 0) and, at x, an open modal whose reach leaves the button out.
  size_t button_and_modal(float x) {
    // Call this on an empty window: the button must become node 0 and the modal node 1, since
    // `modal_reach` holds one flag per node index and {0, 1} means the button is out of reach and
    // the modal within it.
    button("b", std::nullopt, {0, 0, 100, 100});
    const size_t m = drawn("m", std::nullopt, {x, 0, 100, 100});
    handlers(m).modal = el::ModalSpec{};
    rt->focus.modal = m;
    rt->focus.modal_reach = {0, 1};
    return m;
  }
  // The queued actions as "Name key", taken out of the queue.
  std::vector<std::string> taken() {
    // Emptying the queue lets a test drop what its setup queued, such as the Hover of a first
    // press, and then check just what the next step adds. A press on node "b" reads "Press b".
    std::vector<std::string> out;
    for (const action::Queued& q : std::exchange(rt->frame_input.actions.entries, {}))
      out.push_back(fmt::format("{} {}", action::name(q.action), action::key_of(q.action)));
    return out;
  }
  // Unlike `taken`, this leaves the queue as it is, so it returns every drag since the queue was
  // last emptied. Call `taken` first to leave out a drag's earlier phases.
  std::vector<el::Drag> drags() {
    std::vector<el::Drag> out;
    for (const action::Queued& q : rt->frame_input.actions.entries)
      if (const auto* d = std::get_if<action::Drag>(&q.action)) out.push_back(d->drag);
    return out;
  }
  // Answers with the path instead of the index, so that a case can state its target before any
  // node exists.
  std::optional<std::string> at(Point p) {
    const auto i = rt->primary_target(p);
    return i ? std::optional(rt->tree.nodes[*i].path) : std::nullopt;
  }
  // Press and release share one instant and one point, so neither the hold time nor the distance
  // can spoil the click; `at_time` then fixes the interval to the click before.
  void click(Point p, double at_time) {
    rt->clock.now = at_time;
    rt->pointer_down(p[0], p[1]);
    rt->release_capture(p[0], p[1]);
  }
};

// A button drawn at (0, 0, 100, 20) inside a layer turned a quarter about (50, 50): on screen it
// stands at x 80..100, y 0..100. `clip` is the layer's screen clip in device pixels.
TEST(HitTest, ABoxInATurnedLayerIsHitWhereTheLayerShowsIt) {
  struct Case {
    const char* name;
    std::array<float, 4> clip;
    Point point;
    bool hit;
  };
  // A clip far larger than any box here, so that in the first two cases the turn alone decides.
  const std::array<float, 4> open{-1e6f, -1e6f, 1e6f, 1e6f};
  // The quarter turn takes a laid-out point (x, y) to (100 - y, x). Screen point (90, 50)
  // therefore comes from (50, 10), inside the 100 by 20 box, while (50, 10) comes from (10, 50),
  // below it. A clip ending at x 85 cuts (90, 50) off and one ending at 95 keeps it.
  for (const Case& c : std::vector<Case>{
           {"inside the turned box", open, {90, 50}, true},
           {"inside the box as laid out, outside it as turned", open, {50, 10}, false},
           {"inside the turned box but cut off by the layer's clip", {0, 0, 85, 100}, {90, 50}, false},
           {"inside the turned box and the clip", {0, 0, 95, 100}, {90, 50}, true},
       }) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    const size_t b = w.button("b", std::nullopt, {0, 0, 100, 20});
    turn::Turn t = turn::Turn::about(std::numbers::pi_v<float> / 2, {50, 50});
    t.clip = c.clip;
    // `inherited` is indexed by node and must be resized after the nodes are added and before it
    // is written. The value 1 names the single entry of `turns`, so turn numbers count from one
    // here.
    w.rt->paint.turns = {t};
    w.rt->paint.inherited.resize(w.rt->tree.nodes.size());
    w.rt->paint.inherited[b].turn = 1;
    EXPECT_EQ(w.at(c.point), c.hit ? std::optional<std::string>("b") : std::nullopt);
  }
}

// The paint records a box only for what the user can see: an element at opacity 0.001 is not hit.
TEST(HitTest, ThePaintRecordsNoBoxForANearlyTransparentElement) {
  struct Model {};
  // The two values sit on either side of the limit, and 0.001 itself counts as not seen. The
  // expectation below compares with the same float literal, so the first run is exactly equal and
  // gives false.
  for (const float opacity : {0.001f, 0.002f}) {
    SCOPED_TRACE(opacity);
    const auto view = [opacity](const Model&, cx::Cx&) {
      el::El button = el::group().key("b").size(100, 100).on_press<Model>([](Model&) {});
      button.visual.opacity = opacity;
      std::vector<el::El> children;
      children.push_back(std::move(button));
      return el::group().key("page").size(400, 300).children(std::move(children));
    };
    // This case needs a real frame, because the hit boxes must come from the paint and not from
    // `drawn`. The point (50, 50) also lies on the page, which has no handler and so is no target;
    // without the button the answer is empty.
    auto rt = ModelRuntime<Model>::with_text({}, view, false, testing::geist_text(), 400, 300, 1);
    rt->frame(0);
    const auto b = rt->top_target({50, 50});
    EXPECT_EQ(b.has_value(), opacity > 0.001f);
  }
}

TEST(HitTest, TargetsByTheDrawnBoxesTopFirst) {
  struct Case {
    const char* name;
    std::function<void(PointerWindow&)> build;
    Point point;
    std::optional<std::string> target;
  };
  // Boxes are half open: {10, 10, 50, 50} spans 10 up to but not including 60 on both axes, so
  // neighbours that share an edge never both claim a point on it. Every comparison with NaN is
  // false, which is why a NaN coordinate must come out as a miss.
  const std::vector<Case> cases = {
      {"left and top edges are inside", [](PointerWindow& w) { w.button("b", std::nullopt, {10, 10, 50, 50}); }, {10, 10}, "b"},
      {"right edge is outside", [](PointerWindow& w) { w.button("b", std::nullopt, {10, 10, 50, 50}); }, {60, 30}, std::nullopt},
      {"bottom edge is outside", [](PointerWindow& w) { w.button("b", std::nullopt, {10, 10, 50, 50}); }, {30, 60}, std::nullopt},
      {"NaN is never inside", [](PointerWindow& w) { w.button("b", std::nullopt, {10, 10, 50, 50}); },
       {std::nanf(""), 30}, std::nullopt},
      {"a stale box answers nothing; the walk goes below",
       [](PointerWindow& w) {
         // Id 999 belongs to no node in this window. Its box is pushed last and so is met first;
         // the walk has to skip it and go on, not stop with no target.
         w.button("below", std::nullopt, {0, 0, 100, 100});
         w.rt->regions.hit_boxes.push_back({vorn_motion::props::NodeId{999}, {0, 0, 100, 100}});
       },
       {50, 50}, "below"},
      {"a secondary-only box over a button lets the button take the press",
       [](PointerWindow& w) {
         // The menu covers the whole button and is met first, but it listens to secondary presses
         // alone, so it must not swallow a primary one.
         w.button("button", std::nullopt, {0, 0, 100, 100});
         const size_t menu = w.drawn("menu", std::nullopt, {0, 0, 100, 100});
         w.handlers(menu).secondary_press = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
             [](states::States&, std::array<float, 4>, el::tx::Tx&) {});
       },
       {50, 50}, "button"},
      {"selectable text in a button: the button",
       [](PointerWindow& w) {
         // The label is drawn over its button and could take the press to start a selection. The
         // pressable ancestor wins, or a button would be dead wherever its words are.
         const size_t b = w.button("b", std::nullopt, {0, 0, 100, 100});
         w.selectable(w.drawn("b/label", b, {10, 10, 50, 20}));
       },
       {20, 20}, "b"},
      {"selectable text on a link in a button: the text",
       [](PointerWindow& w) {
         const size_t b = w.button("b", std::nullopt, {0, 0, 100, 100});
         w.selectable(w.drawn("b/label", b, {10, 10, 50, 20}));
         // This stub reports link 0 at every point. The optional holds a value although the index
         // is 0, so code that asks for a link has to test for presence and not for a nonzero
         // number.
         w.rt->turn.link_at = [](const Runtime&, size_t, Point) { return std::optional<uint32_t>(0); };
       },
       {20, 20}, "b/label"},
      {"selectable text whose pressable ancestor lies beyond a modal: the text",
       [](PointerWindow& w) {
         // The modal is added without a hit box and `focus.modal` stays unset, so nothing but the
         // modal handler on the label's ancestor can stop the search for a pressable parent. The
         // outer button is then not found and the text keeps the press.
         const size_t b = w.button("b", std::nullopt, {0, 0, 100, 100});
         const size_t m = w.add("b/modal", b, {0, 0, 100, 100});
         w.handlers(m).modal = el::ModalSpec{};
         w.selectable(w.drawn("b/modal/label", m, {10, 10, 50, 20}));
       },
       {20, 20}, "b/modal/label"},
      {"a button outside an open modal's reach: nothing", [](PointerWindow& w) { w.button_and_modal(200); }, {50, 50},
       std::nullopt},
      {"the modal itself inside its reach", [](PointerWindow& w) { w.button_and_modal(0); }, {50, 50}, "m"},
      {"a role \"button\" alone is a target only as a pointer region",
       [](PointerWindow& w) {
         const size_t plain = w.drawn("plain", std::nullopt, {0, 0, 100, 100});
         w.rt->tree.nodes[plain].role = "button";
         const size_t region = w.drawn("region", std::nullopt, {100, 0, 100, 100});
         w.rt->tree.nodes[region].role = "button";
         w.rt->tree.nodes[region].pointer_region = 1;
       },
       {50, 50}, std::nullopt},
      {"an inert button is no target", [](PointerWindow& w) {
         const size_t b = w.button("b", std::nullopt, {0, 0, 100, 100});
         w.rt->tree.nodes[b].inert = true;
       }, {50, 50}, std::nullopt},
      {"a pass-through button drawn over another: the one below", [](PointerWindow& w) {
         // Both boxes hold (50, 30), the upper one spanning 20 to 80 across and 20 to 60 down. An
         // inert node lets the point through to what lies beneath instead of blocking it.
         w.button("below", std::nullopt, {0, 0, 100, 100});
         const size_t over = w.button("over", std::nullopt, {20, 20, 60, 30});
         w.rt->tree.nodes[over].inert = true;
       }, {50, 30}, "below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    c.build(w);
    EXPECT_EQ(w.at(c.point), c.target);
  }
}

TEST(HitTest, LocalPointsDivideByTheInheritedZoom) {
  PointerWindow w;
  const size_t n = w.add("n", std::nullopt, {100, 100, 50, 50});
  w.rt->paint.node_zooms = {2};
  EXPECT_EQ(w.rt->to_local(n, {110, 120}), (Point{5, 10}));
  w.rt->paint.node_zooms = {0};
  EXPECT_NEAR(w.rt->to_local(n, {100.5f, 100})[0], 5000, 0.01) << "a zoom of 0 divides by 0.0001";
}

// With one input inside, the textbox can pass on to it. A second input makes the choice ambiguous,
// and the answer is then empty instead of the first one found.
TEST(HitTest, ATextboxStandsForItsOnlyReachableInput) {
  PointerWindow w;
  const size_t box = w.add("box", std::nullopt, {0, 0, 200, 100});
  w.rt->tree.nodes[box].role = "textbox";
  const size_t a = w.add("box/a", box, {0, 0, 100, 100});
  w.input(a);
  EXPECT_EQ(w.rt->textbox_input(box), a);
  w.input(w.add("box/b", box, {100, 0, 100, 100}));
  EXPECT_EQ(w.rt->textbox_input(box), std::nullopt) << "two inputs: none";
}

// A release is judged twice. Over the pressed element it queues Press, however long the hold or
// the move was; it is also remembered in `last_click` only if it was short and near. The cases
// bracket these limits: between 3 and 5 points, and between 0.1 and 0.6 seconds.
TEST(Press, ReleasesQueueTheClicksThePressEarned) {
  struct Case {
    const char* name;
    Point release;
    double release_at;
    std::vector<std::string> queued;
    bool click;  // recorded for a double press
  };
  const std::vector<Case> cases = {
      {"a tap", {50, 50}, 0.1, {"Press b"}, true},
      {"a 3-point move is still a click", {53, 50}, 0.1, {"Press b"}, true},
      {"a 5-point move presses but is no click", {55, 50}, 0.1, {"Press b"}, false},
      {"released off the element", {150, 50}, 0.1, {}, false},
      {"released after 0.6 s presses but is no click", {50, 50}, 0.6, {"Press b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    const size_t b = w.button("b", std::nullopt, {0, 0, 100, 100});
    w.handlers(b).double_press = w.recorder("double");
    w.rt->pointer_down(50, 50);
    // Drops what the press itself queued, so that the list below holds the actions of the move and
    // the release.
    w.taken();
    // The pointer is moved before the release, as real input would do it, so the press has seen
    // the full distance when `release_capture` decides.
    w.rt->move_pointer(c.release[0], c.release[1], true);
    w.rt->clock.now = c.release_at;
    w.rt->release_capture(c.release[0], c.release[1]);
    std::vector<std::string> presses;
    // Hover changes from moving on or off the element are queued as well and are not the subject
    // here.
    for (const std::string& s : w.taken())
      if (s.starts_with("Press")) presses.push_back(s);
    EXPECT_EQ(presses, c.queued);
    EXPECT_EQ(w.rt->pointer.last_click.has_value(), c.click);
    EXPECT_FALSE(w.rt->pointer.capture);
  }
}

TEST(Press, DoublePressesNeedTheSlopAndTheInterval) {
  struct Case {
    const char* name;
    Point second;
    double second_at;
    double first_release_at;
    bool doubled;
  };
  // In the last case the two clicks are only 0.1 s apart, 0.6 to 0.7, and at the same point. Just
  // the long hold of the first keeps them from pairing, since it left no click to double.
  const std::vector<Case> cases = {
      {"3 points and 0.3 s apart", {53, 50}, 0.3, 0, true},
      {"5 points apart", {55, 50}, 0.3, 0, false},
      {"0.6 s apart", {50, 50}, 0.6, 0, false},
      {"the first released after 0.6 s records no click", {50, 50}, 0.7, 0.6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    const size_t b = w.button("b", std::nullopt, {0, 0, 100, 100});
    w.handlers(b).double_press = w.recorder("double");
    w.rt->pointer_down(50, 50);
    w.rt->clock.now = c.first_release_at;
    w.rt->release_capture(50, 50);
    // The first click's own Press is removed here, so the count of one at the end belongs to the
    // second click: a double press comes in addition to the ordinary Press and does not replace
    // it.
    w.taken();
    w.click(c.second, c.second_at);
    const std::vector<std::string> got = w.taken();
    EXPECT_EQ(std::count(got.begin(), got.end(), "DoublePress b"), c.doubled ? 1 : 0) << fmt::format("{}", got);
    EXPECT_EQ(std::count(got.begin(), got.end(), "Press b"), 1);
  }
}

// Deltas run from the point of the press and not from the move before: (40, 30) less (15, 25) is
// (25, 5), and the release at the same place repeats it. `local` is taken from the element's
// corner: (15, 25) less (10, 20) is (5, 5).
TEST(Press, ADragHearsDownMovesAndUpWithDeltasAndTheLaidOutSize) {
  PointerWindow w;
  const size_t s = w.drawn("slider", std::nullopt, {10, 20, 200, 30});
  w.on_drag(s);
  w.rt->pointer_down(15, 25);
  w.rt->move_pointer(16, 25, true);
  w.rt->move_pointer(40, 30, true);
  w.rt->release_capture(40, 30);
  const std::vector<el::Drag> d = w.drags();
  // An assertion that ends the test, because the lines after it index the four entries: down, two
  // moves and up.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].phase, el::Phase::Down);
  EXPECT_EQ(d[1].phase, el::Phase::Move) << "a 1-point move already drags";
  EXPECT_EQ(d[2].delta, (Point{25, 5}));
  EXPECT_EQ(d[3].phase, el::Phase::Up);
  EXPECT_EQ(d[3].delta, (Point{25, 5}));
  EXPECT_EQ(d[0].local, (Point{5, 5}));
  EXPECT_EQ(d[3].size, (Point{200, 30})) << "the laid-out size travels with the drag";
}

TEST(Press, ALinkPressQueuesTheLinkAlone) {
  PointerWindow w;
  const size_t t = w.button("para", std::nullopt, {0, 0, 200, 40});
  w.handlers(t).double_press = w.recorder("double");
  // The stub puts link 2 on the left 50 points and no link elsewhere, so one paragraph serves both
  // clicks.
  w.rt->turn.link_at = [](const Runtime&, size_t, Point p) { return p[0] < 50 ? std::optional<uint32_t>(2) : std::nullopt; };
  w.click({20, 20}, 0);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"Hover para", "Link para"})) << "no press after the link";
  EXPECT_FALSE(w.rt->pointer.last_click) << "a link press is no click to double";
  // The pointer is still on the paragraph, so no second Hover is queued and the ordinary Press
  // stands alone.
  w.click({100, 20}, 0.1);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"Press para"}));
}

// The modal stands at x 200, so (50, 50) falls on the button behind it. In both runs the button
// must neither be pressed nor capture the pointer; the flag decides only whether the modal is
// told.
TEST(Press, OutsideAnOpenModalOnlyDismissesIt) {
  for (const bool dismisses : {false, true}) {
    PointerWindow w;
    const size_t m = w.button_and_modal(200);
    w.handlers(m).modal = el::ModalSpec{{}, uint8_t(dismisses ? el::ModalSpec::kDismissOnOutsidePress : 0)};
    w.rt->pointer_down(50, 50);
    EXPECT_EQ(w.taken(), dismisses ? std::vector<std::string>{"Dismiss m"} : std::vector<std::string>{});
    EXPECT_FALSE(w.rt->pointer.capture);
  }
}

// The second press comes 0.3 s later and 3 points away, inside both double-click limits. A
// title-bar press reports an outcome for the window and takes no capture, so two presses can
// follow each other here without a release between them.
TEST(Press, TitleBarRegionsDragTheWindowAndDoubleClickWithinTheSlop) {
  PointerWindow w;
  const size_t bar = w.drawn("bar", std::nullopt, {0, 0, 400, 28});
  w.rt->tree.nodes[bar].drag_region = 1;
  w.rt->pointer_down(100, 10);
  EXPECT_EQ(w.rt->window.titlebar_outcome, titlebar_press::Outcome::WindowDrag);
  w.rt->clock.now = 0.3;
  w.rt->pointer_down(103, 10);
  EXPECT_EQ(w.rt->window.titlebar_outcome, titlebar_press::Outcome::DoubleClick);
  EXPECT_FALSE(w.rt->pointer.capture);
}

// A modal that opens takes the pointer from a live drag, which hears its cancelled end.
TEST(Press, AModalOpeningEndsALiveDragWithACancelledUp) {
  PointerWindow w;
  const size_t slider = w.drawn("slider", std::nullopt, {0, 0, 100, 20});
  w.on_drag(slider);
  w.rt->pointer_down(10, 10);
  w.rt->move_pointer(30, 10, true);
  // Removes the drag's down and move, leaving the end as the one entry that `drags` can find
  // below.
  w.taken();
  const size_t m = w.drawn("m", std::nullopt, {0, 100, 100, 100});
  w.handlers(m).modal = el::ModalSpec{};
  w.rt->focus.modal = m;
  w.rt->focus.modal_reach = {0, 1};
  // The modal is written into the focus state by hand, so this call is what notices that the
  // slider is now out of reach and ends its drag. The end carries the last known delta, 30 - 10 =
  // 20 across, and the cancelled mark tells the handler that it was no real release.
  apply_focus::repair_focus(*w.rt);
  EXPECT_FALSE(w.rt->pointer.capture);
  const std::vector<el::Drag> ends = w.drags();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].phase, el::Phase::Up);
  EXPECT_EQ(ends[0].cancelled, 1);
  EXPECT_EQ(ends[0].delta, (Point{20, 0}));
}

TEST(Press, AModalOpeningEndsADragOutNotYetHandedOnAsCancelled) {
  PointerWindow w;
  w.drawn("card", std::nullopt, {0, 0, 100, 20});
  // Here the capture has already given way to a pending drag-out, so there is no live drag to end.
  // The pending entry has to be cleared and its source told through a DragEnd, or the source would
  // wait for an end that does not come.
  w.rt->pointer.pending_drag_out = pointer::PendingDragOut{"card"};
  const size_t m = w.drawn("m", std::nullopt, {0, 100, 100, 100});
  w.handlers(m).modal = el::ModalSpec{};
  w.rt->focus.modal = m;
  w.rt->focus.modal_reach = {0, 1};
  apply_focus::repair_focus(*w.rt);
  EXPECT_FALSE(w.rt->pointer.pending_drag_out);
  ASSERT_EQ(w.rt->frame_input.actions.entries.size(), 1u);
  EXPECT_EQ(w.rt->frame_input.actions.entries[0].action,
            action::Action(action::DragEnd{"card", action::DragOutcome::Cancelled}));
}

TEST(PointerBuilders, HoverDelaysKeepOnlyFiniteSecondsAtLeastZero) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float on, off;
    std::array<float, 2> kept;
  };
  // NaN, either infinity and negative seconds all become 0, which means no delay. Each of the two
  // values is checked on its own, and ordinary fractions pass unchanged.
  for (const Case& c : {Case{0.5f, 0.25f, {0.5f, 0.25f}}, Case{std::nanf(""), inf, {0, 0}}, Case{-1, -inf, {0, 0}}}) {
    const el::El e = el::group().hover_delays(c.on, c.off);
    EXPECT_EQ(e.handlers->hover_pair, c.kept) << c.on << " " << c.off;
  }
}

// A move goes to all listeners under the point and not just to the topmost, in drawing order from
// the bottom up. The three boxes are identical, so what leaves a listener out is its inert flag or
// the modal's reach.
TEST(PointerMove, InertAndModalHiddenElementsHearNoMoves) {
  PointerWindow w;
  const auto listener = [&](const std::string& path) {
    const size_t i = w.drawn(path, std::nullopt, {0, 0, 100, 100});
    w.handlers(i).pointer_move_local = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
        [](states::States&, std::array<float, 4>, el::tx::Tx&) {});
    return i;
  };
  listener("lower");
  const size_t inert = listener("inert");
  w.rt->tree.nodes[inert].inert = true;
  listener("upper");
  w.rt->move_pointer(10, 10, true);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"PointerMove lower", "PointerMove upper"}));
  // Node 2 is the upper listener, and {0, 0, 1} leaves that one alone within reach.
  w.rt->focus.modal = 2;
  w.rt->focus.modal_reach = {0, 0, 1};
  w.rt->move_pointer(11, 10, true);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"PointerMove upper"}));
}

TEST(DragOut, StartsPastTheDistanceWithAnItem) {
  struct Case {
    const char* name;
    float dx;
    drag_out::DragItem item;
    bool starts;
  };
  // The distance has to be exceeded, not met: 4 points do not start a drag-out and 4.01 do. The
  // third field gives the item some text; a default item holds nothing to carry, so it is asked
  // for and then refused.
  const std::vector<Case> cases = {
      {"exactly 4 points", 4.0f, {{}, std::nullopt, "text"}, false},
      {"4.01 points", 4.01f, {{}, std::nullopt, "text"}, true},
      {"an empty item", 4.01f, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    const size_t e = w.drawn("card", std::nullopt, {0, 0, 100, 100});
    w.on_drag(e);
    int asked = 0;
    // The handler counts its calls, since building an item may be costly and must not happen on
    // moves below the distance. It holds `asked` and `c` by reference, and both outlive the
    // window's use of it in this pass.
    w.handlers(e).drag_out = el::make_callback<std::optional<drag_out::DragItem>(const states::StatesRef&)>(
        [&](const states::StatesRef&) { return ++asked, std::optional(c.item); });
    w.rt->pointer_down(50, 50);
    w.rt->move_pointer(50 + c.dx, 50, true);
    const std::vector<std::string> got = w.taken();
    EXPECT_EQ(std::count(got.begin(), got.end(), "DragStart card"), c.starts ? 1 : 0) << fmt::format("{}", got);
    // Exactly one of the two holds the gesture: a start moves it from the capture to the pending
    // drag-out, and a refusal leaves the press captured.
    EXPECT_EQ(w.rt->pointer.pending_drag_out.has_value(), c.starts);
    EXPECT_EQ(w.rt->pointer.capture.has_value(), !c.starts);
    EXPECT_EQ(asked, c.dx > 4 ? 1 : 0) << "asked once, past the distance";
    EXPECT_EQ(std::count(got.begin(), got.end(), "Drag card"), 0) << "a drag-out source takes the drag away";
  }
}

TEST(Buttons, ExtraButtonsPressTheNearestElementAskingForThem) {
  PointerWindow w;
  const size_t outer = w.drawn("outer", std::nullopt, {0, 0, 100, 100});
  w.on_drag(outer);
  input::canvas_input::CanvasInput takes_middle;
  // Each bit asks for one extra button. Kind 3 in the calls below matches the inner element's bit
  // 1, and kind 5 the outer one's bit 3.
  takes_middle.buttons = 0b1001;  // middle and other
  w.handlers(outer).canvas_input = el::Owned<input::canvas_input::CanvasInput>::make(std::move(takes_middle));
  const size_t inner = w.drawn("outer/inner", outer, {0, 0, 50, 50});
  input::canvas_input::CanvasInput takes_back;
  takes_back.buttons = 0b0010;
  w.handlers(inner).canvas_input = el::Owned<input::canvas_input::CanvasInput>::make(std::move(takes_back));
  w.handlers(inner).press = w.recorder("inner");

  // A button is a kind and a number. The inner element lies on top at (10, 10) but does not ask
  // for kind 5, so the search climbs to its parent.
  w.rt->button_down({5, 6}, 10, 10);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"Drag outer"}));
  // While one button holds the capture, other presses are ignored, and a release counts only if
  // kind and number both match. {5, 7} has the right kind and the wrong number. The ignored
  // releases still move the pointer to (20, 20).
  w.rt->button_down({2, 0}, 10, 10);
  w.rt->button_up({0, 0}, 20, 20);
  w.rt->button_up({5, 7}, 20, 20);
  EXPECT_TRUE(w.rt->pointer.capture) << "another press, a primary release and another number leave it";
  EXPECT_EQ(w.rt->pointer.position, (Point{20, 20}));
  w.rt->button_up({5, 6}, 20, 20);
  EXPECT_FALSE(w.rt->pointer.capture);
  const std::vector<std::string> got = w.taken();
  EXPECT_EQ(got.back(), "Drag outer");
  // With the capture free again, kind 3 lands on the inner element. It has a press handler and no
  // drag handler, so the capture is taken and nothing is queued.
  w.rt->button_down({3, 0}, 10, 10);
  EXPECT_EQ(w.rt->pointer.capture->key_path, "outer/inner");
  EXPECT_TRUE(w.taken().empty()) << "a press handler alone queues no drag";
}

// A list 100 points high with a row of 300, hence 200 points to scroll. It starts at 5, near
// enough to the top for a small wheel step to run into the end.
struct Scroller : PointerWindow {
  size_t list, row;
  Scroller() {
    // The list must exist before its row, which names it as parent. Setting `scroll` makes the
    // node a viewport; the scroll state is kept apart, under the node's id.
    list = drawn("list", std::nullopt, {0, 0, 200, 100});
    rt->tree.nodes[list].cold.deref_mut().scroll = 0;
    row = button("list/row", list, {0, 0, 200, 300});
    types::ScrollState& s = rt->scrolling.states[rt->tree.nodes[list].id];
    s.max_y = 200;
    s.offset_y = 5;
  }
  types::ScrollState& state() { return rt->scrolling.states[rt->tree.nodes[list].id]; }
};

// A positive delta scrolls towards the top: 5 - 10 would be -5 and is held at 0. The content moved
// under the pressed row, so the release must not press it, although the pointer itself stayed
// still.
TEST(Wheel, ScrollsTheViewportAndEndsTheClickOfAPressItScrolled) {
  Scroller w;
  w.rt->pointer_down(50, 50);
  w.rt->wheel(50, 50, 10);
  EXPECT_EQ(w.state().offset_y, 0) << "clamped at the top";
  EXPECT_EQ(w.rt->tracing.log.back(), "wheel 10.0");
  w.rt->release_capture(50, 50);
  for (const std::string& s : w.taken()) EXPECT_FALSE(s.starts_with("Press")) << s;

  // The velocity has the sign of the offset's change, opposite to the gesture's: a fling of 500
  // gives -500.
  w.rt->fling(50, 50, 500);
  EXPECT_EQ(w.state().velocity_y, -500);
  EXPECT_EQ(w.rt->tracing.log.back(), "fling 500");
}

TEST(Wheel, NonFiniteDeltasVelocitiesAndAmountsAreDropped) {
  const float inf = std::numeric_limits<float>::infinity();
  Scroller w;
  // One infinity or NaN added to an offset would stay there for good, so each entry has to drop
  // such input before it reaches the scroll state. The offset of 5 and the velocity of 0 show that
  // nothing got through.
  w.rt->wheel(50, 50, inf);
  w.rt->wheel(50, 50, std::nanf(""));
  w.rt->fling(50, 50, -inf);
  EXPECT_EQ(w.state().offset_y, 5);
  EXPECT_EQ(w.state().velocity_y, 0);
  gesture::WheelInput step;
  step.delta = {0, inf};
  step.position = {50, 50};
  w.rt->wheel_event(step);
  input::canvas_input::CanvasInput zoom;
  zoom.magnify = el::make_callback<bool(states::States&, const input::canvas_input::GestureStep&, el::tx::Tx&)>(
      [](states::States&, const input::canvas_input::GestureStep&, el::tx::Tx&) { return true; });
  // The row now listens for magnify, so the two calls that follow are dropped for their NaN amount
  // and their infinite position and not for want of a listener. The finite call at the end proves
  // it by queueing a gesture.
  w.handlers(w.row).canvas_input = el::Owned<input::canvas_input::CanvasInput>::make(std::move(zoom));
  w.rt->magnify_event(std::nanf(""), {50, 50}, 1);
  w.rt->magnify_event(0.5f, {inf, 50}, 1);
  EXPECT_EQ(w.state().offset_y, 5);
  EXPECT_TRUE(w.taken().empty());
  w.rt->magnify_event(0.5f, {50, 50}, 1);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"Gesture "}));
}

TEST(Wheel, GesturesSplitAfterTheIdleGap) {
  struct Case {
    const char* name;
    double gap;
    bool phased;
    Point second;
    bool same;
  };
  const std::vector<Case> cases = {
      {"0.09 s apart", 0.09, false, {0, 5}, true},
      {"0.11 s apart", 0.11, false, {0, 5}, false},
      {"0.11 s apart with phases", 0.11, true, {0, 5}, true},
      {"a vertical lock broken by a horizontal step", 0.01, false, {5, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scroller w;
    gesture::WheelInput step;
    step.position = {50, 50};
    step.delta = {0, 5};
    step.phase = c.phased ? 0 : 1;
    w.rt->wheel_event(step);
    const uint64_t first = w.rt->wheel_lock.gesture;
    // The axis is set by hand so that the last case can test the lock alone: its gap of 0.01 s is
    // far too short to split the gesture, and the horizontal step does it.
    w.rt->wheel_lock.axis = 0;  // scrolling locked it vertically
    w.rt->clock.now = c.gap;
    step.phase = 1;
    step.delta = c.second;
    w.rt->wheel_event(step);
    EXPECT_EQ(w.rt->wheel_lock.gesture == first, c.same);
  }
}

TEST(Wheel, TheChainStopsAtTheInnermostViewportAndTheModal) {
  PointerWindow w;
  const auto wheel_handler = [&](size_t i) {
    input::canvas_input::CanvasInput c;
    c.wheel = el::make_callback<bool(states::States&, const action::WheelEvent&, el::tx::Tx&)>(
        [](states::States&, const action::WheelEvent&, el::tx::Tx&) { return true; });
    w.handlers(i).canvas_input = el::Owned<input::canvas_input::CanvasInput>::make(std::move(c));
  };
  const size_t page = w.drawn("page", std::nullopt, {0, 0, 400, 300});
  wheel_handler(page);
  const size_t list = w.drawn("page/list", page, {0, 0, 200, 300});
  w.rt->tree.nodes[list].cold.deref_mut().scroll = 0;
  wheel_handler(list);
  const size_t item = w.drawn("page/list/item", list, {0, 0, 200, 50});
  wheel_handler(item);
  // The chain lists the paths that accept the input, from the innermost outwards. A wheel stops at
  // the first viewport, which is included, so the page does not also react while the pointer is
  // over the list; other gestures climb on to the page.
  const auto chain = [&](bool wheel) {
    return w.rt->gesture_chain({10, 10}, wheel, [](const input::canvas_input::CanvasInput& c) { return bool(c.wheel); });
  };
  EXPECT_EQ(chain(true), (std::vector<std::string>{"page/list/item", "page/list"}));
  EXPECT_EQ(chain(false), (std::vector<std::string>{"page/list/item", "page/list", "page"}));
  // With the list as the open modal and {0, 1, 1} as its reach, the page is cut off even for
  // gestures that pass viewports.
  w.rt->focus.modal = list;
  w.rt->focus.modal_reach = {0, 1, 1};
  EXPECT_EQ(chain(false), (std::vector<std::string>{"page/list/item", "page/list"}));
}

TEST(Cursor, FollowsInputsLinksAndOwnSettings) {
  struct Case {
    const char* name;
    std::function<void(PointerWindow&, size_t)> build;
    Point pointer;
    uint8_t kind;
  };
  const std::vector<Case> cases = {
      {"a text input", [](PointerWindow& w, size_t n) { w.input(n); }, {10, 10}, el::Cursor::kText},
      {"a textbox", [](PointerWindow& w, size_t n) { w.rt->tree.nodes[n].role = "textbox"; }, {10, 10}, el::Cursor::kText},
      {"a link in selectable text",
       [](PointerWindow& w, size_t n) {
         w.selectable(n);
         // The node's own crosshair is set to show that a link under the pointer comes before it.
         w.handlers(n).cursor = el::Cursor{el::Cursor::kCrosshair, {}};
         w.rt->turn.link_at = [](const Runtime&, size_t, Point) { return std::optional<uint32_t>(0); };
       },
       {10, 10}, el::Cursor::kPointingHand},
      {"plain selectable text", [](PointerWindow& w, size_t n) { w.selectable(n); }, {10, 10}, el::Cursor::kArrow},
      {"an ancestor's setting",
       [](PointerWindow& w, size_t n) {
         // Node 0 is the root. The inner node has a press handler but no cursor of its own, so the
         // setting is found by climbing to the ancestor.
         w.handlers(0).cursor = el::Cursor{el::Cursor::kOpenHand, {}};
         w.handlers(n).press = w.recorder("x");
       },
       {10, 10}, el::Cursor::kOpenHand},
      {"at the window's width", [](PointerWindow& w, size_t n) { w.input(n); }, {400, 10}, el::Cursor::kArrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w;
    // The root must come first to be index 0, which both the child's parent and the ancestor case
    // rely on. The window is 400 wide, so a pointer at x 400 is already outside and gets the arrow
    // even over a text input.
    w.add("root", std::nullopt, {0, 0, 400, 300});
    const size_t n = w.drawn("root/n", 0, {0, 0, 400, 100});
    c.build(w, n);
    w.rt->pointer.position = c.pointer;
    EXPECT_EQ(w.rt->cursor().kind, c.kind);
  }
}

// The element under the release is compared with the one pressed. Moving 10 points within "a"
// still counts, while x 110 lies on "b", and then neither of the two hears anything.
TEST(Secondary, AReleaseOverThePressedElementQueuesItsSecondaryPress) {
  PointerWindow w;
  const auto with_menu = [&](const std::string& path, float x) {
    const size_t i = w.drawn(path, std::nullopt, {x, 0, 100, 100});
    w.handlers(i).secondary_press = el::make_callback<void(states::States&, std::array<float, 4>, el::tx::Tx&)>(
        [](states::States&, std::array<float, 4>, el::tx::Tx&) {});
  };
  with_menu("a", 0);
  with_menu("b", 100);
  w.rt->paint.focus_visible = true;
  w.rt->secondary_down(10, 10);
  EXPECT_FALSE(w.rt->paint.focus_visible) << "rings hide; focus stays";
  w.rt->secondary_up(20, 10);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"SecondaryPress a"}));
  w.rt->secondary_down(10, 10);
  w.rt->secondary_up(110, 10);
  EXPECT_TRUE(w.taken().empty()) << "released on the neighbour";
  EXPECT_FALSE(w.rt->pointer.secondary_capture);
}

// The text has no secondary handler, so the runtime offers its own menu. Copy is listed but
// disabled while there is no selection to copy.
TEST(Secondary, PlainSelectableTextOpensACopyMenu) {
  PointerWindow w;
  w.selectable(w.drawn("para", std::nullopt, {0, 0, 200, 40}));
  w.rt->secondary_down(10, 10);
  w.rt->secondary_up(10, 10);
  // Ends the test unless there is exactly one popup, since the next line indexes it. `std::get`
  // would throw if the first entry were not an item.
  ASSERT_EQ(w.rt->turn.latched.popups.size(), 1u);
  const auto& item = std::get<popup_menu::Item>(w.rt->turn.latched.popups[0].menu.items[0]);
  EXPECT_EQ(item.title, "Copy");
  EXPECT_FALSE(item.enabled) << "nothing selected";
  EXPECT_EQ(w.rt->tracing.log.back(), "selection menu para");
}

// A carousel scrolling across that holds a list scrolling down, and a button in the list.
struct TouchWindow : PointerWindow {
  // These initialisers run in the order of declaration, and each node names the one before as its
  // parent, so the three lines must keep their order. The numbers at the end are the axis, 1 for
  // across and 0 for down, and the scroll range.
  size_t carousel = viewport("carousel", std::nullopt, {0, 0, 400, 300}, 1, 800);
  size_t list = viewport("carousel/list", carousel, {100, 0, 200, 300}, 0, 1000);
  size_t button_node = button("carousel/list/b", list, {120, 20, 100, 40});

  size_t viewport(const std::string& path, std::optional<size_t> parent, std::array<float, 4> box, uint8_t axis,
                  double max) {
    const size_t i = drawn(path, parent, box);
    rt->tree.nodes[i].cold.deref_mut().scroll = 0;
    rt->tree.nodes[i].cold.deref_mut().scroll_x = axis;
    // Only the range along the viewport's own axis is set; the other stays at its default, so the
    // carousel has no way to scroll down nor the list to scroll across.
    types::ScrollState s;
    (axis == 1 ? s.max_x : s.max_y) = max;
    rt->scrolling.states[rt->tree.nodes[i].id] = s;
    return i;
  }
  types::ScrollState& state(size_t i) { return rt->scrolling.states.at(rt->tree.nodes[i].id); }
  // The presses queued, hover changes left out.
  std::vector<std::string> presses() {
    std::vector<std::string> out = taken();
    std::erase_if(out, [](const std::string& a) { return !a.starts_with("Press "); });
    return out;
  }
  // A finger from `from` through each of `path`, 10 ms apart, lifted `rest` seconds after the last.
  void swipe(Point from, std::vector<Point> path, double rest = 0) {
    double t = 1;
    rt->touch(7, 0, from[0], from[1], t);
    for (const Point p : path) rt->touch(7, 1, p[0], p[1], t += 0.01);
    const Point end = path.empty() ? from : path.back();
    rt->touch(7, 2, end[0], end[1], t + rest);
  }
};

// Five points each way is about 7.07 in a straight line, short of the 8 that would make it a
// scroll. The press waits for the lift, as until then the touch could still turn into one.
TEST(Touch, AShortTouchIsATapAtItsStartPoint) {
  TouchWindow w;
  w.swipe({150, 30}, {{155, 35}});  // under 8 points
  EXPECT_EQ(w.presses(), (std::vector<std::string>{"Press carousel/list/b"}));
  EXPECT_EQ(w.state(w.list).offset_y, 0);
  EXPECT_FALSE(w.rt->pointer.active_touch);
}

TEST(Touch, SwipesScrollAlongTheirAxisAndAScrollTakesThePressOver) {
  TouchWindow down;
  // From y 30 to -70 is 100 points, and the offset is the full 100: the stretch used to recognise
  // the scroll is not lost. The finger also leaves the window on the way and is still followed.
  down.swipe({150, 30}, {{150, 20}, {150, -70}});
  EXPECT_EQ(down.state(down.list).offset_y, 100) << "the list follows the finger";
  EXPECT_EQ(down.state(down.carousel).offset_x, 0);
  EXPECT_TRUE(down.presses().empty()) << "the button under the finger is not pressed";

  TouchWindow across;
  // The finger starts on the list, which cannot scroll across, so the carousel around it takes the
  // swipe. The 2 points of downward drift do not move the list once the axis is settled.
  across.swipe({150, 30}, {{140, 31}, {50, 32}});
  EXPECT_EQ(across.state(across.carousel).offset_x, 100);
  EXPECT_EQ(across.state(across.list).offset_y, 0);
  EXPECT_EQ(across.rt->scrolling.touch.axis, 1);
}

TEST(Touch, PastTheEndsARubberBandAndTheFlingAtTheLift) {
  TouchWindow w;
  w.rt->touch(1, 0, 150, 100, 1);
  w.rt->touch(1, 1, 150, 700, 1.01);  // 600 points down at the list's top
  // Past an end the pull is damped: 0.55 * 600 = 330, divided by 1 + 330 / 300 = 2.1, gives about
  // 157.1, negative because it lies above the top. The 300 is the list's height, and by this
  // formula the offset stays below it however far the finger goes.
  EXPECT_NEAR(w.state(w.list).offset_y, -0.55 * 600 / (1 + 0.55 * 600 / 300), 0.01);
  EXPECT_NEAR(w.state(w.list).offset_y, -157.1, 0.05);

  const struct {
    const char* name;
    double rest;
    float want;
  } lifts[] = {
      {"a fast swipe flings at most 8000 points a second", 0, 8000},
      {"a finger resting over 0.1 s leaves no fling", 0.125, 0},
      {"a finger lifted sooner flings", 0.05, 8000},
  };
  for (const auto& c : lifts) {
    TouchWindow t;
    // Starting at 500 of 1000 keeps the 210 points of the swipe away from both ends, so no rubber
    // band mixes with the fling. The last move covers 200 points in 10 ms, 20000 a second, which
    // is then capped at 8000.
    t.state(t.list).offset_y = 500;
    t.swipe({150, 250}, {{150, 240}, {150, 40}}, c.rest);  // 200 points up in 10 ms
    EXPECT_EQ(t.state(t.list).velocity_y, c.want) << c.name;
    EXPECT_FALSE(t.rt->scrolling.touch.finger_down) << c.name;
  }
}

// While one finger is active, every phase of another is ignored, even its lift, which must not end
// the first finger's touch. The second finger's 100 points upward would otherwise have scrolled
// the list.
TEST(Touch, ASecondFingerAndOtherTouchesChangeNothing) {
  TouchWindow w;
  w.rt->touch(1, 0, 150, 30, 1);
  w.rt->touch(2, 0, 150, 200, 1);
  w.rt->touch(2, 1, 150, 100, 1.01);
  w.rt->touch(2, 2, 150, 100, 1.02);
  ASSERT_TRUE(w.rt->pointer.active_touch);
  EXPECT_EQ(w.rt->pointer.active_touch->id, 1u);
  EXPECT_EQ(w.state(w.list).offset_y, 0);
  // The first finger still rests on the button at its start point, where a lift would be a tap;
  // phase 3 ends the touch without one.
  w.rt->touch(1, 3, 150, 30, 1.03);  // cancelled: nothing is pressed
  EXPECT_FALSE(w.rt->pointer.active_touch);
  EXPECT_TRUE(w.presses().empty());
}

}  // namespace
}  // namespace vorn::runtime
