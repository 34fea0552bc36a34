// The walk's layer, clip and box-effect steps through the real runtime: views committed into the
// motion scene and painted with `build()`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/layers.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/media/video/element.h"
#include "vorn/tests/engine/runtime/paint_fixture.h"
#include "vorn/tests/media/video/fake_platform.h"

namespace vorn::runtime {
namespace {

using render::Instance;
using render::Vec4;
namespace kind = render::kind;

using Painted = testing::PaintedWindow;
using testing::card;

// A playing 2 x 2 clip of the fake platform, to be shown at its natural size.
struct PlayingClip {
  video::testing::FakeScope platform;
  video::Element element = [this] {
    platform.fake->sources["clip"] = video::Meta{1.0, 0.1, video::Size{2, 2}};
    return video::Element::video({.source = "clip", .playing = true});
  }();
  native_surface::Presentation natural = [] {
    native_surface::Presentation p;
    p.placement.natural = true;
    return p;
  }();
};

// The window's 10 x 10 frame, its surfaces and records drawn into an sRGB target: its bytes.
std::vector<uint8_t> draw_frame(testing::Window& p) {
  auto g = render::Gpu::headless();
  const auto format = gpu::TextureFormat::Rgba8UnormSrgb;
  render::Renderer renderer(g->device, format);
  auto target = render::Offscreen::with_format(g->device, 10, 10, format);
  renderer.prepare_surfaces(g->device, g->queue, p.rt->paint.surface_draws, 10, 10);
  renderer.prepare(g->device, g->queue, p.rt->text->atlas(), p.rt->output.instances, 10, 10);
  auto encoder = g->device.create_command_encoder("video frame");
  renderer.draw(encoder, target.view, {0, 0, 0, 1});
  renderer.submit(g->queue, encoder);
  return target.read_rgba(g->device, g->queue);
}

// The frame's completion report comes from the renderer's completion thread.
bool completed_once(const native_surface::NativeSurface& surface) {
  for (int i = 0; i < 10000; ++i) {
    {
      std::lock_guard lock(surface.shared()->mutex);
      if (surface.shared()->completed_reports == 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A focused button that clips to its rounded bounds, with a shadow, inside a card: its ring and
// shadow lie outside its box and must not be cut by its own rounded clip; its content is.
TEST(PaintWalk, AFocusedClippedButtonKeepsItsRingAndShadow) {
  Painted p;
  p.paint([](cx::Cx&) {
    el::El button = card("button", 100, 20, {0.2f, 0.4f, 1, 1}).clip_rounded(12).focusable(true);
    button = std::move(button).shadow(4, 6, {0, 0, 0, 0.5f}).child(card("label", 100, 20, {1, 0, 0, 1}));
    return card("card", 300, 200).padding(40).child(std::move(button));
  });
  const std::string path = testing::by_key(p.rt->tree.nodes, "button").path;
  p.rt->focus.path = path;
  p.rt->paint.focus_visible = true;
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
  p.rt->focus.path = testing::by_key(p.rt->tree.nodes, "button").path;
  p.rt->paint.focus_visible = true;
  p.rt->build();
  const Vec4 card_rect{0, 0, 800, 600}, button_rect{80, 80, 280, 120};  // the card fills the window
  size_t outer = 0, inner = 0;
  for (const Instance& r : p.rt->output.instances) {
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
// strength inside the layer (a backdrop blur too), and a translucent leaf in it at its own opacity
// alone.
TEST(PaintWalk, OpacityInsideAGroupLayerIsAppliedOnce) {
  Painted p;
  p.paint([](cx::Cx&) {
    el::El leaf = card("leaf", 20, 20, {0, 1, 0, 1});
    leaf.visual.opacity = 0.5f;
    el::El plain = card("plain", 40, 40, {0, 0, 1, 1}).child(std::move(leaf));
    plain.visual.cold.deref_mut().backdrop_blur = 10;
    el::El group = card("group", 100, 50, {1, 0, 0, 1}).child(std::move(plain));
    group.visual.opacity = 0.6f;
    return el::group().child(std::move(group));
  });
  ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  EXPECT_FLOAT_EQ(p.of(kind::LAYER_BEGIN)[0].fill[3], 0.6f);
  const auto alpha_of = [&](float width) {
    for (const Instance& r : p.rt->output.instances)
      if (r.kind() != kind::LAYER_BEGIN && r.rect[2] == width) return r.fill[3];
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(alpha_of(200), 1.0f);  // the group's own fill
  EXPECT_FLOAT_EQ(alpha_of(80), 1.0f);   // a plain child
  EXPECT_FLOAT_EQ(alpha_of(40), 0.5f);   // the translucent leaf
  ASSERT_EQ(p.count(kind::BACKDROP_BLUR), 1u);
  EXPECT_FLOAT_EQ(p.of(kind::BACKDROP_BLUR)[0].fill[3], 1.0f);  // the plain child's blur, inside the layer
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
    bool secure, flight, behind_modal;
    bool area;
  };
  for (const Case c : {Case{"focused input", false, false, false, true},
                       Case{"secure input", true, false, false, false},
                       Case{"departing flight", false, true, false, false},
                       Case{"behind an open modal", false, false, true, false}}) {
    Painted p;
    p.paint([c](cx::Cx&) {
      edit::TextEdit doc("hello");
      doc.set_secure(c.secure);
      doc.focused = true;
      el::El root = el::group().child(el::text_input(doc, testing::font()).key("in").w(200).focusable(true));
      if (c.behind_modal) {
        el::El dialog = card("dialog", 100, 50);
        dialog.handlers.deref_mut().modal = el::ModalSpec{};
        root = std::move(root).child(std::move(dialog));
      }
      return root;
    });
    if (c.flight)
      p.rt->flights.text.emplace_back(testing::by_key(p.rt->tree.nodes, "in").path, "elsewhere",
                                      flight::Rect{0, 0, 40, 10}, flight::Clip{0, 0, 40, 10},
                                      std::vector<render::Instance>{}, 1.0f, p.rt->clock.motion);
    p.rt->build();
    EXPECT_EQ(p.rt->paint.ime_area.has_value(), c.area) << c.name;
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
  EXPECT_TRUE(p.rt->paint.cached_layers);  // apply notes that the frame has a cached layer
  ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  const Instance marker = p.of(kind::LAYER_BEGIN)[0];
  EXPECT_EQ(marker.params[3], 1.0f);
  const uint64_t hash = render::layers::cache_key(marker.uv);
  auto& held = p.rt->text->atlas().resident_layers;
  held[testing::by_key(p.rt->tree.nodes, "card").id.value] = hash;
  x = 30.5f;
  p.paint(view);
  EXPECT_EQ(p.rt->output.instances.size(), 2u);
  // The text changes: while its colour moves the card is painted as an ordinary subtree; once
  // settled it is resealed with a new hash, and cut back again when the renderer holds that.
  ink = {0, 0, 1, 1};
  p.paint(view);
  EXPECT_EQ(p.count(kind::LAYER_BEGIN), 0u);
  EXPECT_EQ(p.count(kind::ROUNDED), 2u);
  p.rt->app.dirty = false;
  p.rt->frame(2.0);
  ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
  EXPECT_GT(p.rt->output.instances.size(), 2u);
  const uint64_t resealed = render::layers::cache_key(p.of(kind::LAYER_BEGIN)[0].uv);
  EXPECT_NE(resealed, hash);
  held[testing::by_key(p.rt->tree.nodes, "card").id.value] = resealed;
  p.rt->build();
  EXPECT_EQ(p.rt->output.instances.size(), 2u);
}

// A cached card drawn three frames through the paint pass and the CPU renderer: the first frame
// paints the card into its layer, the renderer keeps the texture, and the next two frames send
// only the marker and the scope end yet show the same picture.
TEST(PaintWalk, ACachedCardKeepsItsPictureWhileReducedToMarkerAndEnd) {
  testing::Window p(120, 80, 2);
  *p.view = [](cx::Cx&) {
    el::El c = card("card", 90, 50, {0.15f, 0.3f, 0.8f, 1}).absolute(10, 10).padding(8);
    c.visual.radii = {8, 8, 8, 8};
    c = std::move(c).child(el::text("Cached").key("label")).child(card("ink", 20, 12, {1, 0.5f, 0, 1}));
    c.visual.marks.cache_layer = 1;
    c.visual.cold.deref_mut().layer_key = 7;
    return el::group().w(120).h(80).child(std::move(c));
  };
  p.rt->paint.cached_layers = true;
  p.rt->commit(p.rt->transaction());
  p.rt->motion.scene.present();

  auto g = render::Gpu::headless();
  const auto format = gpu::TextureFormat::Rgba8UnormSrgb;
  render::Renderer renderer(g->device, format);
  auto target = render::Offscreen::with_format(g->device, 240, 160, format);
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<size_t> records;
  for (int frame = 0; frame < 3; ++frame) {
    p.rt->build();
    records.push_back(p.rt->output.instances.size());
    renderer.prepare(g->device, g->queue, p.rt->text->atlas(), p.rt->output.instances, 240, 160);
    auto encoder = g->device.create_command_encoder("cached card");
    renderer.draw(encoder, target.view, {1, 1, 1, 1});
    renderer.submit(g->queue, encoder);
    g->device.poll();
    pictures.push_back(target.read_rgba(g->device, g->queue));
  }
  EXPECT_GT(records[0], 4u) << "the first frame paints the card's content";
  EXPECT_EQ(records[1], 2u);
  EXPECT_EQ(records[2], 2u);
  EXPECT_TRUE(pictures[1] == pictures[0]);
  EXPECT_TRUE(pictures[2] == pictures[0]);
  // The picture shows the card (its blue at the middle of its left edge), not an empty window.
  const size_t at = (size_t(60) * 240 + 24) * 4;
  EXPECT_LT(int(pictures[0][at]), 130);
  EXPECT_GT(int(pictures[0][at + 2]), 200);
}

// A video drawn natural through the whole frame: the paint pass pulls its picture, the renderer
// draws it where the element was painted (over the card behind it, under the card after it) and
// its bytes come out unchanged.
TEST(PaintWalk, AVideoIsDrawnWhereItWasPaintedWithItsBytes) {
  const PlayingClip clip;
  const auto& element = clip.element;
  const auto& natural = clip.natural;
  testing::Window p(10, 10, 1);
  *p.view = [&](cx::Cx&) {
    return card("back", 10, 10, {1, 0, 0, 1})
        .child(el::video(element, natural).key("video").size(4, 4).absolute(2, 2))
        .child(card("front", 2, 2, {0, 1, 0, 1}).absolute(4, 4));
  };
  p.rt->commit(p.rt->transaction());
  p.rt->motion.scene.present();
  p.rt->build();
  ASSERT_EQ(p.rt->paint.surface_draws.size(), 1u);

  const auto rgba = draw_frame(p);
  const auto pixel = [&](int x, int y) {
    const size_t at = (size_t(y) * 10 + size_t(x)) * 4;
    return std::array<int, 4>{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  };
  EXPECT_EQ(pixel(3, 3), (std::array<int, 4>{255, 255, 1, 255})) << "the picture's first texel (B = 1)";
  EXPECT_EQ(pixel(4, 3), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(4, 4), (std::array<int, 4>{0, 255, 0, 255})) << "the card painted after it lies above";
  EXPECT_EQ(pixel(1, 1), (std::array<int, 4>{255, 0, 0, 255})) << "the card behind it shows around it";
  EXPECT_TRUE(completed_once(element.surface()));
}

// Inside a translucent group the video is drawn into the group's layer at its own place.
TEST(PaintWalk, AVideoInsideAnIsolatedLayerIsDrawnAtItsPlaceInTheLayer) {
  const PlayingClip clip;
  const auto& element = clip.element;
  const auto& natural = clip.natural;
  testing::Window p(10, 10, 1);
  *p.view = [&](cx::Cx&) {
    el::El group = card("group", 6, 6, {0, 0, 1, 1}).absolute(3, 3);
    group.visual.opacity = 0.5f;
    return card("back", 10, 10, {1, 0, 0, 1})
        .child(std::move(group).child(el::video(element, natural).key("video").size(2, 2).absolute(2, 2)));
  };
  p.rt->commit(p.rt->transaction());
  p.rt->motion.scene.present();
  p.rt->build();
  ASSERT_EQ(p.rt->paint.surface_draws.size(), 1u);
  ASSERT_EQ(std::count_if(p.rt->output.instances.begin(), p.rt->output.instances.end(),
                          [](const Instance& r) { return r.kind() == kind::LAYER_BEGIN; }),
            1);

  const auto rgba = draw_frame(p);
  const auto green = [&](int x, int y) { return int(rgba[(size_t(y) * 10 + size_t(x)) * 4 + 1]); };
  // The picture covers (5, 5) to (7, 7); only it has green, at half strength over the group.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool picture = x >= 5 && x < 7 && y >= 5 && y < 7;
      if (picture) EXPECT_GT(green(x, y), 100) << x << "," << y;
      else EXPECT_EQ(green(x, y), 0) << x << "," << y;
    }
  EXPECT_TRUE(completed_once(element.surface()));
}

// Under a reused cached layer the walk still visits every node: their screen boxes, scales,
// on-screen flags, opacities, clips handed down and interaction regions are those of the frame
// that painted the card.
TEST(PaintWalk, AReusedCachedLayerStillLeavesItsSubtreesGeometryAndRegions) {
  Painted p;
  const auto view = [](cx::Cx&) {
    el::El inner = card("inner", 60, 60, {0, 0.6f, 0, 1}).clip_rounded(10).padding(5);
    inner = std::move(inner).child(card("button", 80, 20, {1, 0, 0, 1}).focusable(true).help("Press"));
    el::El c = card("card", 150, 100).absolute(20.25f, 15).padding(10).child(std::move(inner));
    c = std::move(c).child(card("tip", 30, 10).help("Tip"));
    c.visual.marks.cache_layer = 1;
    c.visual.cold.deref_mut().layer_key = 1;
    return el::group().w(400).h(300).child(std::move(c));
  };
  p.rt->paint.cached_layers = true;
  p.paint(view);
  ASSERT_GT(p.rt->output.instances.size(), 2u);
  p.rt->text->atlas().resident_layers[testing::by_key(p.rt->tree.nodes, "card").id.value] =
      render::layers::cache_key(p.of(kind::LAYER_BEGIN)[0].uv);
  const Runtime& rt = *p.rt;
  const auto boxes = rt.drawn.boxes;
  const auto scales = rt.drawn.scales;
  const auto drew = rt.drawn.drew;
  const auto opacity = rt.drawn.opacity;
  std::vector<std::array<float, 4>> screen_clips;
  for (const auto& inh : rt.paint.inherited) screen_clips.push_back(inh.screen_clip);
  const auto hits = rt.regions.hit_boxes;
  const auto helps = rt.help.regions;

  p.rt->build();
  ASSERT_EQ(rt.output.instances.size(), 2u) << "reused: marker and end only";
  EXPECT_EQ(rt.drawn.boxes, boxes);
  EXPECT_EQ(rt.drawn.scales, scales);
  EXPECT_EQ(rt.drawn.drew, drew);
  EXPECT_EQ(rt.drawn.opacity, opacity);
  for (size_t i = 0; i < rt.paint.inherited.size(); ++i) EXPECT_EQ(rt.paint.inherited[i].screen_clip, screen_clips[i]) << i;
  ASSERT_EQ(rt.regions.hit_boxes.size(), hits.size());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(rt.regions.hit_boxes[0].node, hits[0].node);
  EXPECT_EQ(rt.regions.hit_boxes[0].rect, hits[0].rect);
  // The button pokes out of its rounded parent: its hit box is cut to the parent's clip.
  EXPECT_LT(hits[0].rect[2] - hits[0].rect[0], 80.0f);
  ASSERT_EQ(rt.help.regions.size(), helps.size());
  ASSERT_EQ(helps.size(), 2u);
  for (size_t k = 0; k < helps.size(); ++k) {
    EXPECT_EQ(rt.help.regions[k].rect, helps[k].rect);
    EXPECT_EQ(rt.help.regions[k].node, helps[k].node);
  }
}

// A reused card's subtree outputs are copied from an earlier reused frame instead of walked; the
// copy must equal what a full walk of the subtree leaves: after each move of the card, and when
// an input of the subtree changes without a commit (the modal reach of one of its nodes).
TEST(PaintWalk, AReusedCardsCopiedOutputsEqualAFullWalk) {
  Painted p;
  float x = 20.25f;
  const auto view = [&](cx::Cx&) {
    el::El inner = card("inner", 60, 60, {0, 0.6f, 0, 1}).clip_rounded(10).padding(5);
    inner = std::move(inner).child(card("button", 80, 20, {1, 0, 0, 1}).focusable(true).help("Press"));
    el::El c = card("card", 150, 100).absolute(x, 15).padding(10).child(std::move(inner));
    c = std::move(c).child(card("tip", 30, 10).help("Tip"));
    c.visual.marks.cache_layer = 1;
    c.visual.cold.deref_mut().layer_key = 1;
    return el::group().w(400).h(300).child(std::move(c));
  };
  struct Outputs {
    std::vector<std::array<float, 4>> boxes;
    std::vector<float> scales, opacity;
    std::vector<uint8_t> drew;
    std::vector<std::vector<uint32_t>> inherited;
    std::vector<std::array<float, 5>> regions;  // hit boxes, then help regions with their hit index
    size_t records = 0;
    bool operator==(const Outputs&) const = default;
  };
  const auto outputs = [&] {
    const Runtime& rt = *p.rt;
    Outputs o{rt.drawn.boxes, rt.drawn.scales, rt.drawn.opacity, rt.drawn.drew, {}, {}, rt.output.instances.size()};
    for (const auto& inh : rt.paint.inherited) {
      std::array<uint32_t, 128> words;
      const size_t n = paint::inh_words(inh, words);
      o.inherited.emplace_back(words.begin(), words.begin() + ptrdiff_t(n));
    }
    for (const auto& h : rt.regions.hit_boxes) o.regions.push_back({h.rect[0], h.rect[1], h.rect[2], h.rect[3], -1});
    for (const auto& h : rt.help.regions) o.regions.push_back({h.rect[0], h.rect[1], h.rect[2], h.rect[3], float(h.hit_index)});
    return o;
  };
  p.rt->paint.cached_layers = true;
  for (const float at : {20.25f, 47.5f, 47.515625f}) {
    SCOPED_TRACE(at);
    x = at;
    p.rt->focus.modal_reach.clear();
    p.paint(view);  // a commit: the card moves there and is painted and resealed once settled
    p.rt->app.dirty = false;
    p.rt->frame(2.0);
    const auto id = testing::by_key(p.rt->tree.nodes, "card").id;
    ASSERT_EQ(p.count(kind::LAYER_BEGIN), 1u);
    p.rt->text->atlas().resident_layers[id.value] = render::layers::cache_key(p.of(kind::LAYER_BEGIN)[0].uv);
    p.rt->paint.replay_reused = true;
    p.rt->build();  // reused: the subtree is walked and its outputs kept
    ASSERT_TRUE(p.rt->paint.replays.contains(id));
    p.rt->build();  // reused again: copied
    const Outputs copied = outputs();
    EXPECT_EQ(copied.records, 2u);
    p.rt->paint.replay_reused = false;
    p.rt->build();
    EXPECT_TRUE(outputs() == copied);
    // The button drops out of the modal's reach: its hit box and help region go, although nothing
    // that decides the card's reuse changed; only the tip's help region is left.
    p.rt->focus.modal_reach.assign(p.rt->tree.nodes.size(), 1);
    p.rt->focus.modal_reach[size_t(&testing::by_key(p.rt->tree.nodes, "button") - p.rt->tree.nodes.data())] = 0;
    p.rt->paint.replay_reused = true;
    p.rt->build();
    const Outputs unreached = outputs();
    EXPECT_EQ(copied.regions.size(), 3u);
    EXPECT_EQ(unreached.regions.size(), 1u);
    p.rt->paint.replay_reused = false;
    p.rt->build();
    EXPECT_TRUE(outputs() == unreached);
  }
}

}  // namespace
}  // namespace vorn::runtime
