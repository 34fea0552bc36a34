// Element content painting: the caret, list markers and block runs, images, the window's clear
// colour and the paint probe, on nodes built directly and the real motion scene.
#include <gtest/gtest.h>


#include "vorn-motion/src/scene/property.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/motion_rules/paint.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/engine/runtime/paint/content/deco_paint.h"
#include "vorn/src/engine/runtime/paint/content/input_caret.h"
#include "vorn/src/engine/runtime/paint/content/reveal.h"
#include "vorn/src/engine/runtime/paint/content/text_geometry.h"
#include "vorn/src/view/painters/block_decorations.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime {
namespace {

using color::Color;
using edit::model::Block;
using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;

// Each call makes a new text system and hands over its ownership; paint_runtime passes it on to
// the runtime.
std::unique_ptr<text::TextSystem> geist() { return text::geist::make_text_system(); }

// ModelRuntime needs a model type, but these tests put nodes in the tree by hand, so the model
// holds no state.
struct PaintContentModel {};

// Builds a runtime with a 400 x 300 window and, unless told otherwise, two device pixels per
// point. The app's dirty mark is cleared because the tests supply their own nodes instead of
// building a view.
std::unique_ptr<ModelRuntime<PaintContentModel>> paint_runtime(float scale = 2) {
  auto rt = ModelRuntime<PaintContentModel>::with_text({}, nullptr, false, geist(), 400, 300, scale);
  rt->app.dirty = false;
  return rt;
}

// blocks holds one entry per line of the text, in order, so a text of nine lines takes nine
// blocks. An empty list leaves the text without block styles.
Rc<el::text_spec::TextSpec> spec_of(std::string text, std::vector<Block> blocks = {}) {
  auto spec = Rc<el::text_spec::TextSpec>::make();
  spec->content = std::move(text);
  spec->rare.deref_mut().blocks = std::move(blocks);
  return spec;
}

// Lays out the spec as it is at the time of the call. A test that changes the content afterwards
// has to call this again, or the node keeps glyph positions for the old text. Without a width no
// limit is set for the lines.
text::SharedLayout lay(Runtime& rt, const el::text_spec::TextSpec& spec, std::optional<float> width = std::nullopt) {
  text::LayoutRequest r;
  r.text = spec.content;
  r.font = spec.font;
  r.scale = rt.window.pixel_scale;
  r.width = width;
  r.blocks = spec.rare->blocks;
  // Asks for a layout outside the cache, so the result does not depend on what was laid out
  // before.
  r.cached = false;
  return rt.text->layout_keyed(r);
}

// The text is set before the layout, since lay reads the spec through node.text. Text and layout
// belong together and must be replaced together.
types::Node text_node(Runtime& rt, std::string text, std::vector<Block> blocks = {}) {
  types::Node node;
  node.text = spec_of(std::move(text), std::move(blocks));
  node.text_layout = lay(rt, *node.text);
  return node;
}

// The same string goes into the text spec, which is laid out and drawn, and into the editor, which
// holds the caret. They have to agree for a caret position to fall inside the layout.
types::Node input_node(Runtime& rt, std::string text, bool focused) {
  types::Node node = text_node(rt, text);
  el::InputSpec input;
  input.edit = edit::TextEdit(text);
  input.edit.focused = focused;
  input.placeholder = "Search";
  // Placeholder and caret have colours of their own, grey and green, so a test can tell from a
  // record's fill which of them was drawn.
  input.placeholder_color = {0.5f, 0.5f, 0.5f, 1};
  input.caret_color = {0, 1, 0, 1};
  node.input = el::Owned<el::InputSpec>::make(std::move(input));
  return node;
}

// Corners are in device pixels but size is in points: 20 to 220 at scale 2 gives a width of 100.
// The content box equals the border box here; a test that needs padding moves the content corners
// itself.
paint_content::ContentPaint content_box(float x0, float y0, float x1, float y1, float scale) {
  paint_content::ContentPaint p;
  p.box_min = p.content_min = {x0, y0};
  p.box_max = p.content_max = {x1, y1};
  p.size = {(x1 - x0) / scale, (y1 - y0) / scale};
  return p;
}

TEST(InputCaret, WholePixelsAtRestAndScaledWhileZoomed) {
  struct Case {
    float scale, zoom, x0;
    float width;
    bool on_grid;  // the caret's x keeps the box's own pixel phase
  };
  const Case cases[] = {
      {2, 1, 10.3f, 3, true},     // 1.5 pt at scale 2
      {2, 0.5f, 10.3f, 1.5f, false},  // follows the zoom, unsnapped
      {0.5f, 1, 10, 1, true},     // never thinner than a pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " " << c.zoom);
    auto rt = paint_runtime(c.scale);
    const types::Node node = input_node(*rt, "hello", true);
    const auto caret = paint_helpers::input_caret(node, {c.x0, 20, 300, 60}, true, *rt->text, c.zoom, c.scale, nullptr);
    ASSERT_TRUE(caret);
    EXPECT_FLOAT_EQ(caret->w, c.width);
    // caret->height is in points, so it is scaled before it is compared with h, which is in pixels
    // and covers 0.8 of the line.
    const float k = caret->height * c.scale;  // the line height in pixels, zoom included
    EXPECT_NEAR(caret->h, 0.8f * k, 1e-4f);
    EXPECT_FLOAT_EQ(caret->zoom_twice, 2 * c.zoom);
    // With the box at 10.3 the caret itself does not sit on a whole pixel. It is the distance from
    // the box's left edge that must be whole.
    const float off = caret->x - c.x0;
    if (c.on_grid) {
      EXPECT_FLOAT_EQ(off, std::round(off));
    }
  }
  auto rt = paint_runtime();
  // A node with text but no input has no caret to place, and the call answers with an empty
  // result.
  EXPECT_FALSE(paint_helpers::input_caret(text_node(*rt, "no edit"), {0, 0, 100, 20}, true, *rt->text, 1, 2, nullptr));
}

// A focused single-line input wider than its box scrolls its text so the caret (at the end)
// stays inside; the offset is remembered in points per key path and forgotten on blur. The caret
// drawn with the same offsets sits on the drawn text.
TEST(SingleLineInput, ScrollsToKeepTheCaretInViewAndForgetsTheOffsetWhenBlurred) {
  const float s = 2;
  auto rt = paint_runtime(s);
  const auto field = [&](std::string text, bool focused) {
    types::Node node = input_node(*rt, std::move(text), focused);
    // The path is the key under which the scroll offset is stored, so the field needs one, and
    // every case uses the same one.
    node.path = "form/field";
    node.input->flags[1] = 1;  // single line
    return node;
  };
  const float x0 = 20, x1 = 120;  // a 50-point box at scale 2
  struct Case {
    const char* name;
    std::string text;
    bool focused;
    bool scrolled;
  };
  const Case cases[] = {
      {"short text starts at the left edge", "hi", true, false},
      {"long text follows the caret", std::string(60, 'w'), true, true},
      {"without focus the text shows from its start", std::string(60, 'w'), false, false},
  };
  // The order of the cases matters because they share one runtime and one path. The second case
  // stores an offset, so the third shows that painting without focus removes it, not merely that
  // none was made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const types::Node node = field(c.text, c.focused);
    // This call updates the offset map as well as returning the edges, so it has to come before
    // the lookup and before the caret is placed.
    const auto e = paint_content::text_edges(node, x0, 0, x1, 1, 1, s, &rt->measure.single_line_scrolls);
    const auto stored = rt->measure.single_line_scrolls.find(node.path);
    if (!c.scrolled) {
      // x is where the text starts and left is where the box's content starts; they differ by the
      // scroll alone.
      EXPECT_EQ(e.x, e.left);
    } else {
      ASSERT_NE(stored, rt->measure.single_line_scrolls.end());
      EXPECT_GT(stored->second, 0);
      EXPECT_FLOAT_EQ(e.x, e.left - stored->second * s) << "stored in points, drawn in pixels";
      // Receives the map that text_edges has just written. With another offset the caret would be
      // placed on text that is drawn elsewhere.
      const auto caret = paint_helpers::input_caret(node, {x0, 0, x1, 40}, false, *rt->text, 1, s, &rt->measure.single_line_scrolls);
      ASSERT_TRUE(caret);
      EXPECT_GE(caret->x, x0);
      EXPECT_LE(caret->x + caret->w, x1 + 0.5f) << "the caret is in view";
    }
    // The focused short text must have an entry too, although it is drawn unscrolled. Having an
    // entry therefore follows focus, not overflow.
    EXPECT_EQ(stored != rt->measure.single_line_scrolls.end(), c.focused) << "only a focused input keeps an offset";
  }
}

// In the first case the levels 0, 0, 1, 1, 0 give 1, 2, 1, 2, 3: the nested items count for
// themselves and the outer count goes on after them. Each plain paragraph then starts the count
// again at 1. Nine blocks give seven numbers because the two paragraphs have no marker.
TEST(ListMarkers, NumbersCountPerLevelAndPlainParagraphsEndTheList) {
  auto rt = paint_runtime();
  const std::vector<Block> blocks = {
      {edit::model::Numbered, 0}, {edit::model::Numbered, 0}, {edit::model::Numbered, 1}, {edit::model::Numbered, 1},
      {edit::model::Numbered, 0}, {edit::model::Paragraph, 0}, {edit::model::Numbered, 0}, {edit::model::Paragraph, 0},
      {edit::model::Numbered, 0},
  };
  struct Case {
    const char* name;
    // Zero-based line indices. 5 and 7 are the two plain paragraphs, so the items after them go on
    // with 4 and 5.
    std::vector<uint32_t> continuations;
    std::vector<uint32_t> numbers;
  };
  const Case cases[] = {
      {"plain ends the count", {}, {1, 2, 1, 2, 3, 1, 1}},
      // A paragraph continuing the item before it shows no marker and keeps the count.
      {"continuations", {5, 7}, {1, 2, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    types::Node node = text_node(*rt, "a\nb\nc\nd\ne\nf\ng\nh\ni", blocks);
    // The spec is held through a shared pointer, so a copy that belongs to this node is taken
    // before writing. The layout stays valid because the text itself does not change.
    auto& spec = cold::detail::make_unique(node.text);
    spec.rare.deref_mut().soft_breaks = c.continuations;
    std::vector<uint32_t> numbers;
    for (const auto& m : paint_helpers::list_markers(*node.text, *node.text_layout, 2, 1, 0)) numbers.push_back(m.number);
    EXPECT_EQ(numbers, c.numbers);
  }
  // An empty numbered editor shows "1." on its first line.
  const types::Node empty = text_node(*rt, "", {{edit::model::Numbered, 0}});
  const auto markers = paint_helpers::list_markers(*empty.text, *empty.text_layout, 2, 1, 0);
  // An empty text still lays out one line, and that line carries the marker.
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].number, 1u);
}

// At zoom 1 the diameter is 4.5 x 2 = 9 pixels, and at zoom 1.5 it is 13.5. A radius of half the
// diameter makes a disc; the third level has a radius of 2 on the same 9 pixels, which makes a
// square with soft corners. White text at full opacity leaves the bullet's own strength visible in
// the alpha.
TEST(BlockDecorations, BulletsRunsAndTheirSizes) {
  struct Case {
    float zoom;
    uint8_t level;
    float diameter, radius;
    float alpha;  // of the bullet's fill, text colour white at opacity 1
  };
  const Case cases[] = {
      {1, 0, 9, 4.5f, 0.68f},            // round(4.5 · 2), a disc
      {1.5f, 0, 13.5f, 6.75f, 0.68f},     // zoomed: unrounded
      {1, 1, 9, 4.5f, 0.68f * 0.65f},    // the lighter disc of the second level
      {1, 2, 9, 2, 0.68f},               // a small square from the third level on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zoom << " level " << int(c.level));
    auto rt = paint_runtime();
    const types::Node node = text_node(*rt, "item", {{edit::model::Bullet, c.level}});
    std::vector<render::Instance> out;
    paint_helpers::BlockPaint p;
    p.text_color = {1, 1, 1, 1};
    p.origin = {100, 50};
    paint_helpers::emit_block_decorations(out, *rt->text, rt->output.images, rt->output.scratch.glyphs, *node.text,
                                          *node.text_layout, 100, 300, 2, c.zoom, 1, 1, p);
    ASSERT_EQ(out.size(), 1u);
    const render::Instance& dot = out[0];
    EXPECT_FLOAT_EQ(dot.rect[2], c.diameter);
    EXPECT_FLOAT_EQ(dot.radii[0], c.radius);
    EXPECT_NEAR(dot.fill[3], c.alpha, 1e-6f);
    // The zoomed case is left out because the indent below is worked out in whole, unzoomed
    // pixels.
    if (c.zoom == 1) {
      // The right edge sits 14 px left of the level's text indent.
      const float indent = std::round(float(std::min<int>(c.level, 3) + 1) * 19 * 2);  // round(1.45 · 13) = 19
      // Level 0 has an indent of 1 x 19 x 2 = 38, so the right edge is 38 - 14 + 100 = 124, where
      // 100 is the text's left edge. Level 2 has 114 and ends at 200. The indent stops growing
      // after the fourth level.
      EXPECT_FLOAT_EQ(dot.rect[0] + dot.rect[2], indent - 14 + 100);
    }
  }

  // Two quote lines and a code line: one bar and one background; an empty code block still
  // shows one line-high background.
  auto rt = paint_runtime();
  const types::Node mixed = text_node(*rt, "q1\nq2\ncode", {{edit::model::Quote, 0}, {edit::model::Quote, 0}, {edit::model::CodeBlock, 0}});
  const types::Node empty = text_node(*rt, "", {{edit::model::CodeBlock, 0}});
  for (const types::Node* node : {&mixed, &empty}) {
    std::vector<render::Instance> out;
    paint_helpers::emit_block_decorations(out, *rt->text, rt->output.images, rt->output.scratch.glyphs, *node->text,
                                          *node->text_layout, 0, 200, 2, 1, 1, 1, {});
    // Neighbouring quote lines merge into one bar, so three lines give two records, not three.
    EXPECT_EQ(out.size(), node == &mixed ? 2u : 1u);
    for (const auto& r : out) EXPECT_EQ(r.params[1], render::kind::ROUNDED);
    if (node == &empty) {
      // 13 x 1.25 x 2 is 32.5, which rounds to 33; with 4 pixels of padding above and below, the
      // background is 41 pixels high.
      EXPECT_FLOAT_EQ(out[0].rect[3], std::round(13 * 1.25f * 2) + 2 * 4);  // line height on whole pixels, and padding
    }
  }
}

// With sorting on, the square border moves to the end and the two rounded boxes keep their order,
// so the paint order is 20, 40, 0. With sorting off the list order stands.
TEST(Decorations, SquareBordersPaintAfterRoundedBoxesOnlyWhenSorted) {
  using text::decorations::PaintedDeco;
  // The three decorations have different x values, 0, 20 and 40, which identify them in the
  // painted list.
  PaintedDeco square_ring{true, {1, 0, 0, 1}, 2, 0, 0, 10, 10, {0, 0, 0, 0}, 0, 0};
  PaintedDeco rounded{false, {}, 0, 20, 0, 10, 10, {0, 0, 1, 1}, 4, 0};
  PaintedDeco rounded_ring{true, {0, 1, 0, 1}, 1, 40, 0, 10, 10, {0, 0, 0, 0}, 3, 0};
  struct Case {
    bool sort;
    std::vector<float> xs;  // paint order by x
  };
  for (const Case& c : {Case{true, {20, 40, 0}}, Case{false, {0, 20, 40}}}) {
    // The list is built again for each case, so an order changed by one case cannot carry over to
    // the next.
    std::vector<PaintedDeco> decos{square_ring, rounded, rounded_ring};
    std::vector<render::Instance> out;
    paint_content::DecoPaint p;
    p.zoom = 2;
    p.text_origin = {100, 0};
    paint_content::paint_decorations(out, decos, c.sort, p);
    std::vector<float> xs;
    // Undoes the mapping of text origin plus x times zoom: a record at 140 came from x = 20.
    for (const auto& r : out) xs.push_back((r.rect[0] - 100) / 2);
    EXPECT_EQ(xs, c.xs);
    // Mapped by the zoom: sizes, radii and border widths grow with it.
    const render::Instance& ring = out[c.sort ? 2 : 0];
    // The square border is last when sorted and first otherwise. Its side of 10 and border width
    // of 2 are both doubled by the zoom.
    EXPECT_EQ(ring.rect[2], 20);
    EXPECT_EQ(ring.params[0], 4);
    EXPECT_EQ(ring.border, (render::Vec4{1, 0, 0, 1}));
  }
}

// An empty text with focus draws the placeholder's glyphs first and the caret last, so the caret
// lies on top of them.
TEST(PaintContent, FocusedInputShowsPlaceholderThenCaret) {
  auto rt = paint_runtime();
  rt->tree.nodes.push_back(input_node(*rt, "", true));
  paint_content::ContentPaint p = content_box(20, 20, 220, 60, 2);
  // The caret rectangle is worked out beforehand and passed in device pixels; painting must use it
  // exactly as given.
  p.caret = std::array<float, 4>{21, 22, 3, 32};
  uint64_t glyphs = 0;
  rt->paint_content(0, p, nullptr, glyphs);
  // Six letters and one caret make the minimum of seven records. The assertion stops the test here
  // if they are missing, because back() on an empty list is undefined.
  ASSERT_GE(rt->output.instances.size(), 7u);  // "Search" and the caret
  // Stops before the last record, which is the caret. Writing i + 1 < size also avoids the
  // wrap-around that size() - 1 has on an empty list.
  for (size_t i = 0; i + 1 < rt->output.instances.size(); ++i) {
    EXPECT_EQ(rt->output.instances[i].params[1], render::kind::GLYPH);
    EXPECT_FLOAT_EQ(rt->output.instances[i].fill[3], 1);
    EXPECT_FLOAT_EQ(rt->output.instances[i].fill[0], 0.5f);
  }
  const render::Instance& caret = rt->output.instances.back();
  EXPECT_EQ(caret.params[1], render::kind::ROUNDED);
  EXPECT_EQ(caret.rect, (render::Vec4{21, 22, 3, 32}));
  EXPECT_EQ(caret.fill, (render::Vec4{0, 1, 0, 1}));
  EXPECT_EQ(glyphs, 0u);  // the placeholder is not the text

  // Without focus neither the caret nor anything of the empty text shows.
  rt->output.instances.clear();
  cold::detail::make_unique(rt->tree.nodes[0].text);
  // p still carries the caret rectangle, so losing focus alone has to be enough to keep the caret
  // from being drawn.
  rt->tree.nodes[0].input->edit.focused = false;
  rt->paint_content(0, p, nullptr, glyphs);
  // The caret is a ROUNDED record, so finding glyph records alone shows that it is gone.
  for (const auto& r : rt->output.instances) EXPECT_EQ(r.params[1], render::kind::GLYPH);
}

TEST(PaintContent, GlyphsAreTakenOnlyInsideTheClip) {
  auto rt = paint_runtime();
  std::string text;
  for (int i = 0; i < 400; ++i) text += "word ";
  types::Node node = text_node(*rt, "");
  auto& spec = cold::detail::make_unique(node.text);
  spec.content = text;
  spec.wrap = true;
  // text_node laid out an empty string, so the layout has to be made again after the content and
  // wrapping are set. Until then the node would paint no glyphs. It is done before the node moves
  // into the tree, while `spec` still refers to its text.
  node.text_layout = lay(*rt, spec, 400);
  rt->tree.nodes.push_back(std::move(node));

  auto count = [&](std::array<float, 4> clip) {
    // paint_content appends to the list, so the records of the previous count have to be removed
    // first.
    rt->output.instances.clear();
    paint_content::ContentPaint p = content_box(0, 0, 400, 4000, 2);
    p.clip = clip;
    uint64_t glyphs = 0;
    rt->paint_content(0, p, nullptr, glyphs);
    for (const auto& r : rt->output.instances) {
      // A glyph needs to touch the clip, not lie inside it: one that is cut by the top or bottom
      // edge is still drawn.
      EXPECT_LE(r.rect[0], clip[2]);
      EXPECT_GE(r.rect[1] + r.rect[3], clip[1]);
      EXPECT_LE(r.rect[1], clip[3]);
    }
    // The counter and the record list must agree, since each drawn glyph of this text is one
    // record.
    EXPECT_EQ(glyphs, rt->output.instances.size());
    return glyphs;
  };
  // A clip this large leaves nothing out, which gives the full count to compare the narrow band
  // with.
  const uint64_t all = count({-1e6f, -1e6f, 1e6f, 1e6f});
  EXPECT_EQ(all, 1600u);  // four letters a word, spaces draw nothing
  const uint64_t band = count({0, 200, 400, 300});
  EXPECT_GT(band, 0u);
  // The band is 100 pixels high in a much taller text. Fewer than a tenth of the glyphs shows that
  // lines outside the clip are skipped, instead of being emitted and then hidden.
  EXPECT_LT(band * 10, all);
}

TEST(PaintContent, ImagesWithAnEmptyWindowDrawNothingAndNeverAskForMoreThanAPage) {
  auto rt = paint_runtime();
  // The buffer holds four bytes per pixel, so its length must be width x height x 4.
  auto pixels = std::make_shared<pixels::Pixels>(pixels::Pixels::make(100, 100, std::vector<uint8_t>(100 * 100 * 4, 255)));
  types::Node node;
  auto& cold = node.visual.cold.deref_mut();
  cold.image = el::ImageRef{pixels, 1, 1};
  cold.image_fit = true;  // cover
  rt->tree.nodes.push_back(std::move(node));

  struct Case {
    const char* name;
    // Left, top, right and bottom in device pixels. Equal left and right, or equal top and bottom,
    // mean there is no area to draw into.
    std::array<float, 4> box;
    size_t records;
  };
  const Case cases[] = {
      {"empty box", {10, 10, 10, 10}, 0},
      {"zero height", {10, 10, 200, 10}, 0},
      {"sliver", {0, 0, 20000, 10}, 1},  // would ask for a 20000-pixel-high image
      {"plain", {0, 0, 50, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt->output.instances.clear();
    uint64_t glyphs = 0;
    rt->paint_content(0, content_box(c.box[0], c.box[1], c.box[2], c.box[3], 2), nullptr, glyphs);
    ASSERT_EQ(rt->output.instances.size(), c.records);
    // An empty box leaves no record to look at, so the checks below would read past the end.
    if (c.records == 0) continue;
    const render::Instance& r = rt->output.instances[0];
    EXPECT_EQ(r.params[1], render::kind::IMAGE);
    // A division by a box side of zero would show up here as an infinity or NaN in the atlas
    // coordinates.
    for (float v : r.uv) EXPECT_TRUE(std::isfinite(v));
    // All pages made so far are checked, as the cases share one runtime. Covering the wide sliver
    // must not create a page beyond the side limit.
    for (const auto& page : rt->output.images.pages) {
      EXPECT_LE(page.width, pixels::kMaxImageSide);
      EXPECT_LE(page.height, pixels::kMaxImageSide);
    }
  }
}

// A contained image sits where the element's alignment puts it, and a covering one shows the
// aligned part of the picture.
TEST(PaintContent, ImagesFollowTheirAlignment) {
  // The picture is 200 x 100 and the box 100 x 100. Contained, it is drawn 100 x 50, which leaves
  // 50 pixels of height: alignment 0, 1 and 2 put it at 0, 25 and 50. Covering, it is 200 x 100
  // and half its width is hidden: the shown part starts at 0, at half its own width, or at one
  // full width.
  auto rt = paint_runtime();
  auto wide = std::make_shared<pixels::Pixels>(pixels::Pixels::make(200, 100, std::vector<uint8_t>(200 * 100 * 4, 255)));
  auto paint = [&](bool cover, std::array<uint8_t, 2> align) {
    // Emptying the tree makes the new node index 0, the index painted below.
    rt->tree.nodes.clear();
    types::Node node;
    auto& cold = node.visual.cold.deref_mut();
    cold.image = el::ImageRef{wide, 1, 1};
    cold.image_fit = cover;
    cold.image_align = align;
    rt->tree.nodes.push_back(std::move(node));
    rt->output.instances.clear();
    uint64_t glyphs = 0;
    rt->paint_content(0, content_box(0, 0, 100, 100, 2), nullptr, glyphs);
    EXPECT_EQ(rt->output.instances.size(), 1u);
    // A fatal assertion cannot be used in a lambda that returns a value, so an empty record is
    // returned when nothing was painted and the caller's checks fail instead of reading an empty
    // list.
    return rt->output.instances.empty() ? render::Instance{} : rt->output.instances[0];
  };
  struct Case {
    bool cover;
    std::array<uint8_t, 2> align;
    std::array<float, 2> at;  // the drawn rectangle's top-left
    float u;                  // where the shown part starts, in widths of the shown part
  } cases[] = {
      {false, {1, 1}, {0, 25}, 0}, {false, {1, 2}, {0, 50}, 0}, {false, {0, 0}, {0, 0}, 0},
      {true, {1, 1}, {0, 0}, 0.5f}, {true, {0, 1}, {0, 0}, 0}, {true, {2, 1}, {0, 0}, 1},
  };
  // Where the picture lies in the atlas is not known beforehand. Painting it once aligned to the
  // left gives the edge from which the other cases are measured.
  const float left = paint(true, {0, 0}).uv[0];  // the picture's own left edge in the atlas
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cover " << c.cover << " align " << int(c.align[0]) << "," << int(c.align[1]));
    const render::Instance r = paint(c.cover, c.align);
    EXPECT_EQ(r.rect[0], c.at[0]);
    EXPECT_EQ(r.rect[1], c.at[1]);
    if (c.cover) {
      // uv[2] is the width of the shown part, so a u of 0.5 expects the start half that width from
      // the picture's left edge. Half a unit of tolerance allows for rounding.
      EXPECT_NEAR(r.uv[0] - left, c.u * r.uv[2], 0.5f);
    }
  }
}

// At zoom 1 the icon takes the border box, 10 to 50, which is 40 pixels. At zoom 1.05 it takes the
// content box, 14 to 46, which is 32 pixels and is not multiplied by the zoom again.
TEST(PaintContent, IconsFillTheBorderBoxAtRestAndTheContentBoxWhenZoomed) {
  static const el::IconRecord kSquare{"square", "<path d=\"M2 2H14V14H2Z\"/>", 16};
  struct Case {
    float zoom;
    render::Vec4 rect;
  };
  // Raster scale follows the zoom, so both sit on whole pixels and sample the atlas 1:1.
  for (const Case& c : {Case{1, {10, 10, 40, 40}}, Case{1.05f, {14, 14, 32, 32}}}) {
    SCOPED_TRACE(c.zoom);
    auto rt = paint_runtime();
    types::Node node;
    auto& cold = node.visual.cold.deref_mut();
    cold.icon = &kSquare;
    cold.icon_color = {1, 1, 1, 1};
    rt->tree.nodes.push_back(std::move(node));
    paint_content::ContentPaint p = content_box(10, 10, 50, 50, 2);  // 20 pt: a whole number of pixels
    // Insets the content box by 4 pixels on each side, since with two equal boxes the test could
    // not tell which one was used.
    p.content_min = {14, 14};
    p.content_max = {46, 46};
    p.zoom = c.zoom;
    uint64_t glyphs = 0;
    rt->paint_content(0, p, nullptr, glyphs);
    ASSERT_EQ(rt->output.instances.size(), 1u);
    const render::Instance& r = rt->output.instances[0];
    EXPECT_EQ(r.params[1], render::kind::GLYPH);
    EXPECT_EQ(r.rect, c.rect);
    EXPECT_EQ(r.uv[2], 0);
  }
}

TEST(PaintContent, EachElementIconKeepsItsOwnRaster) {
  // The text system knows an icon by its address: two icons painted one after the other must not
  // share a raster.
  static const el::IconRecord kA{"a", "<path d=\"M2 2H14V14H2Z\"/>", 16};
  // Static, so both records live for the whole test at different addresses. Their paths differ,
  // while size, colour and box are the same, which leaves the raster as the one thing that can
  // tell the painted records apart.
  static const el::IconRecord kB{"b", "<path d=\"M2 2H8V8H2Z\"/>", 16};
  auto rt = paint_runtime();
  for (const el::IconRecord* icon : {&kA, &kB}) {
    types::Node node;
    auto& cold = node.visual.cold.deref_mut();
    cold.icon = icon;
    cold.icon_color = {1, 1, 1, 1};
    rt->tree.nodes.push_back(std::move(node));
  }
  uint64_t glyphs = 0;
  rt->paint_content(0, content_box(0, 0, 32, 32, 2), nullptr, glyphs);
  rt->paint_content(1, content_box(0, 0, 32, 32, 2), nullptr, glyphs);
  ASSERT_EQ(rt->output.instances.size(), 2u);
  // Atlas coordinates and params are compared as a pair, so a difference in either of them is
  // enough.
  EXPECT_NE(std::make_pair(rt->output.instances[0].uv, rt->output.instances[0].params), std::make_pair(rt->output.instances[1].uv, rt->output.instances[1].params));
}

// The tree is empty, so index 0 is already out of range. The failure ends the process, so the call
// runs in a child process whose error output has to match the message.
TEST(PaintContentDeathTest, ANodeOutsideTheListIsABrokenInvariant) {
  auto rt = paint_runtime();
  uint64_t glyphs = 0;
  EXPECT_DEATH(rt->paint_content(0, {}, nullptr, glyphs), "content paint of a node outside the node list");
}

TEST(Reveal, WordsFadeInFromTheirOwnStart) {
  // Each entry is a text offset and the time at which the word from there on starts to show:
  // offset 4 at 1.0 s and offset 10 at 2.0 s. A glyph takes the last entry at or before its own
  // offset.
  const types::RevealState state{{{4, 1.0}, {10, 2.0}}, 0};
  struct Case {
    float duration;
    double time;
    uint32_t offset;
    float alpha;
  };
  // The fade is 1 - (1 - t)³, where t is the time since the word's start divided by the duration
  // and held between 0 and 1. At 2.25 s offset 12 has t = 0.25 / 0.5 = 0.5. Offset 4 has 1.25 /
  // 0.5 = 2.5, held at 1, so it is fully shown. With a duration of 0 the alpha goes straight from
  // 0 to 1, without a division.
  const Case cases[] = {
      {0.5f, 2.25, 2, 1},        // before the schedule: already shown
      {0.5f, 2.25, 4, 1},        // first word done fading
      {0.5f, 2.25, 12, 0.875f},  // second word half way: 1 − 0.5³
      {0.5f, 1.5, 12, 0},        // not started
      {0, 1.5, 6, 1},            // no fade: on from its start
      {0, 1.5, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.time << " " << c.offset);
    EXPECT_FLOAT_EQ((paint_content::Reveal{&state, c.time, c.duration}.alpha(c.offset)), c.alpha);
  }
  // Without a schedule all text is shown, whatever its offset.
  EXPECT_EQ(paint_content::Reveal{}.alpha(100), 1);

  // Painted: the words not yet revealed draw no glyphs and are not counted.
  auto rt = paint_runtime();
  types::Node node = text_node(*rt, "hello world");
  // Reveal schedules are found by node id, so the node and the entry below must use the same one.
  node.id = NodeId{7};
  cold::detail::make_unique(node.text).pace = 0;
  rt->tree.nodes.push_back(std::move(node));
  // "hello" starts at 0 and "world", at offset 6, at 1000 s, far beyond the time of this paint.
  // Five of the ten letters are therefore drawn.
  rt->motion.reveal_states[NodeId{7}] = {{{0, 0.0}, {6, 1000.0}}, 0};
  uint64_t glyphs = 0;
  rt->paint_content(0, content_box(0, 0, 300, 40, 2), nullptr, glyphs);
  EXPECT_EQ(glyphs, 5u);
  EXPECT_EQ(rt->output.instances.size(), 5u);
}

// The colour comes from the first node that is not the drawn frame, and is opaque black if there
// is none. Its alpha is replaced by 1 without darkening the colour, so 0.2, 0.4, 0.6 stay as they
// are. A transparent window overrides this with all zeros. For sRGB output, 0.003 lies on the
// straight part of the curve and becomes 0.003 x 12.92 = 0.03876.
TEST(ClearColor, SkipsTheDrawnFrameAndStaysOpaque) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, Color>> nodes;  // key and fill
    bool transparent, srgb;
    std::array<float, 4> want;
  };
  const Color translucent{0.2f, 0.4f, 0.6f, 0.2f};
  const Case cases[] = {
      {"no nodes", {}, false, false, {0, 0, 0, 1}},
      {"root fill, alpha dropped", {{"root", translucent}}, false, false, {0.2f, 0.4f, 0.6f, 1}},
      {"past the drawn frame", {{"vorn-frame", {1, 0, 0, 1}}, {"root", translucent}}, false, false, {0.2f, 0.4f, 0.6f, 1}},
      {"only the frame", {{"vorn-frame", {1, 0, 0, 1}}}, false, false, {0, 0, 0, 1}},
      {"transparent window", {{"root", translucent}}, true, false, {0, 0, 0, 0}},
      {"sRGB output", {{"root", {0.003f, 0, 1, 0.5f}}}, false, true, {0.03876f, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rt = paint_runtime();
    // Nodes are added in the order listed, which matters because the frame comes before the root
    // in the case that has both.
    for (const auto& [key, fill] : c.nodes) {
      types::Node node;
      node.key = key;
      node.visual.fill = fill;
      rt->tree.nodes.push_back(std::move(node));
    }
    rt->output.transparent_window = c.transparent;
    rt->output.srgb = c.srgb;
    const auto got = rt->clear_color();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-5f) << i;
  }
}

TEST(Paints, OverlaysOpacityAndShadowReach) {
  auto rt = paint_runtime();
  // Counts up from 1 so that each node has its own id; with a shared id the nodes would share one
  // entry in the motion scene.
  uint64_t next = 1;
  // A presented node with the given look, opacity and hover strength.
  auto add = [&](const char* path, auto look, float opacity = 1, float hover = 0, bool present = true) {
    types::Node node;
    node.path = path;
    node.id = NodeId{next++};
    look(node.visual);
    if (present) {
      vorn_motion::scene::NodeInsert insert;
      insert.rest = {0, 0, 10, 10};
      insert.opacity = opacity;
      // The scene entry has to exist before the hover value is set on it. With present false the
      // node is in the tree but has no entry in the scene.
      rt->motion.scene.insert_delayed(node.id, insert, false, 0);
      if (hover > 0) rt->motion.scene.set<float>(node.id, vorn_motion::props::PaintProp::Hover, 3, hover);
    }
    rt->tree.nodes.push_back(std::move(node));
  };
  // The element's opacity goes into the reported fill: alpha 1 x 0.5 = 0.5, with the colour
  // channels unchanged.
  add("half", [](auto& v) { v.fill = {1, 0, 0, 1}; }, 0.5f);
  // Hover at 0.5 mixes the fill half way towards the hover colour: red and blue give 0.5, 0, 0.5.
  add("hovered", [](auto& v) { v.fill = {1, 0, 0, 1}; v.hover_color = {0, 0, 1, 1}; }, 1, 0.5f);
  add("clear", [](auto&) {});
  // A border colour without a border width draws nothing, so the reported border stays clear.
  add("borderless", [](auto& v) { v.border_color = {1, 1, 1, 1}; });
  // Unlike the fill, the outline keeps its own alpha of 0.8 in the report, although the element is
  // at opacity 0.5.
  add("outlined", [](auto& v) { v.cold.deref_mut().outline = el::Outline{{1, 1, 1, 0.8f}, 2, 0}; }, 0.5f);
  add("shadowed", [](auto& v) {
    // Offsets, blur, spread, colour and the inset mark. The reach takes the larger offset by size,
    // 6, adds the blur of 10 and the size of the spread, 2, and comes to 18.
    v.cold.deref_mut().shadows = {{0, 0, 3, 0, {0, 0, 0, 1}, true}, {4, -6, 10, -2, {0, 0, 0, 0.5f}, false}};
  });
  add("absent", [](auto&) {}, 1, 0, false);
  // Runs the scene once after all the inserts and hover values, so that paints reads the state of
  // a finished frame.
  rt->motion.scene.frame();

  const auto paints = rt->paints();
  // Looking up a path that was not reported throws, which fails the test instead of comparing with
  // a default paint.
  auto at = [&](const char* path) -> const motion_gate::check::paint::Paint& { return paints.at({path, false}); };
  EXPECT_EQ(at("half").fill, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(at("hovered").fill, (Color{0.5f, 0, 0.5f, 1}));
  EXPECT_FLOAT_EQ(at("hovered").hover, 0.5f);
  EXPECT_EQ(at("clear").fill, Color{});
  EXPECT_EQ(at("borderless").border, Color{});
  EXPECT_FLOAT_EQ(at("outlined").outline.a, 0.8f);
  EXPECT_FLOAT_EQ(at("shadowed").shadow_blur, 18);  // 6 + 10 + 2, the inset shadow skipped
  EXPECT_FLOAT_EQ(at("shadowed").shadow.a, 0.5f);
  // A node without an entry in the scene is left out of the report, not listed with default
  // values.
  EXPECT_FALSE(paints.contains({"absent", false}));
}

// The first argument decides the 0x047B part. The second decides 0x0100, and when it is empty that
// part follows the first argument too: true with no second value gives both, 0x057B, while true
// with false gives 0x047B alone.
TEST(Paints, AtOnceMask) {
  using motion_gate::check::paint::at_once;
  EXPECT_EQ(at_once(false, std::nullopt), 0);
  EXPECT_EQ(at_once(true, std::nullopt), 0x0100 | 0x047B);
  EXPECT_EQ(at_once(true, false), 0x047B);
  EXPECT_EQ(at_once(false, true), 0x0100);
}

}  // namespace
}  // namespace vorn::runtime
