// Cached layers, loop wakes and the walk's clip state, driven through their explicit inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/src/engine/runtime/paint/cache_layer.h"
#include "vorn/src/engine/runtime/paint/clip_state.h"
#include "vorn/src/engine/runtime/paint/loop_wakes.h"

namespace vorn::runtime {
namespace {

using render::Instance;
using render::Vec4;
using vorn_motion::props::NodeId;
namespace cl = cache_layer;

// A cached card: its begin record at `marker`, then a fill and a "text" record, all at (x, y).
struct Card {
  std::vector<Instance> instances;
  std::vector<render::SurfaceDraw> surfaces;
  std::vector<uint64_t> springs;
  cl::CacheMap cache;
  cl::HeldMap held;
  uint64_t commit = 1;
  uint64_t glyphs = 0;
  bool settling = false;
  const NodeId id{7};

  cl::OpenLayer open(float x, float y, float scale = 2, double now = 0, bool live = false) {
    instances.clear();
    instances.push_back(Instance::begin_layer({x, y, 200, 100}, render::UNCLIPPED, {}));
    cl::OpenInputs in;
    in.id = id;
    in.rect = {x, y, 200, 100};
    in.scale = scale;
    in.pixel_scale = 2;
    in.now = now;
    in.commit = commit;
    in.subtree_live = live;
    in.glyph_counter = glyphs;
    return cl::open(cache, held, in, settling);
  }
  // The subtree's records (skipped by a reused layer).
  void paint(const cl::OpenLayer& layer, float x, float y, float text_color = 1) {
    if (layer.state == cl::State::Reuse) return;
    Instance fill;
    fill.rect = {x, y, 200, 100};
    fill.fill = {1, 1, 1, 1};
    instances.push_back(fill);
    Instance glyph;
    glyph.rect = {x + 10, y + 10, 8, 12};
    glyph.params = {0, render::kind::GLYPH, 0, 1};
    glyph.fill = {text_color, 0, 0, 1};
    instances.push_back(glyph);
    glyphs += 1;
  }
  void close(const cl::OpenLayer& layer, uint64_t stamp = 1) {
    cl::CloseTarget t{instances, surfaces, springs, cache, held, commit};
    cl::HashInputs in;
    in.page_stamp = [stamp](uint32_t) { return stamp; };
    cl::close_cached_layer(t, layer, in, 0, glyphs);
  }
  uint64_t hash() const { return cache.at(id).hash; }
  void renderer_holds() { held[id.value] = hash(); }
  // One frame of the card at (x, y).
  cl::OpenLayer frame(float x, float y, float text_color = 1) {
    auto layer = open(x, y);
    paint(layer, x, y, text_color);
    close(layer);
    return layer;
  }
};

TEST(CacheLayer, MovingCardIsReducedToMarkerAndEndAndATextChangeReseals) {
  Card c;
  c.frame(10, 10);
  ASSERT_EQ(c.instances.size(), 4u);  // marker, fill, glyph, end
  EXPECT_EQ(c.instances[0].params[3], 1.0f);
  EXPECT_EQ(c.instances.back().kind(), render::kind::LAYER_END);
  const uint64_t first = c.hash();
  c.renderer_holds();

  // A new commit: the layer is painted again, found equal to the held texture and cut back.
  c.commit = 2;
  c.frame(42.5f, 17.25f);
  EXPECT_EQ(c.hash(), first) << "positions are hashed relative to the layer origin";
  ASSERT_EQ(c.instances.size(), 2u);
  EXPECT_EQ(c.instances[1].kind(), render::kind::LAYER_END);

  // Same commit, held texture: reused, the subtree not painted, the glyph count carried.
  const uint64_t glyphs_before = c.glyphs;
  auto layer = c.frame(60, 20);
  EXPECT_EQ(layer.state, cl::State::Reuse);
  EXPECT_EQ(c.instances.size(), 2u);
  EXPECT_EQ(c.glyphs, glyphs_before + 1);
  // The bounds stored at (42.5, 17.25), whole pixels around the fill grown by one, moved along.
  EXPECT_EQ(c.instances[0].rect, (Vec4{58, 18, 204, 104}));

  // The text changes (after a commit): new hash, content records kept until the renderer holds it.
  c.commit = 3;
  c.frame(60, 20, 0.5f);
  EXPECT_NE(c.hash(), first);
  EXPECT_EQ(c.instances.size(), 4u);
  c.renderer_holds();
  c.commit = 4;
  c.frame(60, 20, 0.5f);
  EXPECT_EQ(c.instances.size(), 2u);
}

TEST(CacheLayer, AReusedGlyphAtlasSlotChangesTheHash) {
  Card a, b;
  auto la = a.open(0, 0);
  a.paint(la, 0, 0);
  a.close(la, 1);
  auto lb = b.open(0, 0);
  b.paint(lb, 0, 0);
  b.close(lb, 2);  // the glyph's page was emptied and refilled since
  EXPECT_NE(a.hash(), b.hash());
}

TEST(CacheLayer, LiveOrDirtySubtreesAreNotReused) {
  Card c;
  c.frame(0, 0);
  c.renderer_holds();
  EXPECT_EQ(c.open(0, 0, 2, 0, /*live=*/true).state, cl::State::Paint);
  c.cache.at(c.id).dirty = true;
  EXPECT_EQ(c.open(0, 0).state, cl::State::Paint);
}

TEST(CacheLayer, HeldTextureIsStretchedWhileAnAncestorZooms) {
  Card c;
  c.frame(0, 0);
  c.renderer_holds();
  // The raster scale moves from 2 to 2.2: the held texture is drawn scaled and another frame asked.
  auto layer = c.open(0, 0, 2.2f, 1.0);
  EXPECT_EQ(layer.state, cl::State::Reuse);
  EXPECT_TRUE(c.settling);
  c.close(layer);
  ASSERT_EQ(c.instances.size(), 2u);
  EXPECT_EQ(c.instances[0].rect[2], std::ceil(c.cache.at(c.id).bounds[2] * 1.1f) - std::floor(c.cache.at(c.id).bounds[0] * 1.1f));
  // Still within 0.1 s of the last change: stretched again.
  c.settling = false;
  layer = c.open(0, 0, 2.2f, 1.05);
  EXPECT_EQ(layer.state, cl::State::Reuse);
  c.close(layer);
  // The scale stayed put for 0.1 s: painted at the new scale.
  layer = c.open(0, 0, 2.2f, 1.11);
  EXPECT_EQ(layer.state, cl::State::Paint);
  EXPECT_EQ(layer.content_scale, 2.2f);
}

TEST(CacheLayer, TooLargeEmptyAndZeroHashLayers) {
  {  // 4097 device pixels wide: a plain layer, no entry kept.
    Card c;
    auto layer = c.open(0, 0);
    Instance wide;
    wide.rect = {0, 0, 4095, 10};  // grown by one pixel a side
    wide.fill = {1, 0, 0, 1};
    c.instances.push_back(wide);
    c.held[c.id.value] = 5;
    c.close(layer);
    EXPECT_FALSE(c.cache.contains(c.id));
    EXPECT_FALSE(c.held.contains(c.id.value));
    EXPECT_NE(c.instances[0].params[3], 1.0f);
  }
  {  // Nothing painted: the marker goes and the entries are dropped.
    Card c;
    c.cache[c.id] = {};
    auto layer = c.open(0, 0);
    c.close(layer);
    EXPECT_TRUE(c.instances.empty());
    EXPECT_FALSE(c.cache.contains(c.id));
  }
  {  // A hash that comes out as 0 is stored and sealed as 1. The last word fed is the glyph's
     // page stamp, so pick the stamp that zeroes the hash.
    Card c;
    auto layer = c.open(0, 0);
    c.paint(layer, 0, 0);
    const std::span<const Instance> records(c.instances.data() + 1, c.instances.size() - 1);
    cl::HashInputs in;
    in.layer_blur = 0;
    in.content_scale = 2;
    in.page_stamp = [](uint32_t) { return uint64_t(0); };
    const uint64_t h0 = cl::content_hash(records, c.id, layer.rect, in);
    uint64_t inverse = FxState::kSeed;  // Newton's iteration for the odd constant's inverse
    for (int i = 0; i < 6; ++i) inverse *= 2 - FxState::kSeed * inverse;
    const uint64_t zeroing = h0 * inverse;
    in.page_stamp = [zeroing](uint32_t) { return zeroing; };
    ASSERT_EQ(cl::content_hash(records, c.id, layer.rect, in), 0u);
    c.close(layer, zeroing);
    EXPECT_EQ(c.hash(), 1u);
    EXPECT_EQ(c.instances[0].uv, (Vec4{1, 0, 0, 0}));
  }
}

TEST(CacheLayer, MarkerHoldsIdAndHashAsExactPieces) {
  std::vector<Instance> list(1);
  std::vector<uint64_t> springs;
  cl::seal_cache_marker(list, springs, 0, {1, 2, 3, 4}, NodeId{0xffff0000ffffull}, 0xffffffffffffffffull);
  EXPECT_EQ(list[0].radii, (Vec4{65535, 0, 65535, 0}));
  EXPECT_EQ(list[0].uv, (Vec4{65535, 65535, 65535, 65535}));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].clip, (Vec4{}));
}

TEST(CacheLayer, BoundsGrowByKindAndFollowTurnedLayers) {
  Instance shadow;
  shadow.rect = {0, 0, 10, 10};
  shadow.params = {0, render::kind::SHADOW, 4, 0};
  Instance turned = Instance::begin_layer({100, 100, 20, 20}, render::UNCLIPPED, {});
  turned.border = {0, float(M_PI / 4), 110, 110};
  Instance inside;
  inside.rect = {100, 100, 20, 20};
  Instance end;
  end.params[1] = render::kind::LAYER_END;
  const std::vector<Instance> records{shadow, turned, inside, end};
  const Vec4 b = cl::content_bounds(records, {50, 50, 10, 10});
  EXPECT_EQ(b[0], -13);  // 4 x 3 + 1
  EXPECT_NEAR(b[2], 110 + 11 * std::sqrt(2.0f), 0.01);  // the turned square, grown by 1
}

// --- loop wakes ---------------------------------------------------------------------------------

vorn_motion::looping::LoopTrack tick_loop(float rate) {
  vorn_motion::looping::Keyframes k;
  k.extra = rate;
  return vorn_motion::looping::LoopTrack::create({k, 1.0, 0.0}, 0);
}

TEST(LoopWakes, TicksDelayedStartsAndHiddenNodes) {
  const auto pulse = vorn_motion::looping::LoopTrack::create({vorn_motion::looping::Pulse{0, 1}, 1.0, 0.0}, 0);
  const auto delayed = vorn_motion::looping::LoopTrack::create({vorn_motion::looping::Pulse{0, 1}, 1.0, 1.0}, 0);
  const auto tick4 = tick_loop(4), tick0 = tick_loop(0);
  struct Case {
    const char* name;
    const vorn_motion::looping::LoopTrack* track;
    float node_scale, opacity, x;
    bool visible;
    std::optional<std::pair<double, double>> wake;
    bool running;
    std::optional<float> tick;
  };
  const Case cases[] = {
      {"tick rate 4", &tick4, 1, 1, 0, true, std::pair{10.25, 5.125}, false, 0.25f},
      {"tick rate 0 acts as 1", &tick0, 1, 1, 0, true, std::pair{11.0, 5.5}, false, 1.0f},
      {"continuous", &pulse, 1, 1, 0, true, std::nullopt, true, std::nullopt},
      {"below 1/255", &pulse, 1, 0.002f, 0, true, std::nullopt, false, std::nullopt},
      {"at 0.004", &pulse, 1, 0.004f, 0, true, std::nullopt, true, std::nullopt},
      {"off screen", &pulse, 1, 1, 900, true, std::nullopt, false, std::nullopt},
      {"hidden window", &tick4, 1, 1, 0, false, std::nullopt, false, std::nullopt},
      {"node time scale 0 keeps the tick", &tick4, 0, 1, 0, true, std::pair{10.25, 5.125}, false, 0.25f},
      {"node time scale 0 stops the loop", &pulse, 0, 1, 0, true, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    loop_wakes::Wakes out;
    loop_wakes::Clock clock{10, 5, 0.5f, c.visible, false};
    loop_wakes::Node n;
    n.rect = {c.x, 0, c.x + 50, 50};
    n.window = {400, 300};
    n.pre_loop_opacity = c.opacity;
    n.time = 0.5;
    n.time_scale = c.node_scale;
    n.track = c.track;
    loop_wakes::add_loop_wake(out, clock, n);
    EXPECT_EQ(out.wake, c.wake) << c.name;
    EXPECT_EQ(out.loops_running, c.running) << c.name;
    EXPECT_EQ(out.shortest_tick, c.tick) << c.name;
  }
  // A start 1 s of node time ahead on a node at time scale 0.5, g = 1: a wake 2 s later.
  loop_wakes::Wakes out;
  loop_wakes::Node n;
  n.rect = {0, 0, 50, 50};
  n.window = {400, 300};
  n.time = 0;
  n.time_scale = 0.5f;
  n.track = &delayed;
  loop_wakes::add_loop_wake(out, {10, 5, 1, true, false}, n);
  EXPECT_EQ(out.wake, (std::pair{12.0, 7.0}));
  // Reduced motion asks for nothing.
  loop_wakes::Wakes none;
  loop_wakes::add_loop_wake(none, {10, 5, 1, true, true}, n);
  EXPECT_FALSE(none.wake);
  // Two tick loops: the earliest wake and the shortest interval.
  const auto tick2 = tick_loop(2), tick10 = tick_loop(10);
  loop_wakes::Wakes both;
  n.time = 0.5;
  n.time_scale = 1;
  for (auto* t : {&tick2, &tick10}) {
    n.track = t;
    loop_wakes::add_loop_wake(both, {10, 5, 1, true, false}, n);
  }
  EXPECT_EQ(both.shortest_tick, 0.1f);
  EXPECT_NEAR(both.wake->first, 10.1, 1e-6);
}

// --- rounded clips and nesting -------------------------------------------------------------------

TEST(ClipState, OwnClipRadiiAndCorners) {
  clip_state::OwnClipSource src;
  src.clips = true;
  src.clip_radius = 12;
  EXPECT_EQ(*clip_state::own_clip_radii(src, 1, 2, {200, 40}), (Vec4{20, 20, 20, 20}));  // half of 20 pt x 2
  src.static_radii = {8, 8, 8, 8};
  src.presented_radii = {8, 8, 8, 8};
  src.continuous = true;
  EXPECT_EQ(*clip_state::own_clip_radii(src, 1, 2, {200, 40}), (Vec4{-16, -16, -16, -16}));
  src.clips = false;
  EXPECT_FALSE(clip_state::own_clip_radii(src, 1, 2, {200, 40}));
}

TEST(ClipState, RoundedClipsDropWhereTheirCornersCannotReach) {
  struct Case {
    const char* name;
    Vec4 clip;
    float radius;
    bool kept;
  };
  // The inherited rounded clip (0, 0, 100, 100); a clip band between its corners drops it.
  const Case cases[] = {
      {"narrow scroll clip between the corners", {20, -1e6f, 80, 1e6f}, 10, false},
      {"clip reaching the corners", {5, -1e6f, 95, 1e6f}, 10, true},
      {"continuous -10 reaches 15.29", {15, -1e6f, 85, 1e6f}, -10, true},
      {"continuous -10 clear past 15.29", {15.3f, -1e6f, 84.7f, 1e6f}, -10, false},
      {"clipped away entirely", {200, 200, 300, 300}, 10, false},
  };
  for (const Case& c : cases) {
    clip_state::ClipState s;
    s.clip = c.clip;
    s.rounded = clip_state::RoundedClip{{0, 0, 100, 100}, {c.radius, c.radius, c.radius, c.radius}};
    const auto clips = clip_state::rounded_clips(s, {30, 30, 60, 60}, std::nullopt, {}, 1, 1, false);
    EXPECT_EQ(clips.rounded_active, c.kept) << c.name;
    EXPECT_EQ(s.rounded.has_value(), c.kept) << c.name;
  }
}

TEST(ClipState, NestingOpensOnlyTheLayersRecordsCannotCarry) {
  struct Case {
    const char* name;
    std::optional<clip_state::RoundedClip> outer;
    Vec4 own_radii;
    size_t layers;
  };
  const clip_state::RoundedClip inner{{10, 10, 90, 50}, {8, 8, 8, 8}};
  const Case cases[] = {
      {"own rounded clip alone", std::nullopt, {8, 8, 8, 8}, 0},
      {"equal rounded clips", inner, {8, 8, 8, 8}, 0},
      {"different outer rounded clip", clip_state::RoundedClip{{0, 0, 100, 60}, {20, 20, 20, 20}}, {8, 8, 8, 8}, 1},
  };
  for (const Case& c : cases) {
    clip_state::ClipState s;
    if (c.outer) {
      s.rounded = c.outer;
      s.clip = c.outer->rect;
    }
    std::vector<Instance> opened;
    clip_state::ClipState own;
    const auto clips = clip_state::rounded_clips(s, inner.rect, c.own_radii, {}, 1, 1, false);
    clip_state::nest(s, own, clips, {10, 10, 80, 40}, [&](const Instance& r) { opened.push_back(r); });
    EXPECT_EQ(opened.size(), c.layers) << c.name;
    ASSERT_TRUE(own.rounded) << c.name;
    EXPECT_EQ(*own.rounded, inner) << c.name;
    EXPECT_EQ(own.clip, inner.rect) << c.name << ": the clip equals the rounded clip's rect";
    // The outer state keeps only what clips the node from outside.
    EXPECT_EQ(s.rounded, c.layers == 0 ? c.outer : std::nullopt) << c.name;
    if (c.layers == 1) {
      EXPECT_EQ(opened[0].clip, c.outer->rect);
      EXPECT_NE(opened[0].fade[3], 0u) << "the outer corners are packed on the layer";
    }
  }
}

TEST(ClipState, ARoundedRectOutsideAFadingClipGetsAPlainClipLayer) {
  clip_state::ClipState s;
  s.clip = {0, 0, 100, 100};
  s.fades = {0, 10, 0, 10};
  s.fade_rect = {0, 0, 100, 100};
  const Vec4 node{0, 80, 100, 140};
  std::vector<Instance> opened;
  clip_state::ClipState own;
  const auto clips = clip_state::rounded_clips(s, node, Vec4{12, 12, 12, 12}, {}, 1, 1, false);
  clip_state::nest(s, own, clips, {0, 80, 100, 60}, [&](const Instance& r) { opened.push_back(r); });
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].clip, (Vec4{0, 0, 100, 100}));
  EXPECT_NE(opened[0].fade, render::Words{});
  EXPECT_EQ(own.fades, (Vec4{}));
  EXPECT_EQ(own.clip, node);
  EXPECT_EQ(s.clip, render::UNCLIPPED) << "the box and ring are clipped by the layer alone";
}

}  // namespace
}  // namespace vorn::runtime
