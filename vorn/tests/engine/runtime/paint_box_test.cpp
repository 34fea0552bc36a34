// The paint pass's box, effect slot, finishing and interaction regions: worked cases as tables
// over the pure rules, and through the real runtime where the walk decides.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/paint/box.h"
#include "vorn/src/engine/runtime/paint/finish.h"
#include "vorn/src/engine/runtime/paint/regions.h"
#include "vorn/src/view/painters/blend.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"
#include "vorn/tools/paint-list-probe/run.h"

namespace vorn::runtime::paint {
namespace {

using color::Color;
using render::Instance;

constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1}, kClear{0, 0, 0, 0};

// A 400 x 300 device-pixel box at scale 2 with a 1 pt grey border and no fill.
BoxInputs ring_box() {
  BoxInputs in;
  in.pixel_scale = 2;
  in.rect = {0, 0, 400, 300};
  in.radii = {8, 8, 8, 8};
  in.border_width = 1;
  in.border_color = kGrey;
  return in;
}

std::vector<Instance> records(const BoxInputs& in) {
  std::vector<Instance> out;
  BoxAbove above = push_box(out, in);
  push_above(out, above);
  return out;
}

TEST(PaintBox, BorderWidthsAreWholeDevicePixels) {
  struct Case {
    float points, pixels;
  } cases[] = {{0.3f, 1}, {0.75f, 1}, {1.0f, 2}, {0.9921875f, 2}, {-0.5f, -1}, {0, 0}, {NAN, NAN}};
  for (const Case& c : cases) {
    const float got = border_px(c.points, 2, 1);
    if (std::isnan(c.pixels)) {
      EXPECT_TRUE(std::isnan(got)) << c.points;
    } else {
      EXPECT_EQ(got, c.pixels) << c.points;
    }
  }
  EXPECT_EQ(border_px(1.0f, 2, 1.5f), 3.0f) << "then times the layer scale";
  BoxInputs negative = ring_box();
  negative.border_width = -1;
  EXPECT_TRUE(records(negative).empty()) << "a negative width paints no border";
}

TEST(PaintBox, RecordsOfFlatDashedAndLayeredBoxes) {
  // A uniform border-only box goes through the ring bands; a distinct bottom is one kind-4 record,
  // even when its colour equals the border's.
  EXPECT_GT(records(ring_box()).size(), 1u);
  for (const Color& bottom : {Color{0, 0, 0, 1}, kGrey}) {
    BoxInputs in = ring_box();
    in.bottom_color = bottom;
    in.bottom_set = true;
    const auto out = records(in);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind(), render::kind::GRADIENT);
    EXPECT_EQ(out[0].params[0], 2);
  }

  // Dashed: a transparent dash colour writes nothing; a visible one on a clear box only the
  // dashed record, with the dash pattern at the raster scale.
  BoxInputs dashed = ring_box();
  dashed.dash = std::array<float, 2>{4, 2};
  dashed.dash_offset = 1;
  dashed.border_color = kClear;
  EXPECT_TRUE(records(dashed).empty());
  dashed.border_color = kGrey;
  auto out = records(dashed);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind(), render::kind::DASHED);
  EXPECT_EQ(out[0].params, (render::Vec4{2, 10, 0, 1}));
  EXPECT_EQ(out[0].uv, (render::Vec4{8, 4, 2, 0}));

  // Layered: the fill below, the hover tint and border above what lies between.
  BoxInputs layered = ring_box();
  layered.layered = true;
  layered.fill = {1, 0, 0, 1};
  layered.hover = {true, 1.0f, {0, 0, 0, 0.5f}};
  std::vector<Instance> stack;
  BoxAbove above = push_box(stack, layered);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack[0].fill, (render::Vec4{1, 0, 0, 1}));
  stack.push_back(Instance{});  // a gradient record
  push_above(stack, above);
  ASSERT_EQ(stack.size(), 3u);
  EXPECT_EQ(stack[2].fill, (render::Vec4{0, 0, 0, 0.5f}));
  EXPECT_EQ(stack[2].params[0], 2);
}

TEST(PaintBox, TintsAndFills) {
  // On a flat box the tints are merged into the one record's fill.
  BoxInputs in = ring_box();
  in.fill = {1, 1, 1, 1};
  in.hover = {true, 0.5f, {0, 0, 0, 1}};
  in.press = {true, 0.0f, {1, 0, 0, 1}};
  auto out = records(in);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].fill, (render::Vec4{0.5f, 0.5f, 0.5f, 1}));
  // A hover colour that is not considered is never read, whatever its amount.
  in.hover.considered = false;
  EXPECT_EQ(records(in)[0].fill, (render::Vec4{1, 1, 1, 1}));

  BoxInputs material;
  material.material = true;
  EXPECT_EQ(box_fill(material), blend::premul({0.96f, 0.96f, 0.97f, 0.94f}, false, 1)) << "light fallback";
  material.native_material = true;
  EXPECT_EQ(box_fill(material), kClear) << "drawn by the window";

  BoxInputs srgb;
  srgb.srgb = true;
  srgb.fill = kGrey;
  EXPECT_NEAR(box_fill(srgb).r, 0.7354f, 1e-4);
}

TEST(PaintFinish, AnOverflowingLineFadesAtItsEnd) {
  // A 13 pt line, 40 device pixels wider than its content box, at scale 2.
  LineInputs in;
  in.box = {0, 0, 200, 40};
  in.drawn_width = 200;
  in.layout_width = 100;
  in.line_width = 240;
  in.s = 2;
  in.clip = types::Inh::kUnbounded;
  in.fade_rect = types::Inh::kUnbounded;
  in.fade = true;
  LineClip out = line_clip(in);
  EXPECT_EQ(out.fades[2], 39) << "min(13 x 1.5 x 2, content width)";
  EXPECT_EQ(out.fade_rect[2], 200);
  EXPECT_EQ(out.clip[2], 200);
  in.end_aligned = true;
  out = line_clip(in);
  EXPECT_EQ(out.fades[0], 39);
  EXPECT_EQ(out.fades[2], 0);

  // Overflowing without fading (a live text): clipped to the content box, no fade.
  in.fade = false;
  out = line_clip(in);
  EXPECT_EQ(out.clip[2], 200);
  EXPECT_EQ(out.fades, (std::array<float, 4>{}));

  // Half a pixel over the layout width still fits: the clip widens to the line.
  in.fade = true;
  in.line_width = 200.5f;
  out = line_clip(in);
  EXPECT_EQ(out.fades, (std::array<float, 4>{}));
  EXPECT_EQ(out.clip[2], 200.5f);
}

TEST(PaintFinish, FadesFromTheFirstBoxRecordCornersFromTheGroupLayer) {
  // A backdrop record with its own packed clip, the group layer, a box and a glyph.
  std::vector<Instance> list(4);
  list[0].fade = {0, 0, 0, 77};
  list[1].params[1] = render::kind::LAYER_BEGIN;
  list[3].params[1] = render::kind::GLYPH;
  for (auto& r : list) r.clip = {0, 0, 100, 100};
  const render::Words fade{1, 2, 3, 0};
  LineClip line{{10, 0, 50, 100}, {}, types::Inh::kUnbounded};
  finish_records(list, 1, 2, fade, line, render::Vec4{8, 8, 8, 8});
  EXPECT_EQ(list[0].fade[3], 77u) << "opened before the group layer: kept";
  EXPECT_NE(list[1].fade[3], 0u) << "the group layer's begin is rounded too";
  EXPECT_EQ(list[1].fade[0], 0u) << "but keeps its fade: before the first box record";
  EXPECT_EQ(list[2].fade[0], 1u);
  EXPECT_EQ(list[3].clip, (render::Vec4{10, 0, 50, 100})) << "glyphs take the line's clip";
}

TEST(PaintRegions, APressedButtonKeepsItsUnpressedHitArea) {
  const regions::Rect box{10, 10, 110, 50}, origin_box = box;
  const std::array<float, 2> origin{60, 30};
  const regions::Rect drawn{12.5f, 11, 107.5f, 49};  // the box at 0.95 about its centre
  const auto back = regions::unpressed(drawn, 0.95f, origin);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[k], origin_box[k], 1e-4) << k;
  EXPECT_EQ(regions::unpressed(box, 1.000001f, origin), box);
  EXPECT_EQ(regions::intersect(box, {NAN, 20, 60, NAN}), (regions::Rect{10, 20, 60, 50}));
  EXPECT_TRUE(regions::empty({5, 5, 5, 9}));
}

// The walk itself, through the paint-list probe's runtime.
tools::paint_list_probe::Output walk(el::El root, float width = 200, float height = 100) {
  tools::paint_list_probe::Document doc;
  doc.width = width;
  doc.height = height;
  doc.scale = 2;
  doc.root = std::move(root);
  return tools::paint_list_probe::run(std::move(doc), {0});
}

el::El sized(float w, float h) {
  el::El e = el::group();
  e.style = vorn_layout::style::CompactStyle::from_style([&] {
    auto s = vorn_layout::style::CompactStyle().to_style();
    s.width = layout_engine::Dim::points(w);
    s.height = layout_engine::Dim::points(h);
    return s;
  }());
  return e;
}

TEST(PaintWalk, EffectSlotsCarryTheTagAndAreWrappedWhenTranslucent) {
  for (const float opacity : {1.0f, 0.5f}) {
    el::El e = sized(50, 20);
    e.visual.paint_tag = (3u << 16) | 2u;  // paint tag: high half 3, low half 2
    e.visual.opacity = opacity;
    e.visual.cold.deref_mut().effect = el::effect::EffectSlot{4, {1, 2, 3, 4}, true};
    const auto out = walk(std::move(e));
    const auto& list = out.runtime->output.instances;
    ASSERT_EQ(list.size(), opacity < 1 ? 3u : 1u) << opacity;
    const Instance& slot = list[opacity < 1 ? 1 : 0];
    EXPECT_EQ(slot.kind(), render::kind::EFFECT);
    EXPECT_EQ(slot.border, (render::Vec4{2, 3, 0, 0}));
    EXPECT_EQ(slot.params, (render::Vec4{1, 12, 8, 2})) << "amount 4 at raster scale 2";
    if (opacity < 1) {
      EXPECT_EQ(list[0].kind(), render::kind::LAYER_BEGIN);
      EXPECT_EQ(list[0].fill[3], 0.5f);
      EXPECT_EQ(slot.fade, render::Words{});
      EXPECT_EQ(list[2].fade, render::Words{});
    }
  }
}

TEST(PaintWalk, AnEffectSlotIsRasterisedAtTheLayerScale) {
  // Amount 4 at pixel scale 2 and layer scale 1.5: params (flag, 12, 12, 3).
  el::El e = sized(50, 20);
  e.rare.deref_mut().zoom = 1.5f;
  e.visual.cold.deref_mut().effect = el::effect::EffectSlot{4, {}, false};
  const auto out = walk(std::move(sized(200, 100)).child(std::move(e)));
  ASSERT_EQ(out.runtime->output.instances.size(), 1u);
  EXPECT_EQ(out.runtime->output.instances[0].params, (render::Vec4{0, 12, 12, 3}));
}

TEST(PaintWalk, HitBoxesHelpAndTheLivenessGate) {
  // A pressed button drawn at 0.95: its hit box is the unpressed box, its help region the drawn one.
  el::El button = std::move(sized(100, 40).help("Save")).press_scale(0.95f);
  button = std::move(button).set_press(el::make_callback<void(states::States&, el::tx::Tx&)>(
      [](states::States&, el::tx::Tx&) {}));
  tools::paint_list_probe::Document doc;
  doc.width = 200, doc.height = 100, doc.scale = 2;
  doc.root = std::move(sized(200, 100)).child(std::move(button));
  auto out = tools::paint_list_probe::run(std::move(doc), {});
  Runtime& rt = *out.runtime;
  const auto id = rt.tree.nodes[1].id;
  rt.motion.scene.set<float>(id, PaintProp::PressScale, paint_tracks::kPressScaleTag, 0.95f);
  rt.frame(0);
  ASSERT_EQ(rt.regions.hit_boxes.size(), 1u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(rt.regions.hit_boxes[0].rect[k], (regions::Rect{0, 0, 100, 40})[k], 1e-3) << k;
  ASSERT_EQ(rt.help.regions.size(), 1u);
  EXPECT_NEAR(rt.help.regions[0].rect[0], 2.5f, 1e-3);
  EXPECT_NEAR(rt.help.regions[0].rect[3], 39.0f, 1e-3);

  // Nearly invisible or off screen: nothing is registered.
  for (const float x : {0.0f, 500.0f}) {
    el::El child = std::move(sized(100, 40)).focusable(true);
    child.visual.opacity = x == 0 ? 0.001f : 1.0f;
    child.style.modify_cold([&](layout_engine::Style& s) {
      s.position = layout_engine::Position::Absolute;
      s.inset.left = layout_engine::Dim::points(x);
    });
    const auto gone = walk(std::move(sized(200, 100)).child(std::move(child)));
    EXPECT_EQ(gone.runtime->regions.hit_boxes.size(), 0u) << x;
  }
}

}  // namespace
}  // namespace vorn::runtime::paint
