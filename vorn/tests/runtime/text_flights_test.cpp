// Text flights through the runtime: capture from the last build's nodes and drawn rectangles,
// and the per-frame drawing above the paint list.
#include <gtest/gtest.h>

#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/src/runtime/paint/text_flights.h"
#include "vorn/src/runtime/runtime.h"
#include "vorn/src/text/text_system.h"
#include "vorn/tests/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;

struct Model {};

// A root with two titles, "from/title" (departing, at the top) and "to/title" (landing, lower
// down), each one line of text; pixel scale 2 in a 400 × 300 window.
struct Titles {
  // Declared before `rt`, because members are initialised in declaration order and `rt` binds to
  // `*owned`.
  std::unique_ptr<ModelRuntime<Model>> owned = ModelRuntime<Model>::with_text({}, nullptr, false, test::geist_text(), 400, 300, 2);
  Runtime& rt = *owned;

  Titles() {
    rt.nodes.clear();
    const char* paths[] = {"root", "from/title", "to/title"};
    // Ids are the position plus one, so "from/title" is node 1 with id 2 and "to/title" is node 2
    // with id 3. Both titles hang from the root at position 0 and share the key "title", so the
    // path tells them apart.
    for (size_t i = 0; i < 3; ++i) {
      types::Node node;
      node.id = NodeId{i + 1};
      node.path = paths[i];
      if (i > 0) {
        node.parent = 0;
        node.key = "title";
        set_text(node, i == 1 ? "Departing words" : "Landing words here");
      }
      rt.node_index[node.id] = i;
      rt.nodes.push_back(std::move(node));
    }
    // The boxes are filled in by hand, since no paint runs here. They run parallel to `nodes`:
    // entry 1 is the departing title's rectangle and entry 2 the landing title's.
    rt.boxes_current = true;
    rt.drawn_boxes = {{0, 0, 400, 300}, {10, 20, 200, 20}, {40, 200, 240, 20}};
  }

  // Lays the content out at the runtime's pixel scale and replaces both the spec and the layout of
  // the node, so the two agree. Calling it after `ask` changes what drawing sees, not the glyphs
  // already captured.
  void set_text(types::Node& node, std::string content, bool secure = false) {
    auto spec = Rc<el::text_spec::TextSpec>::make();
    spec->content = std::move(content);
    spec->secure = secure;
    text::LayoutRequest r;
    r.text = spec->content;
    r.font = spec->font;
    r.scale = rt.pixel_scale;
    r.cached = false;
    node.text_layout = rt.text->layout_keyed(r);
    node.text = spec;
  }

  // Hands one request to the runtime through a transaction. Capture must also empty the request
  // list, even when the request leads to no flight.
  void ask(const char* from = "from/title", const char* to = "to/title") {
    el::tx::Tx tx;
    tx.text_flights.emplace_back(from, to);
    rt.capture_flights(tx);
    EXPECT_TRUE(tx.text_flights.empty());
  }

  // Borrows the runtime's own `flight_glyphs` buffer and clears it first, so the size counts this
  // node's glyphs alone.
  size_t glyphs_of(size_t i) {
    rt.flight_glyphs.clear();
    rt.text->glyphs_for_layout(*rt.nodes[i].text_layout, 0, 0, false, rt.flight_glyphs);
    return rt.flight_glyphs.size();
  }
};

TEST(TextFlights, CaptureTakesTheDepartingGlyphsOnlyWhenTheTextIsShown) {
  struct Case {
    const char* what;
    std::array<float, 4> departing_box;
    bool secure;
    bool flies;
  };
  // The second box starts at y = 400 in a window 300 high, so nothing of it can show. The third
  // keeps the visible box and changes only the secure flag.
  const Case cases[] = {
      {"on screen", {10, 20, 200, 20}, false, true},
      {"scrolled below the window", {10, 400, 200, 20}, false, false},
      {"secure text never flies", {10, 20, 200, 20}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Titles t;
    t.rt.drawn_boxes[1] = c.departing_box;
    // Has to come before `ask`: capture reads the departing node as it stands at that moment.
    if (c.secure) t.set_text(t.rt.nodes[1], "secret", true);
    t.ask();
    ASSERT_EQ(t.rt.text_flights.size(), c.flies ? 1u : 0u);
    if (!c.flies) continue;
    const flight::TextFlight& f = t.rt.text_flights[0];
    EXPECT_EQ(f.glyphs.size(), t.glyphs_of(1));
    EXPECT_EQ(f.source, "from/title");
    EXPECT_FLOAT_EQ(f.scale, 2);
  }
  // A departing path that matches no node yields no flight.
  Titles none;
  none.ask("nothing/here");
  EXPECT_TRUE(none.rt.text_flights.empty());
}

TEST(TextFlights, EachFrameDrawsBothTextsWithTheFormulaAlphas) {
  Titles t;
  t.ask();
  ASSERT_EQ(t.rt.text_flights.size(), 1u);
  // Both counts are taken before drawing: the departing one from the captured flight, the landing
  // one from the node's current layout.
  const size_t departing = t.rt.text_flights[0].glyphs.size(), landing = t.glyphs_of(2);
  t.rt.motion_clock = 0.05;
  t.rt.draw_text_flights();
  ASSERT_EQ(t.rt.text_flights.size(), 1u);
  const flight::TextFlight& f = t.rt.text_flights[0];
  const float p = f.progress(false, 0.05);
  EXPECT_NEAR(p, 0.25754, 1e-4);
  // With p = 0.25754 the departing text has 1 - 0.25754 / 0.4 = 0.356 of its opacity left, and the
  // landing text has reached 2 * 0.25754 = 0.515. Both are above zero, so the glyphs of both texts
  // are expected among the instances below.
  EXPECT_NEAR(f.alpha_out, 1 - p / 0.4f, 1e-5);  // both titles are one line high
  EXPECT_NEAR(f.alpha_in, 2 * p, 1e-5);
  EXPECT_EQ(t.rt.instances.size(), departing + landing);
  // The rectangle is on the 1/64-pixel grid.
  EXPECT_FLOAT_EQ(f.rect.y * 128, std::round(f.rect.y * 128));

  // Landed: drawn a last time, then gone.
  t.rt.instances.clear();
  t.rt.motion_clock = 5;
  t.rt.draw_text_flights();
  EXPECT_TRUE(t.rt.text_flights.empty());
  EXPECT_EQ(t.rt.instances.size(), landing);  // the departing text has faded out
}

TEST(TextFlights, ASecretLandingTextFliesWithoutItsGlyphs) {
  Titles t;
  t.ask();
  // The landing text turns secret after the capture, so the check has to happen at drawing time as
  // well. The flight goes on, but the instances hold the departing glyphs alone.
  t.set_text(t.rt.nodes[2], "hunter2", true);
  t.rt.motion_clock = 0.05;
  t.rt.draw_text_flights();
  EXPECT_EQ(t.rt.instances.size(), t.rt.text_flights.at(0).glyphs.size());
}

TEST(TextFlights, ALandingNodeBeyondTheDrawnListWaitsAFrame) {
  Titles t;
  t.ask();
  // Two boxes leave the root and the departing title. The landing title at position 2 has no
  // rectangle to fly to, so the frame draws nothing and the flight is kept.
  t.rt.drawn_boxes.resize(2);  // the last paint did not reach the landing node
  t.rt.motion_clock = 0.05;
  t.rt.draw_text_flights();
  EXPECT_TRUE(t.rt.instances.empty());
  EXPECT_EQ(t.rt.text_flights.size(), 1u);
}

TEST(TextFlights, FlightsWithoutALandingEndUnseenAndFinishedOnesLeaveTogether) {
  Titles t;
  t.ask();
  // An identical request is not merged with the first, and a missing landing node does not stop a
  // capture, hence three flights. At clock 5 all three must go in one draw call.
  t.ask("from/title", "to/title");
  t.ask("from/title", "gone/title");
  ASSERT_EQ(t.rt.text_flights.size(), 3u);
  t.rt.motion_clock = 5;
  t.rt.draw_text_flights();
  EXPECT_TRUE(t.rt.text_flights.empty());
}

TEST(TextFlights, SnappingAbsorbsSizesWithinASixtyFourthOfAPixel) {
  const flight::Rect landing{10, 10, 100, 20};
  // At scale 2, a 64th of a pixel is 1/128 = 0.0078 pt. The width is off by 0.005 and takes the
  // landing's 100, while the height is off by 0.2 and is merely rounded to the grid: 20.2 * 128 =
  // 2585.6, so 2586 / 128 = 20.203.
  const auto r = text_flights::settle_and_snap({10.001f, 10, 100.005f, 20.2f}, landing, 2);
  EXPECT_FLOAT_EQ(r.width, 100);       // 0.005 pt < 1/128 pt: absorbed
  EXPECT_NEAR(r.height, 20.2f, 1.0f / 128);  // 0.2 pt is real
  EXPECT_FLOAT_EQ(r.x, 10);
}

}  // namespace
}  // namespace vorn::runtime
