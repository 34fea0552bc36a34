// The walk's layer, clip and box-effect steps through the real runtime: views committed into the
// motion scene and painted with `build()`.
#include <gtest/gtest.h>

#include <algorithm>

#include "vorn/src/el/input_spec.h"
#include "vorn/src/render/layers.h"
#include "vorn/tests/runtime/paint_fixture.h"

namespace vorn::runtime {
namespace {

using render::Instance;
using render::Vec4;
namespace kind = render::kind;

using Painted = testing::PaintedWindow;
using testing::card;

// A focused button that clips to its rounded bounds, with a shadow, inside a card: its ring and
// shadow lie outside its box and must not be cut by its own rounded clip; its content is.
TEST(PaintWalk, AFocusedClippedButtonKeepsItsRingAndShadow) {
  Painted p;
  p.paint([](cx::Cx&) {
    el::El button = card("button", 100, 20, {0.2f, 0.4f, 1, 1}).clip_rounded(12).focusable(true);
    button = std::move(button).shadow(4, 6, {0, 0, 0, 0.5f}).child(card("label", 100, 20, {1, 0, 0, 1}));
    return card("card", 300, 200).padding(40).child(std::move(button));
  });
  const std::string path = testing::by_key(p.rt->nodes, "button").path;
  p.rt->focus_path = path;
  p.rt->focus_visible = true;
  p.rt->build();
  const auto rings = p.of(kind::ROUNDED);
  const auto ring = std::find_if(rings.begin(), rings.end(), [](const Instance& r) { return r.params[0] == 6; });
  ASSERT_NE(ring, rings.end()) << "the default ring: 3 points at scale 2";
  EXPECT_EQ(ring->clip, render::UNCLIPPED);
  EXPECT_GE(p.count(kind::SHADOW), 1u);
  for (const Instance& s : p.of(kind::SHADOW)) EXPECT_EQ(s.clip, render::UNCLIPPED);
  // The label inside paints within the button's rounded clip: 100 x 20 points at scale 2, its
  // corners min(24, 20) = 20 pixels.
  const Instance& label = rings.back();
  EXPECT_EQ(label.fill, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(label.clip, (Vec4{80, 80, 280, 120}));
}

// The same button inside a card that fades its top edge over the button: the ring, shadow and
// box are drawn with the card's clip and so carry the card's fades packed against that clip and
// no rounded corners; only the label takes the button's rounded clip.
TEST(PaintWalk, AClippedButtonsRingKeepsTheFadesOfTheClipItIsDrawnWith) {
  Painted p;
  p.paint([](cx::Cx&) {
    el::El button = card("button", 100, 20, {0.2f, 0.4f, 1, 1}).clip_rounded(12).focusable(true);
    button = std::move(button).shadow(4, 6, {0, 0, 0, 0.5f}).child(card("label", 100, 20, {1, 0, 0, 1}));
    el::El c = card("card", 300, 200).padding(40).child(std::move(button));
    c.visual.cold.deref_mut().edge_fade = std::array<float, 4>{0, 30, 0, 0};
    return c;
  });
  p.rt->focus_path = testing::by_key(p.rt->nodes, "button").path;
  p.rt->focus_visible = true;
  p.rt->build();
  const Vec4 card_rect{0, 0, 800, 600}, button_rect{80, 80, 280, 120};  // the card fills the window
  size_t outer = 0, inner = 0;
  for (const Instance& r : p.rt->instances) {
    if (r.clip == render::UNCLIPPED) continue;  // the card's own fill
    const render::Words want = render::pack_fade({0, 60, 0, 0}, card_rect, r.clip);
    EXPECT_EQ((std::array<uint32_t, 3>{r.fade[0], r.fade[1], r.fade[2]}),
              (std::array<uint32_t, 3>{want[0], want[1], want[2]}))
        << "kind " << r.kind();
    if (r.clip == card_rect) {
      ++outer;
      EXPECT_EQ(r.fade[3], 0u) << "kind " << r.kind();
    } else {
      ++inner;
      EXPECT_EQ(r.clip, button_rect);
      EXPECT_NE(r.fade[3], 0u);
    }
  }
  EXPECT_GE(outer, 3u);  // shadow, box and ring
  EXPECT_EQ(inner, 1u);  // the label
}

// A translucent group is drawn translucent once, by its layer: what it holds paints at full
// strength inside the layer, and a translucent leaf in it at its own opacity alone.
TEST(PaintWalk, OpacityInsideAGroupLayerIsAppliedOnce) {
  Painted p;
  p.paint([](cx::Cx&) {
    el::El leaf = card("leaf", 20, 20, {0, 1, 0, 1});
    leaf.visual.opacity = 0.5f;
    el::El group = card("group", 100, 50, {1, 0, 0, 1}).child(card("plain", 40, 40, {0, 0, 1, 1}).child(std::move(leaf)));
    group.visual.opacity = 0.6f;
    return el::group().child(std::move(group));
  });
  ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  EXPECT_FLOAT_EQ(p.of(kind::LAYER_BEGIN)[0].fill[3], 0.6f);
  const auto alpha_of = [&](float width) {
    for (const Instance& r : p.rt->instances)
      if (r.kind() != kind::LAYER_BEGIN && r.rect[2] == width) return r.fill[3];
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(alpha_of(200), 1.0f);  // the group's own fill
  EXPECT_FLOAT_EQ(alpha_of(80), 1.0f);   // a plain child
  EXPECT_FLOAT_EQ(alpha_of(40), 0.5f);   // the translucent leaf
}

TEST(PaintWalk, NestedRoundedClipsOpenOneClipLayer) {
  Painted p;
  p.paint([](cx::Cx&) {
    el::El inner = card("inner", 100, 50).clip_rounded(8).child(card("leaf", 100, 50, {0, 1, 0, 1}));
    return el::group().child(card("outer", 200, 100).clip_rounded(20).child(std::move(inner)));
  });
  EXPECT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  const auto layer = p.of(kind::LAYER_BEGIN)[0];
  EXPECT_EQ(layer.clip, (Vec4{0, 0, 400, 200})) << "the outer rounded rect";
  EXPECT_NE(layer.fade[3], 0u);
}

TEST(PaintWalk, FiveBackdropsGiveFourRecords) {
  Painted p;
  p.paint([](cx::Cx&) {
    std::vector<el::El> kids;
    for (int i = 0; i < 5; ++i) {
      el::El k = card("b" + std::to_string(i), 40, 40);
      k.visual.cold.deref_mut().backdrop_blur = 10;
      kids.push_back(std::move(k));
    }
    return el::group().children(std::move(kids));
  });
  EXPECT_EQ(p.count(kind::BACKDROP_BLUR), 4u);
}

TEST(PaintWalk, GroupLayerDecisions) {
  struct Case {
    const char* name;
    float opacity;
    bool child;
    size_t layers;
    float fill_alpha;
  };
  for (const Case c : {Case{"half opacity, no children", 0.5f, false, 0, 0.5f},
                       Case{"half opacity with a child", 0.5f, true, 1, 1}}) {
    Painted p;
    p.paint([c](cx::Cx&) {
      el::El n = card("n", 50, 50, {1, 0, 0, 1});
      n.visual.opacity = c.opacity;
      if (c.child) n = std::move(n).child(card("c", 10, 10, {0, 0, 1, 1}));
      return el::group().child(std::move(n));
    });
    EXPECT_EQ(p.count(kind::LAYER_BEGIN), c.layers) << c.name;
    const auto fills = p.of(kind::ROUNDED);
    ASSERT_FALSE(fills.empty()) << c.name;
    EXPECT_FLOAT_EQ(fills[0].fill[3], c.fill_alpha) << c.name;
  }
}

TEST(PaintWalk, CaretHidesDuringADepartingFlightAndSecureInputsClaimNoArea) {
  struct Case {
    const char* name;
    bool secure, flight;
    bool area;
  };
  for (const Case c : {Case{"focused input", false, false, true}, Case{"secure input", true, false, false},
                       Case{"departing flight", false, true, false}}) {
    Painted p;
    p.paint([c](cx::Cx&) {
      edit::TextEdit doc("hello");
      doc.set_secure(c.secure);
      doc.focused = true;
      return el::group().child(el::text_input(doc, testing::font()).key("in").w(200).focusable(true));
    });
    if (c.flight)
      p.rt->text_flights.emplace_back(testing::by_key(p.rt->nodes, "in").path, "elsewhere",
                                      flight::Rect{0, 0, 40, 10}, flight::Clip{0, 0, 40, 10},
                                      std::vector<render::Instance>{}, 1.0f, p.rt->motion_clock);
    p.rt->build();
    EXPECT_EQ(p.rt->ime_area.has_value(), c.area) << c.name;
  }
}

// A cached card: after the first frame, with the renderer holding its texture, a moving frame
// sends only the marker and the scope end; a text change reseals it.
TEST(PaintWalk, CachedCardIsReducedToMarkerAndEnd) {
  Painted p;
  float x = 10;
  color::Color ink{1, 0, 0, 1};
  const auto view = [&](cx::Cx&) {
    el::El c = card("card", 100, 60).absolute(x, 10).child(card("ink", 20, 20, ink));
    c.visual.marks.cache_layer = 1;
    c.visual.cold.deref_mut().layer_key = 1;
    return el::group().w(400).h(300).child(std::move(c));
  };
  p.paint(view);
  EXPECT_TRUE(p.rt->cached_layers);  // apply notes that the frame has a cached layer
  ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  const Instance marker = p.of(kind::LAYER_BEGIN)[0];
  EXPECT_EQ(marker.params[3], 1.0f);
  const uint64_t hash = render::layers::cache_key(marker.uv);
  auto& held = p.rt->text->atlas().resident_layers;
  held[testing::by_key(p.rt->nodes, "card").id.value] = hash;
  x = 30.5f;
  p.paint(view);
  EXPECT_EQ(p.rt->instances.size(), 2u);
  // The text changes: while its colour moves the card is painted as an ordinary subtree; once
  // settled it is resealed with a new hash, and cut back again when the renderer holds that.
  ink = {0, 0, 1, 1};
  p.paint(view);
  EXPECT_EQ(p.count(kind::LAYER_BEGIN), 0u);
  EXPECT_EQ(p.count(kind::ROUNDED), 2u);
  p.rt->dirty = false;
  p.rt->frame(2.0);
  ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  EXPECT_GT(p.rt->instances.size(), 2u);
  const uint64_t resealed = render::layers::cache_key(p.of(kind::LAYER_BEGIN)[0].uv);
  EXPECT_NE(resealed, hash);
  held[testing::by_key(p.rt->nodes, "card").id.value] = resealed;
  p.rt->build();
  EXPECT_EQ(p.rt->instances.size(), 2u);
}

}  // namespace
}  // namespace vorn::runtime
