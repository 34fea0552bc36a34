// The paint-list probe's effect keys: what each puts on the element or the runtime, and how bad
// values are refused.
#include <gtest/gtest.h>

#include <string>

#include "vorn-motion/src/looping.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/tools/paint-list-probe/document.h"
#include "vorn/tools/paint-list-probe/run.h"
#include "vorn/tests/engine/runtime/paint_list_probe_read.h"

namespace vorn::tools::paint_list_probe {
namespace {

using testing::read;

// Feeds JSON text through the probe's reader and checks what comes out at three points. A good
// document is compared with the element tree in `root` and with the lists in `effects`, where
// window-wide settings and path-keyed scroll data land. A bad one must give an exact error text.
// The last test goes one stage further: it moves a parsed document into `run` and inspects the
// live runtime. `with_paint` only splices text around a fragment, so a broken fragment surfaces as
// the reader's error.
std::string with_paint(const std::string& paint) {
  return R"({"width":100,"height":50,"scale":2,"root":{"key":"a","paint":)" + paint + "}}";
}

// The keys are spread over three elements because some share a slot: radial and linear gradients
// both land in `cold.gradient`, and both kinds of loop land in `rare->looping`, so one element can
// show only one of each.
TEST(PaintListProbeEffects, ReadsEveryEffectKey) {
  auto doc = read(R"({"width":120,"height":80,"state":{"scroll":{"a/list":[0,12.5]},"help_native":true},
    "root":{"key":"a","paint":{
      "shadows":[{"x":1,"y":2,"blur":3,"spread":-1,"color":"#000000","inset":true},{"color":"#ffffff"}],
      "gradient":{"top":"#ffffff","bottom":"#000000"},
      "radial_gradient":{"center":[0.5,0.25],"radii":[40,20],"stops":[[1,"#000000"],[0,"#ffffff"]]},
      "outline":{"width":2,"offset":1,"color":"#ff0000"},"focus_ring":{"width":3,"color":"#00ff00"},
      "ring_within":true,"backdrop_blur":12,"cache":42,"clip_fade":[0,8,0,-8],
      "loop":{"kind":"keyframes","points":[[0,0],[0.5,1],[1,0]],"cycle":2,"rate":4,"period":2,"delay":0.5}},
     "children":[
      {"key":"list","paint":{"scroll_viewport":{"axes":"both","edge_fade":10},
        "linear_gradient":{"angle":1.5,"stops":[[0,"#ff0000"]]},"no_focus_ring":true}},
      {"paint":{"loop":{"kind":"float","from":[0,0],"to":[0,-4]}}}]}})");
  // Stops the test here on a refused document, since `doc->root` below may not be touched when
  // `doc` holds an error.
  ASSERT_TRUE(doc) << doc.error();
  const el::El& a = doc->root;
  const auto& cold = *a.visual.cold;
  ASSERT_EQ(cold.shadows.size(), 2u);
  EXPECT_EQ(cold.shadows[0], (el::Shadow{1, 2, 3, -1, color::Color{0, 0, 0, 1}, true}));
  // The second shadow gives only its colour, so the numbers fall back to 0 and `inset` to false.
  EXPECT_EQ(cold.shadows[1], (el::Shadow{0, 0, 0, 0, color::Color{1, 1, 1, 1}, false}));
  EXPECT_EQ(*cold.fill_gradient, (std::array<color::Color, 2>{color::Color{1, 1, 1, 1}, color::Color{0, 0, 0, 1}}));
  // Stops come out sorted; the radial geometry keeps its centre and radii.
  ASSERT_TRUE(cold.gradient);
  // The document lists offset 1 before offset 0, so a 0 at the front can only come from
  // reordering.
  EXPECT_EQ(cold.gradient->stops[0].offset, 0);
  EXPECT_EQ(std::get<el::RadialGeometry>(cold.gradient->geometry), (el::RadialGeometry{{0.5f, 0.25f}, 40, 20}));
  EXPECT_EQ(cold.outline, (el::Outline{color::Color{1, 0, 0, 1}, 2, 1}));
  // The final 0 comes from no key in the document: `focus_ring` gives only a width and a colour
  // here.
  EXPECT_EQ(a.focus->ring, (el::focus::Ring{color::Color{0, 1, 0, 1}, 3, 0}));
  EXPECT_TRUE(a.focus->ring_within);
  EXPECT_EQ(cold.backdrop_blur, 12);
  EXPECT_EQ(cold.layer_key, 42u);
  EXPECT_EQ(cold.edge_fade, (std::array<float, 4>{0, 8, 0, -8}));
  ASSERT_TRUE(a.rare->looping);
  // `std::get` throws when the loop is of another kind, which fails the test rather than reading
  // the wrong alternative.
  const auto& keys = std::get<vorn_motion::looping::Keyframes>(a.rare->looping->kind);
  EXPECT_EQ(keys.points.size(), 3u);
  EXPECT_EQ(keys.extra, 4);  // the tick rate
  EXPECT_EQ(a.rare->looping->delay, 0.5);

  const el::El& list = a.children_[0];
  EXPECT_EQ(list.rare->scroll, false);
  // `"axes":"both"` is stored as 2.
  EXPECT_EQ(list.rare->scroll_axis, 2);
  // One stop covers the whole range; the ring is claimed without one.
  EXPECT_EQ(list.visual.cold->gradient->stops.size(), 2u);
  EXPECT_TRUE(list.focus->no_ring && !list.focus->ring);
  EXPECT_TRUE(std::holds_alternative<vorn_motion::looping::Float>(a.children_[1].rare->looping->kind));

  // Only `list` asks for a viewport, so there is one entry. It is named by its key path, the
  // root's key and its own joined by a slash, the same form `state.scroll` uses.
  ASSERT_EQ(doc->effects.viewports.size(), 1u);
  EXPECT_EQ(doc->effects.viewports[0], (std::pair<std::string, float>{"a/list", 10}));
  ASSERT_EQ(doc->effects.scroll.size(), 1u);
  EXPECT_EQ(doc->effects.scroll[0].second, (std::array<float, 2>{0, 12.5f}));
  EXPECT_TRUE(doc->effects.help_native);
}

// Some refusals depend on context. `from` is accepted on a "float" loop but unknown on a "spin"
// one; keyframe points must already ascend, while gradient stops may come in any order. An empty
// stop list is refused although a single stop is enough. In the [0,-10] case `a` is no viewport
// either, yet the message is about the range, so the numbers are checked before the path is looked
// up.
TEST(PaintListProbeEffects, RefusesBadValuesByName) {
  struct Case {
    std::string input, message;
  } cases[] = {
      {with_paint(R"({"shadows":{"color":"#000000"}})"),
       R"("shadows" must be an array of shadows {"x","y","blur","spread","color","inset"})"},
      {with_paint(R"({"shadows":[{"y":2}]})"), R"(a shadow needs "color")"},
      {with_paint(R"({"shadows":[{"color":"#000000","blur":-1}]})"), R"("shadows.blur" must be a number from 0 to 1000000)"},
      {with_paint(R"({"shadows":[{"color":"#000000","glow":1}]})"), R"(unknown key "shadows.glow")"},
      {with_paint(R"({"gradient":{"top":"#000000"}})"), R"("gradient" needs "top" and "bottom")"},
      {with_paint(R"({"linear_gradient":{"angle":1}})"), R"("linear_gradient" needs "stops")"},
      {with_paint(R"({"linear_gradient":{"stops":[]}})"),
       R"("linear_gradient.stops" must be an array of stops [offset from 0 to 1, colour])"},
      {with_paint(R"({"radial_gradient":{"stops":[[1.5,"#000000"]]}})"),
       R"("radial_gradient.stops" must be an array of stops [offset from 0 to 1, colour])"},
      {with_paint(R"({"radial_gradient":{"radii":[-1,2],"stops":[[0,"#000000"]]}})"),
       R"("radial_gradient.radii" must be an array of 2 numbers from 0 to 1000000)"},
      {with_paint(R"({"outline":{"width":2}})"), R"("outline" needs "color")"},
      {with_paint(R"({"focus_ring":{"color":"#000000","width":-2}})"), R"("focus_ring.width" must be a number from 0 to 1000)"},
      {with_paint(R"({"no_focus_ring":false})"), R"("no_focus_ring" must be true)"},
      {with_paint(R"({"cache":-3})"), R"("cache" must be an integer from 0)"},
      {with_paint(R"({"cache":1.5})"), R"("cache" must be an integer from 0)"},
      {with_paint(R"({"clip_fade":[1,2,3]})"), R"("clip_fade" must be an array of 4 numbers from -1000 to 1000)"},
      {with_paint(R"({"scroll_viewport":{"axes":"diagonal"}})"),
       R"("scroll_viewport.axes" must be "vertical", "horizontal" or "both")"},
      {with_paint(R"({"loop":{"period":1}})"), R"("loop" needs "kind")"},
      {with_paint(R"({"loop":{"kind":"wobble"}})"), R"("loop.kind" must be "pulse", "spin", "float" or "keyframes")"},
      {with_paint(R"({"loop":{"kind":"pulse","period":0}})"), R"("loop.period" must be a number from 0.001 to 3600)"},
      {with_paint(R"({"loop":{"kind":"spin","from":1}})"), R"(unknown key "loop.from")"},
      {with_paint(R"({"loop":{"kind":"keyframes"}})"), R"(a "keyframes" loop needs "points")"},
      {with_paint(R"({"loop":{"kind":"keyframes","points":[[0.5,1],[0.2,0]]}})"),
       R"("loop.points" must be an array of points [x from 0 to 1, y] in ascending x)"},
      {with_paint(R"({"material":"plastic"})"), R"("material" must be "glass", "visual_effect" or "none")"},
      {with_paint(R"({"help_above":1})"), R"("help_above" must be true or false)"},
      {R"({"width":100,"height":50,"state":{"scroll":{"a":[0,10]}},"root":{"key":"a"}})",
       R"("state.scroll" names "a", which is no scroll viewport)"},
      {R"({"width":100,"height":50,"state":{"scroll":{"a":[0,-10]}},"root":{"key":"a"}})",
       R"("state.scroll.a" must be an array of 2 numbers from 0 to 1000000)"},
      {R"({"width":100,"height":50,"state":{"help_native":1},"root":{}})", R"("state.help_native" must be true or false)"},
  };
  for (const Case& c : cases) {
    auto doc = read(c.input);
    // `error()` may be read only when no document came back, so a wrongly accepted input ends the
    // test here; a mere difference in wording lets the remaining cases run.
    ASSERT_FALSE(doc) << c.input;
    EXPECT_EQ(doc.error(), c.message) << c.input;
  }
}

// A scrolled viewport: its largest offset is how far its rows reach below it, its rows move by
// the offset, and the help mode reaches the runtime.
TEST(PaintListProbeEffects, TheRunHandsScrollOffsetsAndTheHelpModeToTheRuntime) {
  // `flex-shrink` 0 keeps both rows at 50 points. Without it they would be squeezed to fit the
  // 60-point list and leave nothing to scroll.
  auto doc = read(R"({"width":100,"height":100,"scale":2,"state":{"scroll":{"page/list":[0,25.3]},"help_native":true},
    "root":{"key":"page","style":{"width":"100px","height":"100px"},"children":[
     {"key":"list","style":{"width":"80px","height":"60px","display":"flex","flex-direction":"column","padding-bottom":"5px"},
      "paint":{"scroll_viewport":{"axes":"vertical","edge_fade":8},"help":"Rows"},
      "children":[{"key":"r0","style":{"height":"50px","flex-shrink":"0"}},{"key":"r1","style":{"height":"50px","flex-shrink":"0"}}]}]}})");
  ASSERT_TRUE(doc) << doc.error();
  // The document is moved into the run, so `doc` must not be read after this. The single time 0
  // draws one frame.
  Output out = run(std::move(*doc), {0});
  runtime::Runtime& rt = *out.runtime;
  const auto id = rt.tree.node_ids.at("page/list");
  const runtime::types::ScrollState& state = rt.scrolling.states.at(id);
  EXPECT_EQ(state.max_y, 45);  // 100 of rows + 5 of padding in 60
  EXPECT_EQ(state.max_x, 0);
  // 25.3 * 128 = 3238.4, which settles on 3238, and 3238 / 128 = 25.296875. That is exact in
  // binary, so plain equality holds.
  EXPECT_EQ(state.painted_offset, 25.296875f);  // in 1/128 points at scale 2
  EXPECT_EQ(rt.paint.scroll_edge_fades.at(id), 8);
  // Two lookups are needed: the path gives a node id, and the id gives the index that `boxes` is
  // ordered by.
  const size_t row = rt.tree.node_index.at(rt.tree.node_ids.at("page/list/r1"));
  // `r1` rests at 50, right below `r0`, and the offset lifts it to 24.703125.
  EXPECT_FLOAT_EQ(rt.drawn.boxes[row][1], 50 - 25.296875f);
  EXPECT_TRUE(rt.help.native_mode);
  // Guards the `[0]` on the next line, which would read past the end of an empty list.
  ASSERT_FALSE(rt.help.native.empty());
  EXPECT_EQ(rt.help.native[0].text, "Rows");
  EXPECT_FALSE(rt.help.shown);
}

}  // namespace
}  // namespace vorn::tools::paint_list_probe
