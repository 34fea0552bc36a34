/*
 * Exercises the probe from JSON text to rectangles. Text passes through the strict JSON parser,
 * then the document reader, and the layout tests go on to lay_out, where each stage may refuse
 * with a message. The tests pin the exact refusal texts, the depth limit, the parsed form of grid
 * properties, and the order and origin of the rectangles.
 */
#include <string>

#include <gtest/gtest.h>

#include "vorn-layout/tools/fixture.h"

namespace vorn_layout::tools {
namespace {

// Folds both failure kinds, bad JSON and a refused document, into one string error. The parsed
// JSON dies when this returns, so the Document must own whatever it keeps.
std::expected<Document, std::string> read(const char* text) {
  auto json = vorn::json::parse_strict(text);
  if (!json) return std::unexpected(json.error().message);
  return read_document(*json);
}

// The reader refuses values it can't represent, even ones that are valid CSS such as "stretch" or
// "inline-grid", so a document is never laid out with a property silently dropped.
TEST(LayoutProbe, RefusesWhatItDoesNotKnow) {
  // Some values fail on meaning, not spelling: in 'a b' 'b a' neither area forms a rectangle, and
  // 'a b' 'c' has rows of unequal length. On size, 2e7 is an ordinary finite number yet still over
  // the 10000000 limit.
  struct Case {
    // Raw strings take the j delimiter where the JSON holds a parenthesis followed by a quote, as
    // after "repeat(0, 10px)", which would end a plain raw string early.
    const char* doc;
    const char* error;
  } cases[] = {
      {R"({"width": 100, "root": {"style": {"float": "left"}}})", "unknown property \"float\""},
      {R"({"width": 100, "root": {"style": {"width": "10em"}}})", "unsupported value \"10em\" for property \"width\""},
      {R"j({"width": 100, "root": {"style": {"display": "inline-grid"}}})j", "unsupported value \"inline-grid\" for property \"display\""},
      {R"j({"width": 100, "root": {"style": {"grid-template-columns": "minmax(1fr, 10px)"}}})j",
       "unsupported value \"minmax(1fr, 10px)\" for property \"grid-template-columns\""},
      {R"j({"width": 100, "root": {"style": {"grid-template-columns": "repeat(0, 10px)"}}})j",
       "unsupported value \"repeat(0, 10px)\" for property \"grid-template-columns\""},
      {R"j({"width": 100, "root": {"style": {"grid-template-areas": "'a b' 'b a'"}}})j",
       "unsupported value \"'a b' 'b a'\" for property \"grid-template-areas\""},
      {R"j({"width": 100, "root": {"style": {"grid-template-areas": "'a b' 'c'"}}})j",
       "unsupported value \"'a b' 'c'\" for property \"grid-template-areas\""},
      {R"j({"width": 100, "root": {"style": {"grid-column": "span 0"}}})j", "unsupported value \"span 0\" for property \"grid-column\""},
      {R"j({"width": 100, "root": {"style": {"grid-row": "0"}}})j", "unsupported value \"0\" for property \"grid-row\""},
      {R"j({"width": 100, "root": {"style": {"grid-area": "1 / 2 / 3 / 4 / 5"}}})j",
       "unsupported value \"1 / 2 / 3 / 4 / 5\" for property \"grid-area\""},
      {R"({"width": 100, "root": {"style": {"flex-grow": "-1"}}})", "unsupported value \"-1\" for property \"flex-grow\""},
      {R"({"width": 100, "root": {"style": {"padding-left": "auto"}}})", "unsupported value \"auto\" for property \"padding-left\""},
      {R"({"width": 100, "root": {"style": {"align-items": "safe baseline"}}})",
       "unsupported value \"safe baseline\" for property \"align-items\""},
      {R"({"width": 100, "root": {"style": {"justify-content": "unsafe space-between"}}})",
       "unsupported value \"unsafe space-between\" for property \"justify-content\""},
      {R"j({"width": 100, "root": {"style": {"width": "fit-content(20px)"}}})j",
       "unsupported value \"fit-content(20px)\" for property \"width\""},
      {R"({"width": 100, "root": {"style": {"width": "stretch"}}})", "unsupported value \"stretch\" for property \"width\""},
      {R"({"width": 100, "root": {"style": {"margin-left": "min-content"}}})",
       "unsupported value \"min-content\" for property \"margin-left\""},
      {R"({"width": 100, "root": {"style": {"flex-basis": "content"}}})", "unsupported value \"content\" for property \"flex-basis\""},
      {R"({"width": 100, "root": {"style": {"width": 10}}})", "style value of \"width\" must be a string"},
      {R"({"width": 100, "root": {"content": [1, 2], "children": [{}]}})", "a node with children cannot have \"content\""},
      {R"({"width": 100, "root": {"content": [1]}})", "\"content\" must be [width, height]"},
      {R"({"width": 100, "root": {}, "extra": 1})", "unknown key \"extra\""},
      {R"({"root": {}})", "the document needs \"width\" and \"root\""},
      {R"({"width": "100", "root": {}})", "\"width\" must be a number"},
      // Numbers beyond what the engine lays out with.
      {R"({"width": 1e39, "root": {}})", "\"width\" must be at most 10000000 px"},
      {R"({"width": 100, "height": 2e7, "root": {}})", "\"height\" must be at most 10000000 px"},
      {R"({"width": 100, "root": {"content": [3e38, 1]}})", "\"content\" sizes must be at most 10000000 px"},
      {R"({"width": 100, "root": {"style": {"width": "3e38px"}}})",
       "value \"3e38px\" for property \"width\" holds a number beyond ±10000000"},
      {R"({"width": 100, "root": {"style": {"margin-left": "-1e8px"}}})",
       "value \"-1e8px\" for property \"margin-left\" holds a number beyond ±10000000"},
      {R"({"width": 100, "root": {"style": {"column-gap": "1e40%"}}})",
       "value \"1e40%\" for property \"column-gap\" holds a number beyond ±10000000"},
      {R"({"width": 100, "root": {"style": {"aspect-ratio": "1e-45"}}})", "aspect-ratio \"1e-45\" is outside 0.0001 to 10000"},
      {R"({"width": 100, "root": {"style": {"aspect-ratio": "100000 / 1"}}})",
       "aspect-ratio \"100000 / 1\" is outside 0.0001 to 10000"},
  };
  for (const Case& c : cases) {
    auto doc = read(c.doc);
    // Must be fatal, because error() may not be read from a result that holds a document.
    ASSERT_FALSE(doc) << c.doc;
    EXPECT_EQ(doc.error(), c.error) << c.doc;
  }
}

// `levels` boxes of the display nested in one another, each with 1px of left padding, around a
// 10 by 10 leaf.
std::string nested(const char* display, int levels) {
  // Each box opens an object and a children array, so the JSON nests faster than the tree does.
  std::string open = std::string(R"({"style": {"display": ")") + display + R"(", "padding-left": "1px"}, "children": [)";
  // The width far exceeds the 1px of padding taken at each level, leaving room for the leaf at the
  // bottom.
  std::string doc = R"({"width": 100000, "root": )";
  for (int i = 0; i < levels; ++i) doc += open;
  doc += R"({"content": [10, 10]})";
  // Closes one children array and one box per level; the document's own brace comes last. Two
  // levels thus give three nodes, the leaf included.
  for (int i = 0; i < levels; ++i) doc += "]}";
  return doc + "}";
}

// Hundreds of nested boxes are laid out; past the probe's depth the document is refused with a
// message, never a crash (the engine's own deep-tree path is tested with the layout view).
TEST(LayoutProbe, DeepTreesAreLaidOutOrRefused) {
  for (const char* display : {"flex", "block", "grid"}) {
    // The leaf counts as a node too, so one level fewer than the limit makes a tree of exactly
    // kMaxDocumentDepth nodes.
    auto doc = read(nested(display, kMaxDocumentDepth - 1).c_str());
    ASSERT_TRUE(doc) << doc.error();
    auto rects = lay_out(*doc);
    ASSERT_TRUE(rects) << rects.error();
    // One rectangle per node in preorder, and in a single chain the last is the leaf. Its x is 1
    // at any depth, since positions are relative to the parent and paddings don't add up.
    ASSERT_EQ(rects->size(), static_cast<size_t>(kMaxDocumentDepth));
    // The leaf sits past its parent's padding (a block or grid stretches it across).
    EXPECT_EQ(rects->back()[0], 1.0f) << display;
    EXPECT_EQ(rects->back()[3], 10.0f) << display;
    // Padding is on the left only, so the leaf's height of 10 passes unchanged through every box
    // up to the root.
    EXPECT_EQ((*rects)[0][3], 10.0f) << display;
  }
  // One box more than the tree above, the smallest document that must be refused.
  auto too_deep = read(nested("flex", kMaxDocumentDepth).c_str());
  ASSERT_FALSE(too_deep);
  // Refused by the probe or, one level on, by the JSON reader's own nesting limit.
  EXPECT_NE(too_deep.error().find("nest"), std::string::npos) << too_deep.error();
}

TEST(LayoutProbe, ReadsGridProperties) {
  using namespace layout_engine;
  auto doc = read(R"j({"width": 100, "root": {"style": {"display": "grid",
      "grid-template-columns": "[a] 10px repeat(2, [b] 1fr) minmax(min-content, 20%) fit-content(30px) [c d]",
      "grid-template-areas": "'x x .' 'y y .'", "grid-auto-flow": "column dense"},
      "children": [{"style": {"grid-area": "x"}}, {"style": {"grid-row": "span 2 b / -1", "grid-column": "a 2"}}]}})j");
  ASSERT_TRUE(doc) << doc.error();
  const Style& g = doc->root.style;
  EXPECT_EQ(g.display, Display::Grid);
  // The repeat expands in place: 10px, 1fr, 1fr, the minmax and the fit-content make five tracks.
  ASSERT_EQ(g.grid_template_columns.size(), 5u);
  // A plain length fills both the minimum and the maximum of its track, while 1fr and fit-content
  // below set only the maximum and leave the minimum auto.
  EXPECT_EQ(g.grid_template_columns[0], (TrackSize{Dim::points(10), Dim::points(10)}));
  EXPECT_EQ(g.grid_template_columns[2], (TrackSize{Dim::auto_(), Dim::fr(1)}));
  // Percentages are held as fractions, 20% as 0.2.
  EXPECT_EQ(g.grid_template_columns[3], (TrackSize{Dim::min_content(), Dim::percent(0.2f)}));
  EXPECT_EQ(g.grid_template_columns[4], (TrackSize{Dim::auto_(), Dim::fit_content(30)}));
  // Five tracks have six lines, so there is one more list of names than tracks. The repeat brings
  // its [b] along each time, naming the second and third lines, and unnamed lines keep an empty
  // list.
  std::vector<std::vector<std::string>> names{{"a"}, {"b"}, {"b"}, {}, {}, {"c", "d"}};
  EXPECT_EQ(g.grid_column_names, names);
  EXPECT_EQ(g.grid_template_areas, (std::vector<std::string>{"x x .", "y y ."}));
  EXPECT_EQ(g.grid_auto_flow, GridAutoFlow::ColumnDense);
  const Style& area = doc->root.children[0].style;
  GridLine x{GridLineKind::Line, 0, "x"};
  EXPECT_EQ(area.grid_row, (GridPlacement{x, x}));
  EXPECT_EQ(area.grid_column, (GridPlacement{x, x}));
  const Style& placed = doc->root.children[1].style;
  EXPECT_EQ(placed.grid_row, (GridPlacement{{GridLineKind::Span, 2, "b"}, {GridLineKind::Line, -1, ""}}));
  // Unlike a bare name, "a 2" is not copied to the missing end, which stays at its default.
  EXPECT_EQ(placed.grid_column, (GridPlacement{{GridLineKind::Line, 2, "a"}, {}}));
}

TEST(LayoutProbe, LaysOutInPreorderRelativeToParents) {
  auto doc = read(R"({"width": 300, "height": null, "root": {"style": {"display": "flex", "padding-left": "10px"},
      "children": [{"style": {"flex-grow": "1"}, "content": [50, 20]},
                   {"style": {"display": "block", "padding-top": "4px"}, "children": [{"content": [10, 10]}]}]}})");
  ASSERT_TRUE(doc) << doc.error();
  auto laid = lay_out(*doc);
  ASSERT_TRUE(laid) << laid.error();
  const std::vector<Rect>& rects = *laid;
  ASSERT_EQ(rects.size(), 4u);
  // The null height leaves the root to its content: the taller child gives 20, against 4 + 10 = 14
  // for the block.
  EXPECT_EQ(rects[0], (Rect{0, 0, 300, 20}));
  // Padding leaves 290px; the items need 50 + 10, and the growing one takes the remaining 230,
  // reaching 280.
  EXPECT_EQ(rects[1], (Rect{10, 0, 280, 20}));
  EXPECT_EQ(rects[2], (Rect{290, 0, 10, 20}));
  // Its y of 4 is the block's top padding, and its x is 0 rather than 290 because it is measured
  // from the block, not from the root.
  EXPECT_EQ(rects[3], (Rect{0, 4, 10, 10}));
}

}  // namespace
}  // namespace vorn_layout::tools
