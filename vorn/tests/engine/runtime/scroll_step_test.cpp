// The per-frame scroll step: fling momentum, the touch edge spring, spring glides, the clamps to
// each viewport's range, and the wheel's axis lock across and down.
#include <cmath>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/turn/scroll_requests.h"
#include "vorn/src/engine/runtime/motion/scroll_step.h"
#include "vorn/src/engine/runtime/scroll/bottom/content.h"
#include "vorn/tests/engine/runtime/dispatch_fixture.h"

namespace vorn::runtime {
namespace {

using test::DispatchWindow;
constexpr float kFrame = 1 / 60.0f;

// A viewport `page/list` of 200 x 200 at the origin over content 1,200 high (and, when `across`,
// 1,200 wide): its largest offsets are 1,000.
struct ScrollWindow : DispatchWindow {
  size_t list;
  explicit ScrollWindow(uint8_t axes = 0, bool stick = false) {
    const size_t page = add("page", std::nullopt, {0, 0, 400, 300});
    list = add("page/list", page, {0, 0, 200, 200});
    rt->tree.nodes[list].cold.deref_mut().scroll = stick ? 1 : 0;
    rt->tree.nodes[list].cold.deref_mut().scroll_x = axes;
    add("page/list/content", list, {0, 0, axes == 0 ? 200.0f : 1200.0f, 1200});
    rt->scrolling.states[rt->tree.nodes[list].id].stuck = stick;
    rt->step_scroll(0);
  }
  types::ScrollState& state() { return rt->scrolling.states[rt->tree.nodes[list].id]; }
};

TEST(ScrollStep, FlingMomentumDecaysIndependentlyOfTheFrameRate) {
  const float e = scroll_motion::decay(kFrame);
  double offset = 0;
  float v = 1000;
  const double first[] = {16.3917, 32.2454, 47.5789};
  for (const double want : first) {
    EXPECT_TRUE(scroll_motion::momentum(offset, v, 10000, e));
    EXPECT_NEAR(offset, want, 1e-3);
  }
  for (int frame = 3; frame < 60; ++frame) scroll_motion::momentum(offset, v, 10000, e);
  double once = 0;
  float v_once = 1000;
  scroll_motion::momentum(once, v_once, 10000, scroll_motion::decay(1));
  for (const auto& [o, vel] : {std::pair{offset, v}, std::pair{once, v_once}}) {
    EXPECT_NEAR(o, 432.035, 1e-2);
    EXPECT_NEAR(vel, 135.065, 1e-2);
  }
  // Toward the end it stops dead on it; 1 point per second or less does not move at all.
  offset = 0, v = 1000;
  int frames = 0;
  while (v != 0 && frames < 100) scroll_motion::momentum(offset, v, 100, e), ++frames;
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(offset, 100);
  // A fling away from an edge is not stopped by it, even by a step of no time.
  offset = 0, v = 1000;
  scroll_motion::momentum(offset, v, 100, scroll_motion::decay(0));
  EXPECT_EQ(v, 1000);
  offset = 100, v = -1000;
  scroll_motion::momentum(offset, v, 100, scroll_motion::decay(0));
  EXPECT_EQ(v, -1000);
  v = 1;
  EXPECT_FALSE(scroll_motion::momentum(offset = 50, v, 100, e));
  EXPECT_EQ(offset, 50);
  EXPECT_EQ(v, 0);
}

TEST(ScrollStep, TouchReleasedPastTheBottomSpringsBackWithoutOvershoot) {
  ScrollWindow w;
  types::ScrollState& s = w.state();
  w.rt->scrolling.touch = {w.rt->tree.nodes[w.list].id, 0, false, 0};
  s.offset_y = 1050;
  const double first[] = {1048.8332, 1045.9865};
  int frame = 0;
  double last = s.offset_y;
  while (w.rt->scrolling.touch.axis != 2 && frame < 100) {
    w.rt->step_scroll(kFrame);
    ++frame;
    if (frame <= 2) {
      EXPECT_NEAR(s.offset_y, first[frame - 1], 1e-3);
    }
    EXPECT_GE(s.offset_y, 1000) << "no overshoot, frame " << frame;
    EXPECT_LE(s.offset_y, last) << "frame " << frame;
    last = s.offset_y;
  }
  EXPECT_EQ(frame, 38) << "snaps once within 0.1 at under 1 point per second";
  EXPECT_EQ(s.offset_y, 1000);
  EXPECT_EQ(s.velocity_y, 0);
}

// Across, a touch owns the axis the same way: its rubber band past the edge must survive the step
// rather than be clamped away, or the content would jump back instead of springing.
TEST(ScrollStep, TouchAcrossKeepsItsRubberBandPastTheEdge) {
  ScrollWindow w(1);
  types::ScrollState& s = w.state();
  w.rt->scrolling.touch = {w.rt->tree.nodes[w.list].id, 0, false, 1};
  s.offset_x = 1050;
  w.rt->step_scroll(kFrame);
  EXPECT_NEAR(s.offset_x, 1048.8332, 1e-3);
  w.rt->scrolling.touch.finger_down = true;
  s.offset_x = -30;  // pulled past the start while the fingers rest
  w.rt->step_scroll(kFrame);
  EXPECT_EQ(s.offset_x, -30);
  EXPECT_TRUE(s.moving);
}

TEST(ScrollStep, AGlideFromTwoHeightsAwayLandsExactlyOnItsTarget) {
  ScrollWindow w;
  types::ScrollState& s = w.state();
  s.offset_y = 600;
  s.glide_target_y = 1000;
  s.glide_velocity_y = 0.0f;
  const double first[] = {617.272, 656.061, 703.011};
  int frame = 0;
  while (s.glide_velocity_y && frame < 100) {
    w.rt->step_scroll(kFrame);
    ++frame;
    if (frame <= 3) {
      EXPECT_NEAR(s.offset_y, first[frame - 1], 1e-3);
    }
  }
  EXPECT_EQ(frame, 33);
  EXPECT_EQ(s.offset_y, 1000);
  EXPECT_FALSE(s.glide_target_y);
}

TEST(ScrollStep, RangesFollowTheContentAndOffsetsStayInside) {
  ScrollWindow w(2);
  types::ScrollState& s = w.state();
  EXPECT_EQ(s.max_y, 1000);
  EXPECT_EQ(s.max_x, 1000);
  EXPECT_EQ(w.rt->scroll_overflow(w.list), 1000);
  s.offset_y = 1500;
  s.offset_x = -4;
  w.rt->tree.nodes[w.list + 1].layout_result[3] = 100;  // content shorter than the viewport
  EXPECT_EQ(w.rt->scroll_overflow(w.list), -100) << "the overflow itself is negative";
  EXPECT_FALSE(w.rt->step_scroll(0));
  EXPECT_EQ(s.max_y, 0);
  EXPECT_EQ(s.offset_y, 0);
  EXPECT_EQ(s.offset_x, 0);
}

TEST(ScrollStep, AStuckViewportFollowsItsGrowingEnd) {
  ScrollWindow w(0, true);
  types::ScrollState& s = w.state();
  EXPECT_EQ(s.offset_y, 1000);
  w.rt->tree.nodes[w.list + 1].layout_result[3] = 1260;
  w.rt->step_scroll(kFrame);
  EXPECT_EQ(s.offset_y, 1060);
  // A fling away unsticks; once it comes to rest at the bottom again it sticks.
  s.stuck = false;
  s.velocity_y = 500;
  w.rt->step_scroll(kFrame);
  EXPECT_EQ(s.offset_y, 1060);
  EXPECT_TRUE(s.stuck);
}

// A stick-to-bottom viewport whose content is a stack of one row 1,200 high; `grow` adds a row of
// 60 points to its end as a commit would (the layout, the row's grown size and the growth mark).
struct StackWindow : ScrollWindow {
  size_t content;
  types::Stack* stack;
  StackWindow() : ScrollWindow(0, true) {
    content = list + 1;
    rt->tree.nodes[content].cold.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
    stack = &rt->motion.stacks[rt->tree.nodes[content].id];
    stack->rows = {vorn_motion::props::NodeId{100}};
    rt->motion.grow_tracks[stack->rows[0]].current = 1200;
    rt->regions.hit_boxes.push_back({rt->tree.nodes[list].id, {0, 0, 200, 200}});
    rt->step_scroll(0);
  }
  void grow() {
    rt->tree.nodes[content].layout_result[3] += 60;
    rt->motion.grow_tracks[stack->rows[0]].current += 60;
    stack->growing = true;
  }
  // One frame of 1/60 s as the frame step runs it: motion time, then the step; the growth mark
  // lasts until the next commit.
  void frame() {
    rt->clock.motion += kFrame;
    rt->turn.frame_motion = kFrame;
    rt->step_scroll(kFrame);
    stack->growing = false;
  }
};

TEST(StickToBottom, GrowthStaysPinnedAndTheSlackWaitsBeforeItLands) {
  StackWindow w;
  types::ScrollState& s = w.state();
  ASSERT_EQ(s.offset_y, 1000);
  ASSERT_TRUE(s.stuck);
  double grew_at = 0;
  std::optional<double> landed;
  int moved = 0;
  for (int f = 1; f <= 120; ++f) {
    if (f % 30 == 0) {
      w.grow();
      grew_at = w.rt->clock.motion;
    }
    if (f == 30) s.slack.track.current = 30;  // what the paint found the end trailing by
    const float before = s.slack.track.current;
    w.frame();
    ASSERT_EQ(s.offset_y, s.max_y) << "frame " << f;
    // The slack only moves once 0.12 s have passed since the stack last grew.
    if (s.slack.track.current != before) {
      ++moved;
      EXPECT_GE(w.rt->clock.motion - grew_at, 0.12 - 1e-6) << "frame " << f;
    }
    if (before > 0 && s.slack.track.current == 0) landed = w.rt->clock.motion;
  }
  EXPECT_EQ(s.max_y, 1000 + 4 * 60);
  EXPECT_GT(moved, 10);
  ASSERT_TRUE(landed) << "the slack is out at " << s.slack.track.current;
  EXPECT_GT(*landed, 0.5 + 0.12);
  EXPECT_FALSE(s.slack.stepping);
}

TEST(StickToBottom, TheStuckOffsetPinsTheEndWhereTheFrameShowsIt) {
  struct Case {
    const char* what;
    float painted_bottom;  // the viewport's bottom as drawn in this frame; laid out at 200
    double offset, stored_max;
    std::optional<double> growth_end;
    bool following, stuck;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"at rest", 200, 1000, 1000, std::nullopt, false, true, 1000},
      {"the viewport's bottom drawn 10 higher", 190, 1000, 1000, std::nullopt, false, true, 1010},
      {"a stored range the layout has not caught up with", 200, 940, 940, std::nullopt, false, true, 940},
      {"... unless it is drawn following the content's end", 200, 940, 940, std::nullopt, true, true, 1000},
      {"held at the end the stack has grown to so far", 200, 900, 1000, 900, false, true, 900},
      {"an offset past that end", 200, 950, 1000, 900, false, true, 1000},
      {"not stuck", 200, 1000, 1000, std::nullopt, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    StackWindow w;
    types::ScrollState& s = w.state();
    s.offset_y = c.offset;
    s.max_y = c.stored_max;
    s.growth_end = c.growth_end;
    s.following_growth = c.following;
    s.stuck = c.stuck;
    EXPECT_EQ(scroll_bottom::stuck_offset(*w.rt, w.list, c.painted_bottom), c.want) << c.what;
  }
  StackWindow plain;
  plain.rt->tree.nodes[plain.list].cold.deref_mut().scroll = 0;
  EXPECT_FALSE(scroll_bottom::stuck_offset(*plain.rt, plain.list, 200)) << "a viewport that does not stick";
}

TEST(StickToBottom, AWheelUpLetsGoAndComingToRestAtTheEndSticksAgain) {
  StackWindow w;
  types::ScrollState& s = w.state();
  w.rt->wheel(100, 100, 100);
  EXPECT_FALSE(s.stuck);
  EXPECT_EQ(s.offset_y, 900);
  w.grow();
  for (int f = 0; f < 30; ++f) w.frame();
  EXPECT_EQ(s.offset_y, 900) << "growth no longer pulls it down";
  EXPECT_FALSE(s.stuck);
  s.velocity_y = 3000;  // a fling back down
  for (int f = 0; f < 120 && !s.stuck; ++f) w.frame();
  EXPECT_TRUE(s.stuck);
  EXPECT_EQ(s.offset_y, 1060);
  w.grow();
  w.frame();
  EXPECT_EQ(s.offset_y, 1120) << "pinned again";
}

// A commit made while keeps are applied may change the keeps itself (a growing row rides from the
// list end and holds the node after it instead): what it leaves is what stays.
TEST(Keeps, ACommitDuringApplyKeepsTheKeepsItMade) {
  DispatchWindow w;
  const size_t list = w.add("list", std::nullopt, {0, 0, 200, 200});
  w.rt->tree.nodes[list].cold.deref_mut().scroll = 0;
  w.add("list/content", list, {0, 0, 200, 2000});
  w.rt->scrolling.states[w.rt->tree.nodes[list].id];
  el::virtual_list::VirtualList& rows = w.rt->tree.virtual_lists["list"];
  std::vector<std::string> keys;
  for (int r = 0; r < 100; ++r) keys.push_back(fmt::format("r{}", r));
  rows.set_keys(keys, 1, false, 0);
  rows.set_estimate(20);
  rows.viewport = 200;
  rows.viewport_path = "list";
  rows.window_start = 0;
  rows.window_end = 10;
  w.rt->flights.keeps.push_back({.node_path = "list/r50", .viewport_path = "list", .held_offset = 10, .row = sticky::KeptRow{"list", "r50", 0}});
  int commits = 0;
  w.rt->turn.commit = [&](Runtime& rt, el::tx::Tx&) {
    ++commits;
    rt.tree.virtual_lists["list"].window_start = 45;
    rt.tree.virtual_lists["list"].window_end = 60;
    std::erase_if(rt.flights.keeps, [](const sticky::Keep& k) { return k.viewport_path == "list"; });
    rt.flights.keeps.push_back({.node_path = "list/content", .viewport_path = "list", .held_offset = 7});
  };
  w.rt->apply_keeps();
  EXPECT_EQ(w.rt->scrolling.states[w.rt->tree.nodes[list].id].offset_y, 50 * 20 - 10);
  EXPECT_EQ(commits, 1);
  ASSERT_EQ(w.rt->flights.keeps.size(), 1u);
  EXPECT_EQ(w.rt->flights.keeps[0].node_path, "list/content");
  EXPECT_EQ(w.rt->flights.keeps[0].held_offset, 7);
}

// An anchoring viewport `list` (200 x 200) over 30 rows of 40 points, scrolled to `offset` and
// painted there.
struct AnchorWindow : DispatchWindow {
  size_t list;
  explicit AnchorWindow(double offset) {
    list = add("list", std::nullopt, {0, 0, 200, 200});
    rt->tree.nodes[list].cold.deref_mut().scroll = 0;
    rt->tree.nodes[list].cold.deref_mut().anchoring = true;
    for (int r = 0; r < 30; ++r) add(fmt::format("list/r{}", r), list, {0, 40.0f * r, 200, 40});
    rt->scrolling.states[rt->tree.nodes[list].id];
    rt->step_scroll(0);
    state().offset_y = offset;
    paint();
  }
  // Screen boxes as a paint at the current offset draws them.
  void paint() {
    rt->drawn.current = true;
    rt->drawn.boxes.clear();
    for (size_t i = 0; i < rt->tree.nodes.size(); ++i) {
      const auto& b = rt->tree.nodes[i].layout_result;
      const float shift = i == list ? 0 : float(state().offset_y);
      rt->drawn.boxes.push_back({b[0], b[1] - shift, b[2] - b[0], b[3] - b[1]});
    }
    rt->drawn.scales.assign(rt->tree.nodes.size(), 1.0f);
  }
  types::ScrollState& state() { return rt->scrolling.states[rt->tree.nodes[list].id]; }
};

TEST(Anchors, AViewportAtRestPartWayDownAnchorsTheRowAtItsTop) {
  struct Case {
    double offset;
    std::vector<std::string> anchors;
  };
  // Straddling the top edge without children, r25 is its own anchor.
  const Case cases[] = {{0.5, {}}, {0.6, {"list/r0"}}, {1000, {"list/r25"}}, {1010, {"list/r25"}}};
  for (const Case& c : cases) {
    AnchorWindow w(c.offset);
    EXPECT_EQ(w.rt->anchor_keeps(), c.anchors) << c.offset;
  }
  AnchorWindow moving(300);
  moving.state().velocity_y = 50;
  EXPECT_TRUE(moving.rt->anchor_keeps().empty()) << "momentum: no anchor";
}

TEST(Anchors, AnAnchoredRowStaysPutWhenContentIsInsertedAboveItAndAWheelLetsGo) {
  AnchorWindow w(1000);
  el::tx::Tx tx = w.rt->transaction();
  w.rt->capture_keeps(tx);
  ASSERT_EQ(w.rt->flights.keeps.size(), 1u);
  EXPECT_EQ(w.rt->flights.keeps[0].node_path, "list/r25");
  // 120 points of rows arrive above: every row moves down in layout, and the paint shows it.
  for (size_t i = w.list + 1; i < w.rt->tree.nodes.size(); ++i) {
    w.rt->tree.nodes[i].layout_result[1] += 120;
    w.rt->tree.nodes[i].layout_result[3] += 120;
  }
  w.rt->step_scroll(0);
  w.paint();
  EXPECT_TRUE(w.rt->follow_keeps());
  EXPECT_EQ(w.state().offset_y, 1120);
  w.rt->regions.hit_boxes.push_back({w.rt->tree.nodes[w.list].id, {0, 0, 200, 200}});
  w.rt->wheel(100, 100, 10);
  EXPECT_TRUE(w.rt->flights.keeps.empty()) << "the user's scroll drops every hold";
  EXPECT_EQ(w.state().offset_y, 1110);
}

// A viewport `list` 400 high over 300 mounted rows of 40 points.
struct RevealWindow : DispatchWindow {
  size_t list;
  RevealWindow() {
    list = add("list", std::nullopt, {0, 0, 200, 400});
    rt->tree.nodes[list].cold.deref_mut().scroll = 0;
    for (int r = 0; r < 300; ++r) add(fmt::format("list/r{}", r), list, {0, 40.0f * r, 200, 40});
    rt->scrolling.states[rt->tree.nodes[list].id];
    rt->step_scroll(0);
  }
  types::ScrollState& state() { return rt->scrolling.states[rt->tree.nodes[list].id]; }
  void reveal(const char* key, bool centre = false, bool animate = false) {
    rt->reveal_row({key, std::nullopt, uint8_t(centre), uint8_t(animate)}, false);
  }
};

TEST(Reveals, ARowComesIntoViewByTheLeastMoveOrCentred) {
  struct Case {
    const char* what;
    bool centre;
    float margin;
    double offset;
  };
  const Case cases[] = {{"least move: its bottom at the viewport's bottom", false, 0, 9640},
                        {"centred", true, 0, 9820},
                        {"with a reveal margin kept below it", false, 12, 9652},
                        {"a margin never past half the free space", false, 500, 9820}};
  for (const Case& c : cases) {
    RevealWindow w;
    w.rt->tree.nodes[w.list].cold.deref_mut().reveal_margin = c.margin;
    w.reveal("r250", c.centre);
    EXPECT_EQ(w.state().offset_y, c.offset) << c.what;
    ASSERT_EQ(w.rt->flights.reveals.size(), 1u) << c.what;
    EXPECT_EQ(w.rt->flights.reveals[0].viewport_path, "list");
  }
}

TEST(Reveals, AVisibleRowStaysAndAnAnimatedRevealGlidesFromTwoHeightsAway) {
  RevealWindow w;
  w.state().offset_y = 9700;
  w.reveal("r250");
  EXPECT_EQ(w.state().offset_y, 9700) << "already in view";
  EXPECT_EQ(w.rt->flights.reveals.size(), 1u) << "the reveal still holds it";
  w.state().offset_y = 0;
  w.reveal("r250", false, true);
  EXPECT_EQ(w.state().offset_y, 9640 - 800);
  EXPECT_EQ(w.state().glide_target_y, 9640);
  EXPECT_TRUE(w.state().glide_velocity_y);
}

TEST(Reveals, ARowInAGrowingStackIsRevealedWhereItWillBe) {
  // A stack of 40 rows laid out 40 high each; the first five are still growing in at 20.
  DispatchWindow w;
  const size_t list = w.add("list", std::nullopt, {0, 0, 200, 400});
  w.rt->tree.nodes[list].cold.deref_mut().scroll = 0;
  const size_t stack = w.add("list/stack", list, {0, 0, 200, 1600});
  w.rt->tree.nodes[stack].cold.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  types::Stack& s = w.rt->motion.stacks[w.rt->tree.nodes[stack].id];
  for (int r = 0; r < 40; ++r) {
    const size_t row = w.add(fmt::format("list/stack/r{}", r), stack, {0, 40.0f * r, 200, 40});
    s.rows.push_back(w.rt->tree.nodes[row].id);
    w.rt->motion.grow_tracks[w.rt->tree.nodes[row].id].current = r < 5 ? 20 : 40;
  }
  types::ScrollState& state = w.rt->scrolling.states[w.rt->tree.nodes[list].id];
  w.rt->step_scroll(0);
  state.offset_y = 1000;
  w.rt->reveal_row({"r5", std::nullopt, 0, 0}, false);
  EXPECT_EQ(state.offset_y, 5 * 20) << "below the five rows as they are grown now, not as laid out";
}

TEST(Reveals, AKeyedHighlightInsideATextIsRevealed) {
  // A viewport 100 high; 500 points down, a line of text whose last word carries the highlight
  // keyed "note".
  DispatchWindow w;
  w.rt->text = test::geist_text();
  const size_t page = w.add("page", std::nullopt, {0, 0, 300, 100});
  w.rt->tree.nodes[page].cold.deref_mut().scroll = 0;
  w.add("page/space", page, {0, 0, 300, 500});
  const size_t card = w.add("page/card", page, {0, 500, 300, 40});
  auto spec = Rc<el::text_spec::TextSpec>::make();
  spec->content = "Read the guide now";
  spec->rare.deref_mut().highlights.push_back({.key = "note", .start = 15, .end = 18});
  text::LayoutRequest r;
  r.text = spec->content;
  r.font = spec->font;
  r.scale = 1;
  r.cached = false;
  w.rt->tree.nodes[card].text_layout = w.rt->text->layout_keyed(r);
  w.rt->tree.nodes[card].text = spec;
  w.rt->scrolling.states[w.rt->tree.nodes[page].id];
  w.rt->step_scroll(0);
  const auto box = w.rt->highlight_target_with(w.rt->tree.nodes, nullptr, "note");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->first, card);
  // A request scoped to another part of the window does not take a highlight outside it.
  w.rt->reveal_row({"note", std::string("aside"), 0, 0}, false);
  EXPECT_EQ(w.rt->scrolling.states[w.rt->tree.nodes[page].id].offset_y, 0);
  EXPECT_TRUE(w.rt->flights.reveals.empty());
  w.rt->reveal_row({"note", std::string("page"), 0, 0}, false);
  EXPECT_FLOAT_EQ(float(w.rt->scrolling.states[w.rt->tree.nodes[page].id].offset_y), box->second[3] - 100);
  ASSERT_EQ(w.rt->flights.reveals.size(), 1u);
  EXPECT_TRUE(w.rt->reveal_mounted(w.rt->flights.reveals[0])) << "mounted through its highlight";
  // A to-element request finds it the same way: the text 80 below the viewport's top.
  frame::carry_out_offset_requests(*w.rt, {scroll_offset::ScrollRequest{"note", std::nullopt, 80, std::nullopt, true}}, false);
  EXPECT_EQ(w.rt->scrolling.states[w.rt->tree.nodes[page].id].offset_y, 420);
}

using scroll_offset::ScrollRequest;
using vorn_motion::spring::Spring;

TEST(ScrollRequests, AnAnimatedRequestGlidesFromAtMostTwoHeightsAway) {
  ScrollWindow w;
  frame::carry_out_offset_requests(*w.rt, {ScrollRequest{"page/list", std::nullopt, 1000, Spring{0.32f, 0}, false}}, false);
  types::ScrollState& s = w.state();
  EXPECT_EQ(s.offset_y, 600);
  EXPECT_EQ(s.glide_target_y, 1000);
  EXPECT_EQ(s.glide_velocity_y, 0.0f);
  w.rt->step_scroll(kFrame);
  EXPECT_NEAR(s.offset_y, 617.272, 1e-3);
}

TEST(ScrollRequests, RequestsThatCannotGlideJump) {
  struct Case {
    const char* name;
    ScrollRequest request;
    bool reduced_motion;
    double y, x;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"within half a point", {"page/list", std::nullopt, 100.4f, Spring{0.32f, 0}, false}, false, 100.4f, 0},
      {"reduced motion", {"page/list", std::nullopt, 700, Spring{0.32f, 0}, false}, true, 700, 0},
      // A spring without a positive finite duration would make the glide's velocity cap
      // infinite and every sample NaN.
      {"a zero-length spring", {"page/list", std::nullopt, 700, Spring{0, 0}, false}, false, 700, 0},
      {"a NaN spring", {"page/list", std::nullopt, 700, Spring{nan, 0}, false}, false, 700, 0},
      {"past the end", {"page/list", std::nullopt, 5000, std::nullopt, false}, false, 1000, 0},
      {"both axes", {"page/list", 300, 200, std::nullopt, false}, false, 200, 300},
  };
  for (const Case& c : cases) {
    ScrollWindow w(2);
    w.state().offset_y = 100;
    w.rt->clock.reduced_motion = c.reduced_motion;
    frame::carry_out_offset_requests(*w.rt, {c.request}, false);
    EXPECT_FLOAT_EQ(w.state().offset_y, c.y) << c.name;
    EXPECT_EQ(w.state().offset_x, c.x) << c.name;
    EXPECT_FALSE(w.state().glide_velocity_y) << c.name;
  }
}

TEST(ScrollRequests, RequestsWithNothingToScrollLeaveOffsetsAlone) {
  const float inf = INFINITY, nan = std::nanf("");
  const ScrollRequest requests[] = {
      {"page/list", 50, std::nullopt, std::nullopt, false},     // only x on a vertical viewport
      {"page/list", std::nullopt, nan, std::nullopt, false},    // not finite
      {"page/list", std::nullopt, inf, Spring{0.32f, 0}, false},
      {"nowhere", std::nullopt, 10, std::nullopt, true},        // to an element that is not there
      {"page/list/gone", std::nullopt, 10, std::nullopt, true},
  };
  for (const ScrollRequest& r : requests) {
    ScrollWindow w;
    w.state().offset_y = 100;
    frame::carry_out_offset_requests(*w.rt, {r}, false);
    EXPECT_EQ(w.state().offset_y, 100) << r.key;
    EXPECT_EQ(w.state().jump_mark, 0) << r.key;
    EXPECT_FALSE(std::isnan(w.state().offset_y)) << r.key;
  }
}

TEST(ScrollRequests, ToElementPutsTheElementTheGivenDistanceBelowTheTop) {
  ScrollWindow w;
  w.add("page/list/content/row", w.list + 1, {0, 640, 200, 40});
  frame::carry_out_offset_requests(*w.rt, {ScrollRequest{"row", std::nullopt, 20, std::nullopt, true}}, false);
  EXPECT_EQ(w.state().offset_y, 620);
  EXPECT_EQ(w.state().jump_mark, 2);
}

// A vertical page 400 x 300 holding a carousel (400 x 100, scrolling across only) over content
// 1,000 high and wide; every node is drawn where it lies.
struct CarouselPage : DispatchWindow {
  size_t page, carousel;
  CarouselPage() {
    page = drawn("page", std::nullopt, {0, 0, 400, 300});
    rt->tree.nodes[page].cold.deref_mut().scroll = 0;
    carousel = drawn("page/carousel", page, {0, 0, 400, 100});
    rt->tree.nodes[carousel].cold.deref_mut().scroll = 0;
    rt->tree.nodes[carousel].cold.deref_mut().scroll_x = 1;
    drawn("page/carousel/strip", carousel, {0, 0, 1000, 100});
    drawn("page/tail", page, {0, 100, 400, 900});
    for (const size_t v : {page, carousel}) rt->scrolling.states[rt->tree.nodes[v].id];
    rt->step_scroll(0);
  }
  size_t drawn(const std::string& path, std::optional<size_t> parent, std::array<float, 4> box) {
    const size_t i = add(path, parent, box);
    rt->regions.hit_boxes.push_back({rt->tree.nodes[i].id, {box[0], box[1], box[0] + box[2], box[1] + box[3]}});
    return i;
  }
  void wheel(double at, float dx, float dy, uint8_t phase = 1) {
    rt->clock.now = at;
    gesture::WheelInput in;
    in.delta = {dx, dy};
    in.position = {200, 50};
    in.phase = phase;
    rt->wheel_event(in);
  }
  double x() { return rt->scrolling.states[rt->tree.nodes[carousel].id].offset_x; }
  double y() { return rt->scrolling.states[rt->tree.nodes[page].id].offset_y; }
};

TEST(WheelLock, AGestureDecidesItsAxisOnceAndAZeroOnTheLockedAxisDecidesAgain) {
  CarouselPage w;
  w.wheel(1.00, -30, 5);
  EXPECT_EQ(w.x(), 30);
  EXPECT_EQ(w.y(), 0);
  EXPECT_EQ(w.rt->tracing.log.back(), "wheel-x -30.0");
  w.wheel(1.01, -2, -20);
  EXPECT_EQ(w.x(), 32) << "mostly vertical now, but the gesture scrolls across: dy is dropped";
  EXPECT_EQ(w.y(), 0);
  w.wheel(1.02, 0, -20);
  EXPECT_EQ(w.y(), 20) << "nothing along the locked axis: a new gesture, decided down";
  EXPECT_EQ(w.x(), 32);
  w.wheel(1.22, -10, 0);
  EXPECT_EQ(w.x(), 42) << "a pause over 0.1 s: a new gesture, decided across";
  w.wheel(1.23, 5, 5);
  EXPECT_EQ(w.x(), 37);
  EXPECT_EQ(w.y(), 20);
}

TEST(WheelLock, APhasedSwipeJoinsThePreviousOneWithin50Milliseconds) {
  struct Case {
    double gap;
    bool joins;
  };
  for (const Case c : {Case{0.05, true}, Case{0.06, false}}) {
    CarouselPage w;
    w.wheel(1.9, -30, 0, 0);
    w.wheel(2.0, 0, 0, 2);
    const uint64_t before = w.rt->wheel_lock.gesture;
    w.wheel(2.0 + c.gap, 0, -20, 0);
    EXPECT_EQ(w.rt->wheel_lock.joined, c.joins) << c.gap;
    EXPECT_EQ(w.rt->wheel_lock.gesture == before, c.joins) << c.gap;
    // Joined, the swipe keeps scrolling across (its dy dropped); new, it decides down.
    EXPECT_EQ(w.y(), c.joins ? 0 : 20) << c.gap;
  }
}

TEST(WheelLock, FlingsGoAlongTheAxisTheyMostlyMoveAndNonFiniteInputIsDropped) {
  CarouselPage w;
  w.rt->fling_xy(200, 50, {-600, 100});
  EXPECT_EQ(w.rt->scrolling.states[w.rt->tree.nodes[w.carousel].id].velocity_x, 600);
  EXPECT_EQ(w.rt->tracing.log.back(), "fling-x -600");
  w.rt->fling_xy(200, 50, {300, -300});
  EXPECT_EQ(w.rt->scrolling.states[w.rt->tree.nodes[w.page].id].velocity_y, 300) << "a tie is vertical";
  const float nan = std::nanf(""), inf = INFINITY;
  w.rt->fling_xy(200, 50, {nan, 0});
  w.rt->fling_xy(200, 50, {-inf, 0});
  w.rt->wheel_scroll_for(w.rt->wheel_lock.gesture, {200, 50}, {inf, 0});
  EXPECT_EQ(w.rt->scrolling.states[w.rt->tree.nodes[w.carousel].id].velocity_x, 600);
  EXPECT_EQ(w.x(), 0);
}

}  // namespace
}  // namespace vorn::runtime
