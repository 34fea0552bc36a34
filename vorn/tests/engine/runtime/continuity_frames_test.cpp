// Flights and continuity frame by frame on a whole runtime, headless: views change through the
// frame turn (commit, motion step, paint pass), and what the paint pass drew is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using el::El;
using vorn_motion::props::NodeId;

constexpr double kFrame = 1.0 / 60;

El keyed_column(std::string key, std::vector<El> rows) {
  El c = el::group().key(std::move(key)).children(std::move(rows));
  c.style.modify_cold([](auto& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  return c;
}

El sized_card(std::string key, float width, float height) { return el::group().key(std::move(key)).w(width).h(height); }

// A growth stack under a top bar, rows of the given keys and heights in order.
El stack(const std::vector<std::pair<const char*, float>>& rows) {
  std::vector<El> children;
  for (const auto& [key, height] : rows) children.push_back(sized_card(key, 200, height));
  El s = keyed_column("stack", std::move(children));
  s.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();
  return keyed_column("root", {sized_card("bar", 200, 20), std::move(s)});
}

// A runtime on virtual time whose view the test swaps; each change is committed by the next
// frame, as a handler's model update would be.
struct Frames {
  std::shared_ptr<std::function<El()>> view = std::make_shared<std::function<El()>>([] { return el::group(); });
  std::unique_ptr<ModelRuntime<int>> rt;

  explicit Frames(std::function<El()> first) {
    rt = ModelRuntime<int>::with_text(0, [v = view](const int&, cx::Cx&) { return (*v)(); }, false,
                                      test::geist_text(), 400, 300, 2);
    show(std::move(first));
  }
  // The next frame commits `next` (after `before_commit` queues what a handler would).
  void show(std::function<El()> next, std::function<void(el::tx::Tx&)> before_commit = {}) {
    *view = std::move(next);
    rt->update_if([before_commit = std::move(before_commit)](int&, el::tx::Tx& tx) {
      if (before_commit) before_commit(tx);
      return true;
    });
    rt->app.dirty = true;
  }
  size_t index(std::string_view path) const {
    for (size_t i = 0; i < rt->tree.nodes.size(); ++i)
      if (rt->tree.nodes[i].path == path) return i;
    ADD_FAILURE() << "no node " << path;
    return 0;
  }
  std::array<float, 4> drawn(std::string_view path) const { return rt->drawn.boxes.at(index(path)); }
  std::array<float, 4> laid(std::string_view path) const {
    const auto& b = rt->tree.nodes[index(path)].layout_result;
    return {b[0], b[1], b[2] - b[0], b[3] - b[1]};
  }
};

void expect_boxes_near(const std::array<float, 4>& got, const std::array<float, 4>& want, float within) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], within) << "component " << k;
}

TEST(ContinuityFrames, AMatchedElementStartsWhereTheOldOneWasDrawnAndLandsOnItsPlace) {
  auto named = [](El e) {
    e.rare.deref_mut().match_name = Rc<std::string>::make("card");
    return e;
  };
  Frames f([&] { return keyed_column("root", {sized_card("top", 300, 40), named(sized_card("small", 120, 20))}); });
  f.rt->frame(kFrame);
  const auto departing = f.drawn("root/small");

  // Commit and paint with no time passing: the new card is drawn exactly where the old one was.
  f.show([&] { return keyed_column("root", {named(sized_card("large", 200, 90)), sized_card("top", 300, 40)}); });
  f.rt->frame(0);
  expect_boxes_near(f.drawn("root/large"), departing, 1.0f / 64);

  // It travels, then lands within a quarter of a device pixel of its layout place.
  f.rt->frame(kFrame);
  EXPECT_GT(std::abs(f.drawn("root/large")[1] - departing[1]), 0.5f) << "it moves";
  for (int k = 0; k < 90; ++k) f.rt->frame(kFrame);
  expect_boxes_near(f.drawn("root/large"), f.laid("root/large"), 0.25f / f.rt->window.pixel_scale);
  EXPECT_TRUE(f.rt->flights.travel_rects.empty()) << "the landed flight is forgotten";
}

// A title whose text flies to a second title replacing it; the landing title is one line of the
// same height, or of a larger size.
TEST(ContinuityFrames, TextFlightAlphasFollowTheirFormulas) {
  struct Case {
    const char* what;
    float landing_size;
    bool reduced;
  };
  const Case cases[] = {{"same height", 13, false}, {"taller landing text", 26, false}, {"reduced motion", 13, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto title = [](const char* key, const char* words, float size) {
      El t = el::text(words).key(key).w(300).h(40);
      t.text_mut().font.size = size;
      return t;
    };
    Frames f([&] { return keyed_column("root", {keyed_column("from", {title("title", "Departing words", 13)})}); });
    f.rt->window.motion_pref = c.reduced;
    f.rt->frame(kFrame);
    f.show([&] { return keyed_column("root", {keyed_column("to", {title("title", "Landing words", c.landing_size)})}); },
           [](el::tx::Tx& tx) { tx.text_flights.emplace_back("from/title", "to/title"); });

    const bool taller = c.landing_size != 13;
    for (const double at : {0.05, 0.1, 0.13}) {  // the reduced cross-fade ends at 0.15
      while (f.rt->flights.text.empty() || f.rt->clock.motion - f.rt->flights.text[0].started < at - 1e-9) {
        f.rt->frame(kFrame);
        ASSERT_FALSE(f.rt->flights.text.empty()) << "landed early";
      }
      const flight::TextFlight& flight = f.rt->flights.text[0];
      const double t = f.rt->clock.motion - flight.started;
      // A critically damped spring over 0.32 s, or a 0.15-s linear cross-fade.
      const double w = 2 * M_PI / 0.32;
      const double p = c.reduced ? std::min(t / 0.15, 1.0) : 1 - (1 + w * t) * std::exp(-w * t);
      const double out = c.reduced ? 1 - p : taller ? std::clamp(1 - 4 * p, 0.0, 1.0) : std::clamp(1 - p / 0.4, 0.0, 1.0);
      const double in = c.reduced ? p : taller ? std::clamp((p - 0.1) / 0.3, 0.0, 1.0) : std::clamp(2 * p, 0.0, 1.0);
      EXPECT_NEAR(flight.alpha_out, out, 2e-3) << "at " << t;
      EXPECT_NEAR(flight.alpha_in, in, 2e-3) << "at " << t;
    }
  }
}

size_t glyph_records(const Runtime& rt) {
  return size_t(std::count_if(rt.output.instances.begin(), rt.output.instances.end(),
                              [](const render::Instance& r) { return r.params[1] == render::kind::GLYPH; }));
}

// While a title flies, its words are drawn once: by the flight (the captured departing glyphs
// and the landing text inside the flying rectangle), never again by the two elements themselves.
TEST(ContinuityFrames, AFlyingTitleIsDrawnOnceNotTwice) {
  auto title = [](const char* words) { return el::text(words).key("title").w(300).h(40); };
  Frames f([&] { return keyed_column("root", {keyed_column("from", {title("Departing words")})}); });
  f.rt->frame(kFrame);
  ASSERT_EQ(glyph_records(*f.rt), 14u);  // "Departing words" without its space
  f.show([&] { return keyed_column("root", {keyed_column("to", {title("Landing words")})}); },
         [](el::tx::Tx& tx) { tx.text_flights.emplace_back("from/title", "to/title"); });
  f.rt->frame(kFrame);
  f.rt->frame(kFrame);
  ASSERT_EQ(f.rt->flights.text.size(), 1u);
  const flight::TextFlight& flight = f.rt->flights.text[0];
  ASSERT_GT(flight.alpha_out, 0) << "the departing copy still shows";
  ASSERT_EQ(flight.glyphs.size(), 14u);
  EXPECT_EQ(glyph_records(*f.rt), 14u + 12u) << "the departing copy and the landing text, each once";

  for (int k = 0; k < 60 && !f.rt->flights.text.empty(); ++k) f.rt->frame(kFrame);
  ASSERT_TRUE(f.rt->flights.text.empty()) << "landed";
  f.rt->frame(kFrame);
  EXPECT_EQ(glyph_records(*f.rt), 12u) << "after landing the element draws its own text again";
}

TEST(ContinuityFrames, ASwappedPairOfRowsTravelsInsteadOfJumping) {
  Frames f([] { return stack({{"a", 40}, {"b", 30}}); });
  f.rt->frame(kFrame);
  const float a0 = f.drawn("root/stack/a")[1], b0 = f.drawn("root/stack/b")[1];

  f.show([] { return stack({{"b", 30}, {"a", 40}}); });
  f.rt->frame(0);
  EXPECT_NEAR(f.drawn("root/stack/a")[1], a0, 1.0f / 64) << "still drawn where it was";
  EXPECT_NEAR(f.drawn("root/stack/b")[1], b0, 1.0f / 64);

  // Each row moves toward its new place a little every frame, never past it, and arrives.
  const float a1 = f.laid("root/stack/a")[1], b1 = f.laid("root/stack/b")[1];
  float a = a0, b = b0;
  for (int k = 0; k < 90; ++k) {
    f.rt->frame(kFrame);
    const float na = f.drawn("root/stack/a")[1], nb = f.drawn("root/stack/b")[1];
    EXPECT_LT(std::abs(na - a), 20.0f) << "frame " << k;
    EXPECT_GE(na, a - 1.0f / 64) << "frame " << k;
    EXPECT_LE(na, a1 + 0.5f) << "frame " << k;
    EXPECT_LE(nb, b + 1.0f / 64) << "frame " << k;
    EXPECT_GE(nb, b1 - 0.5f) << "frame " << k;
    a = na;
    b = nb;
  }
  EXPECT_NEAR(a, a1, 0.5f);
  EXPECT_NEAR(b, b1, 0.5f);
}

TEST(ContinuityFrames, ARowGrowingAtTheTopMovesTheRowsBelowUntilTheirShiftsReachZero) {
  Frames f([] { return stack({{"a", 20}, {"b", 30}, {"c", 20}}); });
  f.rt->frame(kFrame);
  f.show([] { return stack({{"a", 60}, {"b", 30}, {"c", 20}}); });
  f.rt->frame(kFrame);

  const size_t b = f.index("root/stack/b"), c = f.index("root/stack/c");
  float last = f.rt->paint.growth_shifts[b];
  EXPECT_LT(last, -1.0f) << "b starts above its new layout place";
  int frames = 0;
  while (f.rt->paint.growth_shifts[b] != 0 && frames < 120) {
    f.rt->frame(kFrame);
    ++frames;
    const float shift = f.rt->paint.growth_shifts[b];
    EXPECT_GE(shift, last) << "frame " << frames;
    EXPECT_LE(shift, 0.0f) << "frame " << frames;
    EXPECT_NEAR(f.rt->paint.growth_shifts[c], shift, 1e-4f) << "c moves with b";
    last = shift;
  }
  EXPECT_EQ(f.rt->paint.growth_shifts[b], 0.0f);
  EXPECT_GT(frames, 3) << "it falls over several frames";
}

// A removed row keeps its height for a moment, then shrinks away (at once under reduced motion)
// and is dropped from the stack together with its track.
TEST(ContinuityFrames, ARemovedRowShrinksAfterItsLeaveTimeAndIsDropped) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
    Frames f([] { return stack({{"a", 20}, {"b", 30}, {"c", 20}}); });
    f.rt->window.motion_pref = reduced;
    f.rt->frame(kFrame);
    const NodeId b = f.rt->tree.nodes[f.index("root/stack/b")].id;
    const NodeId container = f.rt->tree.nodes[f.index("root/stack")].id;
    f.show([] { return stack({{"a", 20}, {"c", 20}}); });
    f.rt->frame(kFrame);
    const double removed_at = f.rt->clock.motion;
    const types::Stack& s = f.rt->motion.stacks.at(container);
    ASSERT_TRUE(s.leaving.contains(b)) << "it stays while it leaves";

    float last = 30;
    double dropped_at = -1;
    for (int k = 0; k < 120 && dropped_at < 0; ++k) {
      f.rt->frame(kFrame);
      const auto track = f.rt->motion.grow_tracks.find(b);
      if (track == f.rt->motion.grow_tracks.end()) {
        dropped_at = f.rt->clock.motion;
        break;
      }
      const float height = track->second.current;
      // It left at the commit, inside the frame that ended at `removed_at`.
      if (f.rt->clock.motion < removed_at + 0.15 - kFrame) {
        EXPECT_EQ(height, 30.0f) << "before its leave time";
      }
      EXPECT_LE(height, last);
      last = height;
    }
    ASSERT_GE(dropped_at, 0) << "the row was never dropped";
    EXPECT_EQ(std::count(s.rows.begin(), s.rows.end(), b), 0);
    EXPECT_FALSE(s.leaving.contains(b));
    if (reduced) {
      EXPECT_LT(dropped_at - removed_at, 0.15 + 2 * kFrame) << "collapses when its time passes";
    } else {
      EXPECT_GT(dropped_at - removed_at, 0.15 + 3 * kFrame) << "shrinks over several frames";
    }
  }
}

// A row whose growth was handed to a lift scrolls the viewport above the stack on by the lifted
// extent, and corrects by that extent times the viewport's zoom the keeps of nodes up to the row.
TEST(ContinuityFrames, ALiftScrollsTheViewportOnAndCorrectsItsKeeps) {
  Frames f([] {
    El port = stack({{"a", 20}, {"b", 30}, {"c", 20}});
    port.rare.deref_mut().scroll = true;
    return port;
  });
  f.rt->frame(kFrame);
  const size_t port = f.index("root"), b = f.index("root/stack/b");
  types::ScrollState& state = f.rt->scrolling.states.at(f.rt->tree.nodes[port].id);
  state.stuck = false;
  const double offset = state.offset_y;
  f.rt->paint.node_zooms.resize(f.rt->tree.nodes.size(), 1.0f);
  f.rt->paint.node_zooms[port] = 2;
  f.rt->flights.keeps = {{.node_path = "root/stack/b", .viewport_path = "root", .held_offset = 5},
                 {.node_path = "root/stack/c", .viewport_path = "root", .held_offset = 5},
                 {.node_path = "root/stack/b", .viewport_path = "elsewhere", .held_offset = 5}};
  f.rt->motion.grow_tracks.at(f.rt->tree.nodes[b].id).settled_lift = 30;

  f.rt->step_growth(0);
  EXPECT_DOUBLE_EQ(state.offset_y, offset + 30);
  EXPECT_GE(state.max_y, state.offset_y);
  EXPECT_FLOAT_EQ(f.rt->flights.keeps[0].held_offset, 5 - 60) << "the grown row's own keep";
  EXPECT_FLOAT_EQ(f.rt->flights.keeps[1].held_offset, 5) << "a keep below the row";
  EXPECT_FLOAT_EQ(f.rt->flights.keeps[2].held_offset, 5) << "another viewport's keep";
  EXPECT_EQ(f.rt->motion.grow_tracks.at(f.rt->tree.nodes[b].id).settled_lift, 0.0f) << "taken once";
}

// A following row carries the keeps that ride on its key along with its change, scaled by its
// follow rate and the zoom of each keep's viewport; without a key nothing rides, and the row
// stops following once it settles.
TEST(ContinuityFrames, AFollowingRowCarriesTheKeepsRidingOnItsKey) {
  for (const bool keyed : {true, false}) {
    SCOPED_TRACE(keyed ? "keyed" : "no keep keys");
    Frames f([] {
      El port = stack({{"a", 20}, {"b", 30}, {"c", 20}});
      port.rare.deref_mut().scroll = true;
      return port;
    });
    f.rt->frame(kFrame);
    const size_t port = f.index("root");
    const NodeId b = f.rt->tree.nodes[f.index("root/stack/b")].id;
    f.rt->paint.node_zooms.resize(f.rt->tree.nodes.size(), 1.0f);
    f.rt->paint.node_zooms[port] = 2;
    f.rt->flights.keeps = {{.node_path = "root/stack/c", .viewport_path = "root", .held_offset = 5, .sticky_path = "root/stack/b/head"},
                   {.node_path = "root/stack/c", .viewport_path = "root", .held_offset = 5, .sticky_path = "root/other"},
                   {.node_path = "root/stack/c", .viewport_path = "gone", .held_offset = 5, .sticky_path = "root/stack/b/head"}};
    if (keyed) f.rt->motion.keep_keys[b] = "root/stack/b/head";
    growth::GrowTrack& t = f.rt->motion.grow_tracks.at(b);
    t.retarget(10);
    t.follow = true;
    t.follow_rate = 0.25f;

    const float before = t.current;
    f.rt->step_growth(float(kFrame));
    const float moved = before - t.current;
    ASSERT_GT(moved, 0.0f) << "the row shrinks";
    EXPECT_FLOAT_EQ(f.rt->flights.keeps[0].held_offset, keyed ? 5 + moved * 0.25f * 2 : 5) << "times the viewport's zoom";
    EXPECT_FLOAT_EQ(f.rt->flights.keeps[1].held_offset, 5) << "a keep riding on another key";
    EXPECT_FLOAT_EQ(f.rt->flights.keeps[2].held_offset, keyed ? 5 + moved * 0.25f : 5) << "no viewport node: zoom 1";

    for (int k = 0; k < 240 && t.follow; ++k) f.rt->step_growth(float(kFrame));
    EXPECT_FALSE(t.follow) << "cleared once settled";
    EXPECT_TRUE(t.at_rest());
    const float held = f.rt->flights.keeps[0].held_offset;
    EXPECT_NEAR(held, keyed ? 5 + 20 * 0.25f * 2 : 5, 1e-3f) << "the whole shrink of 20, at its rate and zoom";
    f.rt->step_growth(float(kFrame));
    EXPECT_EQ(f.rt->flights.keeps[0].held_offset, held);
  }
}

}  // namespace
}  // namespace vorn::runtime
