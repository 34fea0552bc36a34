// Text flights through the runtime: capture from the last build's nodes and drawn rectangles,
// and the per-frame drawing above the paint list.
#include <gtest/gtest.h>

#include <functional>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/text_flights.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/view/painters/paint_helpers.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;

struct TextFlightsModel {};

// A root with two titles, "from/title" (departing, at the top) and "to/title" (landing, lower
// down), each one line of text; pixel scale 2 in a 400 × 300 window.
struct Titles {
  std::unique_ptr<ModelRuntime<TextFlightsModel>> owned = ModelRuntime<TextFlightsModel>::with_text({}, nullptr, false, test::geist_text(), 400, 300, 2);
  Runtime& rt = *owned;

  Titles() {
    rt.tree.nodes.clear();
    const char* paths[] = {"root", "from/title", "to/title"};
    for (size_t i = 0; i < 3; ++i) {
      types::Node node;
      node.id = NodeId{i + 1};
      node.path = paths[i];
      if (i > 0) {
        node.parent = 0;
        node.key = "title";
        set_text(node, i == 1 ? "Departing words" : "Landing words here");
      }
      rt.tree.node_index[node.id] = i;
      rt.tree.nodes.push_back(std::move(node));
    }
    rt.drawn.current = true;
    rt.drawn.boxes = {{0, 0, 400, 300}, {10, 20, 200, 20}, {40, 200, 240, 20}};
  }

  void set_text(types::Node& node, std::string content, bool secure = false,
                std::optional<color::Color> colour = std::nullopt) {
    auto spec = Rc<el::text_spec::TextSpec>::make();
    spec->content = std::move(content);
    spec->secure = secure;
    if (colour) spec->color = *colour;
    text::LayoutRequest r;
    r.text = spec->content;
    r.font = spec->font;
    r.scale = rt.window.pixel_scale;
    r.cached = false;
    node.text_layout = rt.text->layout_keyed(r);
    node.text = spec;
  }

  void ask(const char* from = "from/title", const char* to = "to/title") {
    el::tx::Tx tx;
    tx.text_flights.emplace_back(from, to);
    rt.capture_flights(tx);
    EXPECT_TRUE(tx.text_flights.empty());
  }

  size_t glyphs_of(size_t i) {
    rt.flights.glyphs.clear();
    rt.text->glyphs_for_layout(*rt.tree.nodes[i].text_layout, 0, 0, false, rt.flights.glyphs);
    return rt.flights.glyphs.size();
  }
};

TEST(TextFlights, CaptureTakesTheDepartingGlyphsOnlyWhenTheTextIsShown) {
  struct Case {
    const char* what;
    std::array<float, 4> departing_box;
    bool secure;
    bool flies;
  };
  const Case cases[] = {
      {"on screen", {10, 20, 200, 20}, false, true},
      {"scrolled below the window", {10, 400, 200, 20}, false, false},
      {"secure text never flies", {10, 20, 200, 20}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Titles t;
    t.rt.drawn.boxes[1] = c.departing_box;
    if (c.secure) t.set_text(t.rt.tree.nodes[1], "secret", true);
    t.ask();
    ASSERT_EQ(t.rt.flights.text.size(), c.flies ? 1u : 0u);
    if (!c.flies) continue;
    const flight::TextFlight& f = t.rt.flights.text[0];
    EXPECT_EQ(f.glyphs.size(), t.glyphs_of(1));
    EXPECT_EQ(f.source, "from/title");
    EXPECT_FLOAT_EQ(f.scale, 2);
  }
  Titles none;
  none.ask("nothing/here");
  EXPECT_TRUE(none.rt.flights.text.empty());
}

TEST(TextFlights, EachFrameDrawsBothTextsWithTheFormulaAlphas) {
  Titles t;
  t.ask();
  ASSERT_EQ(t.rt.flights.text.size(), 1u);
  const size_t departing = t.rt.flights.text[0].glyphs.size(), landing = t.glyphs_of(2);
  t.rt.clock.motion = 0.05;
  t.rt.draw_text_flights();
  ASSERT_EQ(t.rt.flights.text.size(), 1u);
  const flight::TextFlight& f = t.rt.flights.text[0];
  const float p = f.progress(false, 0.05);
  EXPECT_NEAR(p, 0.25754, 1e-4);
  EXPECT_NEAR(f.alpha_out, 1 - p / 0.4f, 1e-5);  // both titles are one line high
  EXPECT_NEAR(f.alpha_in, 2 * p, 1e-5);
  EXPECT_EQ(t.rt.output.instances.size(), departing + landing);
  // The rectangle is on the 1/64-pixel grid.
  EXPECT_FLOAT_EQ(f.rect.y * 128, std::round(f.rect.y * 128));

  // Landed: drawn a last time, then gone.
  t.rt.output.instances.clear();
  t.rt.clock.motion = 5;
  t.rt.draw_text_flights();
  EXPECT_TRUE(t.rt.flights.text.empty());
  EXPECT_EQ(t.rt.output.instances.size(), landing);  // the departing text has faded out
}

TEST(TextFlights, ASecretLandingTextFliesWithoutItsGlyphs) {
  Titles t;
  t.ask();
  t.set_text(t.rt.tree.nodes[2], "hunter2", true);
  t.rt.clock.motion = 0.05;
  t.rt.draw_text_flights();
  EXPECT_EQ(t.rt.output.instances.size(), t.rt.flights.text.at(0).glyphs.size());
}

// The landing glyphs of the first flight as a frame should draw them: built afresh from the
// landing node as it is now, mapped as the flight maps them (no fade: motion is not reduced).
// With `kept`, the given unmapped glyphs are mapped instead, as a stale cache would draw them.
std::vector<render::Instance> landing_now(Titles& t, const std::vector<render::Instance>* kept = nullptr) {
  Runtime& rt = t.rt;
  const types::Node& n = rt.tree.nodes[2];
  if (n.text->secure) return {};
  const float s = rt.window.pixel_scale;
  const flight::TextFlight& f = rt.flights.text.at(0);
  const auto e = text_layout::text_extent(n, *n.text, *n.text_layout, rt.drawn.boxes[2], s);
  const flight::Rect box{e.ink[0], e.ink[1], e.ink[2], e.ink[3]};
  std::vector<render::Instance> glyphs;
  if (kept) {
    glyphs = *kept;
  } else {
    rt.flights.glyphs.clear();
    rt.text->set_glyph_inks(n.text->color, {});
    rt.text->glyphs_for_layout(*n.text_layout, e.origin[0] * s, e.origin[1] * s, false, rt.flights.glyphs);
    const render::Vec4 colour = blend::premul_vec(n.text->color, rt.output.srgb, 1.0f);
    for (const text::atlas::GlyphQuad& q : rt.flights.glyphs) {
      const auto g = paint_helpers::glyph_or_image(q, *rt.text, rt.output.images, colour, render::UNCLIPPED, {0, 0, 0, 0});
      if (g) glyphs.push_back(*g);
    }
  }
  for (render::Instance& g : glyphs) g = flight::transformed(g, box, f.rect, f.clip, {0, 0, 0, 0}, s, f.alpha_in);
  return glyphs;
}

TEST(TextFlights, KeptLandingGlyphsAreRebuiltWhenWhatTheyCameFromChanges) {
  // Empties the atlas page the landing glyphs sit on, the way a later frame's glyphs reuse it.
  const auto reuse_atlas = [](Titles& t) {
    text::atlas::Atlas& atlas = t.rt.text->atlas();
    atlas.begin_frame(0);
    atlas.begin_frame(0);  // untouched for two frames: the first page to go
    const uint32_t side = text::atlas::kPageSide - 2;
    const uint64_t before = atlas.generation();
    ASSERT_TRUE(atlas.put(side, side, std::vector<uint8_t>(size_t(side) * side, 255), 0, 0));
    ASSERT_NE(atlas.generation(), before);
  };
  struct Case {
    const char* what;
    std::function<void(Titles&)> change;
    bool changes;  // whether the kept glyphs would now draw wrongly
  };
  const Case cases[] = {
      {"nothing changed", [](Titles&) {}, false},
      {"new words", [](Titles& t) { t.set_text(t.rt.tree.nodes[2], "Other landing words"); }, true},
      {"new colour",
       [](Titles& t) { t.set_text(t.rt.tree.nodes[2], "Landing words here", false, color::Color{0.8f, 0.1f, 0.1f, 1}); },
       true},
      {"moved by a fraction of a pixel", [](Titles& t) { t.rt.drawn.boxes[2][0] += 0.3f; }, true},
      {"atlas slot reused", reuse_atlas, true},
      {"concealed", [](Titles& t) { t.set_text(t.rt.tree.nodes[2], "hunter2", true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Titles t;
    t.ask();
    t.rt.clock.motion = 0.02;
    t.rt.draw_text_flights();
    const std::vector<render::Instance> kept = t.rt.flights.text.at(0).landing.glyphs;
    ASSERT_FALSE(kept.empty());
    c.change(t);
    t.rt.output.instances.clear();
    t.rt.clock.motion = 0.05;
    t.rt.draw_text_flights();
    const flight::TextFlight& f = t.rt.flights.text.at(0);
    const std::vector<render::Instance> expected = landing_now(t);
    const size_t departing = f.alpha_out > 0 ? f.glyphs.size() : 0;
    ASSERT_EQ(t.rt.output.instances.size(), departing + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), t.rt.output.instances.begin() + std::ptrdiff_t(departing)));
    if (!t.rt.tree.nodes[2].text->secure) {
      EXPECT_EQ(landing_now(t, &kept) != expected, c.changes);
    }
  }
}

TEST(TextFlights, ALandingNodeBeyondTheDrawnListWaitsAFrame) {
  Titles t;
  t.ask();
  t.rt.drawn.boxes.resize(2);  // the last paint did not reach the landing node
  t.rt.clock.motion = 0.05;
  t.rt.draw_text_flights();
  EXPECT_TRUE(t.rt.output.instances.empty());
  EXPECT_EQ(t.rt.flights.text.size(), 1u);
}

TEST(TextFlights, FlightsWithoutALandingEndUnseenAndFinishedOnesLeaveTogether) {
  Titles t;
  t.ask();
  t.ask("from/title", "to/title");
  t.ask("from/title", "gone/title");
  ASSERT_EQ(t.rt.flights.text.size(), 3u);
  t.rt.clock.motion = 5;
  t.rt.draw_text_flights();
  EXPECT_TRUE(t.rt.flights.text.empty());
}

// The captured glyphs are drawn after every paint pass from the atlas page they were rasterised
// into: while the flight lasts the pass keeps that page, even when nothing else draws from it.
TEST(TextFlights, TheCapturedGlyphsPageIsKeptWhileTheFlightLasts) {
  Titles t;
  t.ask();
  ASSERT_EQ(t.rt.flights.text.size(), 1u);
  const auto& glyphs = t.rt.flights.text[0].glyphs;
  ASSERT_FALSE(glyphs.empty());
  const size_t page = size_t(glyphs[0].params[2]);
  text::atlas::Atlas& atlas = t.rt.text->atlas();
  for (int frame = 0; frame < 3; ++frame) {
    t.rt.build();
    EXPECT_TRUE(atlas.page(page).touched) << "frame " << frame;
  }
  // An image as large as a whole page finds room elsewhere instead of emptying the flight's page.
  const uint32_t side = text::atlas::kPageSide - 2;
  const uint64_t evictions = atlas.evictions();
  const auto placed = atlas.put(side, side, std::vector<uint8_t>(size_t(side) * side, 255), 0, 0);
  ASSERT_TRUE(placed);
  EXPECT_NE(placed->page, page);
  EXPECT_EQ(atlas.evictions(), evictions) << "no page was emptied";

  t.rt.flights.text.clear();
  t.rt.build();
  EXPECT_FALSE(atlas.page(page).touched) << "landed flights pin nothing";
}

TEST(TextFlights, SnappingAbsorbsSizesWithinASixtyFourthOfAPixel) {
  const flight::Rect landing{10, 10, 100, 20};
  const auto r = text_flights::settle_and_snap({10.001f, 10, 100.005f, 20.2f}, landing, 2);
  EXPECT_FLOAT_EQ(r.width, 100);       // 0.005 pt < 1/128 pt: absorbed
  EXPECT_NEAR(r.height, 20.2f, 1.0f / 128);  // 0.2 pt is real
  EXPECT_FLOAT_EQ(r.x, 10);
}

}  // namespace
}  // namespace vorn::runtime
