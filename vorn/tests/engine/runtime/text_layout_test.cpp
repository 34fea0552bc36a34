// Text for layout: the measure the layout engine calls, the drawn layout at the final width,
// ellipsis cuts and their cache, and the release of kept layouts.
#include <gtest/gtest.h>

#include "vorn-layout/tests/tree_fixture.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/hash.h"
#include "vorn/src/text/engine/run_layout.h"
#include "vorn/tests/engine/runtime/measure_fixture.h"

namespace vorn::runtime::text_layout {
namespace {

using el::text_spec::TextSpec;
using layout_engine::AvailableSpace;
using testing::font;

TextSpec spec_of(std::string text) {
  TextSpec s;
  s.content = std::move(text);
  s.font = font(16, 20);
  return s;
}

// One text node and a measure over it.
struct Leaf {
  std::unique_ptr<text::TextSystem> text = testing::geist_text();
  std::vector<types::Node> nodes = std::vector<types::Node>(1);
  explicit Leaf(TextSpec spec) { nodes[0].text = Rc<TextSpec>::make(std::move(spec)); }
  Size<float> measure(AvailableSpace width, Size<std::optional<float>> known = {}) {
    return TextMeasure(nodes, *text, 1).measure(0u, known, {width, AvailableSpace::max_content()});
  }
  float full_width(std::string_view s) {
    text::LayoutRequest r;
    r.text = s;
    r.font = font(16, 20);
    r.no_wrap = true;
    return text->layout_keyed(r)->full_width();
  }
  // The drawn text of node 0 after laying it out at `width` points.
  std::string drawn(float width) {
    lay_out_text(*text, nodes[0], width, 1);
    return nodes[0].text_layout->text();
  }
};

TEST(TextMeasure, RoundsToThePixelGrid) {
  EXPECT_EQ(width_points(100.0005f, 1), 100);  // a hair above a pixel does not grow by one
  EXPECT_EQ(width_points(100.2f, 1), 101);
  EXPECT_EQ(width_points(201, 2), 100.5f);
  EXPECT_EQ(grid_height(true, 17.3f), 17.296875f);  // 1107 / 64
  EXPECT_EQ(grid_height(false, 17.3f), 18);
}

TEST(TextMeasure, AnswersPerConstraintAndSpec) {
  const std::string words = "alpha beta gamma delta";
  Leaf wrapping([&] {
    TextSpec s = spec_of(words);
    s.wrap = true;
    return s;
  }());
  const auto min = wrapping.measure(AvailableSpace::min_content());
  const auto max = wrapping.measure(AvailableSpace::max_content());
  EXPECT_EQ(min.width, std::ceil(wrapping.full_width("gamma")));  // the widest word
  EXPECT_EQ(max.width, std::ceil(wrapping.full_width(words)));
  EXPECT_EQ(max.height, 20);
  EXPECT_GT(min.height, 20);
  EXPECT_EQ(wrapping.measure(AvailableSpace::definite(50), {123.0f, std::nullopt}).width, 123);  // known wins

  Leaf one_line(spec_of(words));
  EXPECT_EQ(one_line.measure(AvailableSpace::definite(50)).width, max.width);  // offered width ignored
  Leaf elided([&] {
    TextSpec s = spec_of(words);
    s.elide = true;
    return s;
  }());
  EXPECT_EQ(elided.measure(AvailableSpace::definite(50)).width, 50);  // cut later, never asks for more

  Leaf empty(spec_of(""));
  EXPECT_EQ(empty.measure(AvailableSpace::max_content()).height, 20);
  TextSpec no_height = spec_of("");
  no_height.font.line_height = 0;
  EXPECT_EQ(Leaf(no_height).measure(AvailableSpace::max_content()).height, 20);  // 1.25 × 16

  TextSpec capped = spec_of("one two three four five");
  capped.wrap = true;
  capped.max_lines = 2;
  EXPECT_EQ(Leaf(capped).measure(AvailableSpace::definite(1)).height, 40);  // five lines, two counted

  EXPECT_EQ(TextMeasure(wrapping.nodes, *wrapping.text, 1)
                .measure(std::nullopt, {5.0f, 5.0f}, {AvailableSpace::max_content(), AvailableSpace::max_content()}),
            (Size<float>{0, 0}));  // a leaf without a node is empty, whatever it is told
}

// The text measure says its width ignores the height, so the engine measures a leaf given a
// height (stretched in a row, or set) without it. Every rectangle must come out as it does when
// the engine may not take that road.
TEST(TextMeasure, WidthIgnoringTheHeightKeepsEveryRectangle) {
  using vorn_layout::testing::TNode;
  using layout_engine::Dim;
  class Forward final : public layout_engine::MeasureFunction {
   public:
    Forward(const TextMeasure& inner, bool hint) : inner_(inner), hint_(hint) {}
    Size<float> measure(std::optional<uint32_t> node, Size<std::optional<float>> known,
                        Size<AvailableSpace> available) const override {
      given_height += known.height.has_value();
      return inner_.measure(node, known, available);
    }
    bool width_ignores_height(std::optional<uint32_t> node) const override {
      return hint_ && inner_.width_ignores_height(node);
    }
    mutable int given_height = 0;  // measurements told a height

   private:
    const TextMeasure& inner_;
    bool hint_;
  };
  std::unique_ptr<text::TextSystem> text = testing::geist_text();
  std::vector<types::Node> nodes(7);
  auto leaf = [&](uint32_t index, std::string words, bool wrap, vorn_layout::style::CompactStyle style) {
    TextSpec s = spec_of(std::move(words));
    s.wrap = wrap;
    nodes[index].text = Rc<TextSpec>::make(std::move(s));
    style.set_flex_shrink(1);
    return TNode{.key = index + 1, .style = style, .measured = true, .content = &nodes[index]};
  };
  vorn_layout::style::CompactStyle row, padded, tall, column;
  row.set_width(Dim::points(320));
  row.set_height(Dim::points(60));  // its items stretch to it
  padded.set_pad_top(3);
  tall.set_height(Dim::points(24));
  layout_engine::Style c;
  c.flex_direction = layout_engine::FlexDirection::Column;
  column = vorn_layout::style::CompactStyle::from_style(c);
  TNode root{.key = 100, .style = row};
  root.kids.push_back(leaf(1, "alpha beta gamma delta epsilon", true, {}));
  root.kids.push_back(leaf(2, "one two three", true, padded));
  TNode col{.key = 101, .style = column};
  col.kids.push_back(leaf(4, "a set height wraps all the same", true, tall));
  col.kids.push_back(leaf(5, "below it", true, {}));
  root.kids.push_back(std::move(col));
  root.kids.push_back(leaf(6, "zeta", false, {}));

  const TextMeasure measure(nodes, *text, 1);
  auto rectangles = [&](const Forward& m) {
    vorn_layout::store::LayoutStore st = vorn_layout::store::LayoutStore::new_store();
    vorn_layout::testing::Flat f = vorn_layout::testing::flatten(st, root);
    vorn_layout::testing::lay_out(st, f.root, 400, 300, m);
    std::vector<std::array<double, 8>> out;
    for (auto slot : f.slot) {
      const double* l = st.slot(slot).layout;
      out.push_back({l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]});
    }
    return out;
  };
  Forward with(measure, true), without(measure, false);
  const auto fast = rectangles(with), full = rectangles(without);
  EXPECT_EQ(fast, full);
  EXPECT_GT(fast[1][6], 0);
  EXPECT_EQ(fast[1][7], 60);  // stretched
  EXPECT_EQ(fast[4][7], 24);  // its set height
  EXPECT_LT(with.given_height, without.given_height);  // the stretched heights took the road apart
}

TEST(TextMeasure, RunSlicesMeasureTheirGraphemeOfTheRun) {
  const auto run_text = Rc<SecretBuffer>::make("Wave");
  auto slice = [&](uint64_t start) {
    TextSpec s = spec_of("a");  // what the slice would show on its own
    s.rare.deref_mut().run_text = el::text_spec::RunText{run_text, text::hash::digest(run_text->view()), start};
    return s;
  };
  Leaf second(slice(1));
  const auto run = second.text->run_layout(run_text->view(), text::hash::digest(run_text->view()), font(16, 20), 1);
  const float advance = run->boundaries[2].x - run->boundaries[1].x;
  EXPECT_EQ(second.measure(AvailableSpace::definite(1)).width, advance);  // no clamp, no rounding
  second.drawn(1);
  EXPECT_EQ(second.nodes[0].text_layout, run->layout);
  EXPECT_EQ(second.nodes[0].cold->run_layout, run);

  Leaf past_end(slice(4));  // the closing boundary: measured as its own text
  EXPECT_EQ(past_end.measure(AvailableSpace::max_content()).width, std::ceil(past_end.full_width("a")));
}

TEST(Elision, CutsKeepWholeGraphemesAndNoSpaceBeforeTheEllipsis) {
  struct Case {
    const char* text;
    uint8_t mode;        // 0 end, 1 middle, 2 start
    uint64_t max_lines;  // 0: a one-line elided text
    const char* next;    // the next longer candidate, which must not fit
    const char* drawn;
  };
  const Case cases[] = {
      {"one two", 0, 1, "one t…", "one…"},  // cut after "one " drops the space
      {"abcdefgh", 1, 0, "abc…fgh", "abc…gh"},  // five kept: head 3, tail 2
      {"abcdefgh", 2, 0, "…efgh", "…fgh"},
      {"ab👍🏽cd", 0, 0, "ab👍🏽…", "ab…"},  // the skin-tone emoji stays whole or goes whole
      {"cafe\xCC\x81ssssss", 0, 0, "cafe\xCC\x81…", "caf…"},  // e + combining acute is one grapheme
  };
  for (const Case& c : cases) {
    TextSpec s = spec_of(c.text);
    s.elide_mode = c.mode;
    s.max_lines = c.max_lines;
    s.elide = c.max_lines == 0;
    Leaf leaf(s);
    const float width = leaf.full_width(c.next) - 0.6f;  // just too narrow for it
    EXPECT_EQ(leaf.drawn(width), c.drawn) << c.text;
    const auto [cut, resume] = *leaf.nodes[0].elided_range;
    const auto starts = text::run::grapheme_starts(c.text);
    EXPECT_TRUE(cut == strlen(c.text) || std::count(starts.begin(), starts.end(), cut)) << c.text;
    EXPECT_TRUE(resume == strlen(c.text) || std::count(starts.begin(), starts.end(), resume)) << c.text;
  }
}

TEST(Elision, NarrowBoxesShowTheEllipsisAloneAndFittingTextsStayWhole) {
  TextSpec s = spec_of("abcdefgh");
  s.elide = true;
  Leaf leaf(s);
  EXPECT_EQ(leaf.drawn(1), "…");
  const float full = leaf.full_width("abcdefgh");
  EXPECT_EQ(leaf.drawn(full - 0.4f), "abcdefgh");  // within half a pixel: not truncated
  EXPECT_FALSE(leaf.nodes[0].elided_range);
}

TEST(Elision, CacheServesRepeatsButNeverSecureText) {
  TextSpec s = spec_of("a long line of text to cut");
  s.elide = true;
  Leaf leaf(s);
  leaf.drawn(60);
  const auto first = leaf.nodes[0].text_layout;
  ASSERT_EQ(leaf.text->elisions().size(), 1u);
  const auto& entry = leaf.text->elisions().begin()->second;
  const size_t shortened = first->text().size();
  EXPECT_EQ(entry.bytes, shortened * 64 + 2048);
  leaf.drawn(60);
  EXPECT_EQ(leaf.nodes[0].text_layout, first);  // the same shared layout, from the cache

  TextSpec secret = spec_of("hunter2hunter2hunter2");
  secret.elide = true;
  secret.secure = true;
  Leaf hidden(secret);
  hidden.drawn(40);
  EXPECT_TRUE(hidden.text->elisions().empty());
  EXPECT_TRUE(hidden.text->layouts().empty());
}

TEST(Elision, RangesFollowTheirCharacters) {
  struct Case {
    Elision e;
    uint32_t s, end;
    std::pair<uint32_t, uint32_t> mapped;
  };
  const Case cases[] = {
      {{5, 20}, 2, 10, {2, 8}},    // covers the ellipsis
      {{5, 20}, 6, 9, {8, 8}},     // inside the removed part: empty at the end of the ellipsis
      {{5, 20}, 0, 5, {0, 5}},     // before the cut: unchanged
      {{5, 10}, 12, 15, {10, 13}},  // after resume: moves left by resume − cut − 3
      {{5, 10}, 5, 12, {5, 10}},   // starts at the cut and runs past resume: keeps its start
  };
  for (const Case& c : cases) EXPECT_EQ(c.e.map(c.s, c.end), c.mapped) << c.s << ".." << c.end;

  text::span::TextHighlight inside;
  inside.start = 6;
  inside.end = 9;
  EXPECT_TRUE((Elision{5, 20}.highlights({inside}).empty()));
  text::span::Span span;
  span.start = 6;
  span.end = 9;
  EXPECT_EQ((Elision{5, 20}.spans({span}).size()), 1u);  // spans stay, as empty ranges
}

TEST(ReleaseKeptLayouts, EditedTextsSupersedeTheirOldShapeKeys) {
  struct Case {
    const char* before;
    const char* after;
    bool superseded;
  };
  const Case cases[] = {{"abc", "abcd", true}, {"hello world", "hello world!", true}, {"abcdef", "uvwxyz", false},
                        {"same", "same", false}};
  for (const Case& c : cases) {
    auto text = testing::geist_text();
    auto node = [&](const char* content) {
      types::Node n;
      n.id = vorn_motion::props::NodeId{7};
      TextSpec s = spec_of(content);
      s.shape_key = text::hash::shape_key(s.content, {}, s.font, true, 1, 0, {});
      s.key_scale = 1;
      s.key_valid = true;
      n.text = Rc<TextSpec>::make(std::move(s));
      return n;
    };
    std::vector<types::Node> previous, fresh;
    previous.push_back(node(c.before));
    fresh.push_back(node(c.after));
    lay_out_text(*text, previous[0], 200, 1);  // cached under the old text's key
    const auto held = previous[0].text_layout;

    // Node 0 of this flatten holds the slot of id 7.
    vorn_layout::store::LayoutStore store;
    store.begin_flatten();
    store.sync_node(7, 0, vorn_layout::style::CompactStyle::engine_default(), false, nullptr, false, 0, false);
    text->set_commit_for_testing(5);
    release_kept_layouts(previous, fresh, store, *text, {});
    EXPECT_FALSE(previous[0].text_layout) << "a continuing node lets go of its layout";
    text->end_commit();
    const bool kept = std::any_of(text->layouts().begin(), text->layouts().end(),
                                  [&](const auto& e) { return e.second.value == held; });
    EXPECT_EQ(!kept, c.superseded) << c.before << " -> " << c.after;

    // A run copied whole into the new list lets go of its layouts too.
    lay_out_text(*text, previous[0], 200, 1);
    const memo_reuse::MovedSpan copied{0, 0, 1, true, false};
    release_kept_layouts(previous, fresh, store, *text, std::span(&copied, 1));
    EXPECT_FALSE(previous[0].text_layout) << "a copied run lets go of its layout";
  }
}

TEST(TextExtent, NonWrappingTextsAlignByTheirFullWidth) {
  TextSpec s = spec_of("mid");
  s.align = 1;
  Leaf leaf(s);
  leaf.drawn(100);
  const float full = leaf.nodes[0].text_layout->full_width();
  auto e = text_extent(leaf.nodes[0], s, *leaf.nodes[0].text_layout, {10, 0, 100, 20}, 1);
  EXPECT_EQ(e.origin[0], 10 + (100 - full) * 0.5f);
  s.align = 2;
  e = text_extent(leaf.nodes[0], s, *leaf.nodes[0].text_layout, {10, 0, 100, 20}, 1);
  EXPECT_EQ(e.origin[0], 110 - full);
  s.wrap = true;  // wrapping text is aligned inside its layout
  e = text_extent(leaf.nodes[0], s, *leaf.nodes[0].text_layout, {10, 0, 100, 20}, 1);
  EXPECT_EQ(e.origin[0], 10);
}

}  // namespace
}  // namespace vorn::runtime::text_layout
