// The element's paint marks, material and group-hover pair through the real runtime: views
// committed into the motion scene and painted with `build()`; each mark shows in what is drawn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "vorn/tests/engine/runtime/paint_fixture.h"

namespace vorn::runtime {
namespace {

using render::Instance;
namespace kind = render::kind;
using testing::card;

constexpr color::Color kMarkInk{1, 0, 0, 1};

// A group with a child whose group-hover pair is (0.2, 1): at rest the child shows 0.2 of itself.
// A hover group paints such a partly transparent child inside one layer of its own; a group
// that follows hover without a hover colour takes the child to its hover opacity.
TEST(PaintMarks, HoverGroupAndHoverTrackingDecideTheChildsOpacityAndTheGroupLayer) {
  struct Case {
    const char* what;
    bool group, track, hovered;
    size_t layers;
    float alpha;
  };
  const Case cases[] = {
      {"plain parent: the child fades alone", false, false, false, 0, 0.2f},
      {"hover group at rest: one layer for the group", true, false, false, 1, 0.2f},
      {"hover group without tracking ignores its hover value", true, false, true, 1, 0.2f},
      {"tracked and hovered: the child is opaque, no layer", true, true, true, 0, 1.0f},
  };
  for (const Case& c : cases) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El child = card("child", 50, 50, kMarkInk);
      child.visual.cold.deref_mut().pair = std::array<float, 2>{0.2f, 1.0f};
      el::El g = el::group().key("g").size(100, 100).child(std::move(child));
      g.visual.marks.hover_group = c.group;
      g.visual.marks.hover_track = c.track;
      return el::group().w(400).h(300).child(std::move(g));
    });
    EXPECT_EQ(p.rt->paint.hover_groups, c.group) << c.what;
    if (c.hovered) {
      p.rt->motion.scene.set<float>(testing::by_key(p.rt->tree.nodes, "g").id, vorn_motion::props::PaintProp::Hover, 3, 1.0f);
      p.rt->build();
    }
    EXPECT_EQ(p.count(kind::LAYER_BEGIN), c.layers) << c.what;
    const Instance* box = p.box_of(kMarkInk);
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_NEAR(box->fill[3], c.alpha, 1e-6f) << c.what;
  }
}

// A cached card needs no runtime flag set by hand: apply notes that some node asks for a cached
// layer, and the card is painted into one.
TEST(PaintMarks, ACacheLayerMarkOpensACachedLayer) {
  for (const bool cached : {false, true}) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El c = card("card", 100, 60).absolute(10, 10).child(card("ink", 20, 20, kMarkInk));
      c.visual.marks.cache_layer = cached;
      return el::group().w(400).h(300).child(std::move(c));
    });
    EXPECT_EQ(p.rt->paint.cached_layers, cached);
    EXPECT_EQ(p.count(kind::LAYER_BEGIN), cached ? 1u : 0u) << cached;
  }
}

// A resting box at a fractional position lands on whole device pixels unless it opts out.
TEST(PaintMarks, ANoSnapMarkKeepsFractionalEdges) {
  for (const bool no_snap : {false, true}) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El b = card("b", 20, 20, kMarkInk).absolute(10.3f, 10.3f);
      b.visual.marks.no_snap = no_snap;
      return el::group().w(400).h(300).child(std::move(b));
    });
    const Instance* box = p.box_of(kMarkInk);
    ASSERT_NE(box, nullptr);
    const float x = box->rect[0];
    EXPECT_EQ(x == std::round(x), !no_snap) << x;
  }
}

// Continuous corners travel negated to the renderer.
TEST(PaintMarks, AContinuousMarkNegatesTheCorners) {
  testing::PaintedWindow p;
  p.paint([&](cx::Cx&) {
    el::El b = card("b", 40, 40, kMarkInk);
    b.visual.radii = {6, 6, 6, 6};
    b.visual.marks.continuous = 1;
    return el::group().w(400).h(300).child(std::move(b));
  });
  const Instance* box = p.box_of(kMarkInk);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->radii[0], -12.0f);
}

// The material an element asks for (kind + 1; 0 none) becomes a material region of the frame.
TEST(PaintMarks, AMaterialBecomesAMaterialRegion) {
  for (const uint8_t material : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El b = card("b", 40, 30, kMarkInk).absolute(5, 5);
      b.rare.deref_mut().material = material;
      return el::group().w(400).h(300).child(std::move(b));
    });
    ASSERT_EQ(p.rt->paint.materials.size(), material == 0 ? 0u : 1u) << int(material);
    if (material == 0) continue;
    const auto& m = p.rt->paint.materials[0];
    EXPECT_EQ(uint8_t(m.kind), material - 1);
    EXPECT_EQ(m.x, 10.0f);
    EXPECT_EQ(m.width, 80.0f);
  }
}

// A node marked for the input method claims the window's input-method area with its box when no
// caret has claimed it.
TEST(PaintMarks, AnInputMethodMarkClaimsTheArea) {
  for (const bool marked : {false, true}) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El b = card("b", 40, 30, kMarkInk).absolute(5, 7);
      b.visual.marks.input_method = marked;
      return el::group().w(400).h(300).child(std::move(b));
    });
    ASSERT_EQ(p.rt->paint.ime_area.has_value(), marked);
    if (marked) {
      EXPECT_EQ(*p.rt->paint.ime_area, (std::array<float, 4>{5, 7, 40, 30}));
    }
  }
}

// A travelling card drawn in a frame twice its laid-out size scales its content to fit, unless it
// keeps its content's own size.
TEST(PaintMarks, AKeepSizeMarkKeepsATravellingCardsContentAtItsSize) {
  for (const bool keep : {false, true}) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El c = card("card", 100, 50).absolute(10, 10).child(card("ink", 100, 50, kMarkInk));
      if (keep) c.visual.cold.deref_mut().keep_size = 1;
      return el::group().w(400).h(300).child(std::move(c));
    });
    const auto id = testing::by_key(p.rt->tree.nodes, "card").id;
    p.rt->flights.travel_rects.push_back({id, {}});
    p.rt->motion.scene.land_frame(id, {10, 10, 200, 100});
    p.rt->motion.scene.present();
    p.rt->build();
    const Instance* ink = p.box_of(kMarkInk);
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->rect[2], keep ? 200.0f : 400.0f) << keep;
  }
}

// A help tag shows below its element unless the element's help prefers the space above.
TEST(PaintMarks, TheHelpAboveMarkPutsTheTagAboveItsElement) {
  for (const bool above : {false, true}) {
    testing::PaintedWindow p;
    p.rt->pointer.position = std::array<float, 2>{110, 125};
    p.paint([&](cx::Cx&) {
      el::El b = card("b", 80, 20, kMarkInk).absolute(100, 120).help("Save the draft").focusable(true);
      b.rare.deref_mut().flags[el::El::kHelpAbove] = above;
      return el::group().w(400).h(300).child(std::move(b));
    });
    p.rt->clock.now = 1.0;
    p.rt->build();
    ASSERT_TRUE(p.rt->help.shown.has_value()) << above;
    EXPECT_EQ(p.rt->help.shown->y < 120, above) << p.rt->help.shown->y;
  }
}

// Help that stands for cut-off text shows only while the text is cut: a short text that fits
// registers no help region, unmarked help always does.
TEST(PaintMarks, HelpMarkedForCutTextNeedsTheTextToOverflow) {
  for (const bool when_cut : {false, true}) {
    testing::PaintedWindow p;
    p.paint([&](cx::Cx&) {
      el::El t = el::text("Hi").w(200).h(20).help("Hi");
      t.rare.deref_mut().flags[el::El::kHelpWhenCut] = when_cut;
      return el::group().w(400).h(300).child(std::move(t));
    });
    EXPECT_EQ(p.rt->help.regions.size(), when_cut ? 0u : 1u) << when_cut;
  }
}

}  // namespace
}  // namespace vorn::runtime
