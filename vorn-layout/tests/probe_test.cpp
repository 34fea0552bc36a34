#include <gtest/gtest.h>

#include "vorn-layout/tools/fixture.h"

namespace vorn_layout::tools {
namespace {

std::expected<Document, std::string> read(const char* text) {
  auto json = vorn::json::parse_strict(text);
  if (!json) return std::unexpected(json.error().message);
  return read_document(*json);
}

TEST(LayoutProbe, RefusesWhatItDoesNotKnow) {
  struct Case {
    const char* doc;
    const char* error;
  } cases[] = {
      {R"({"width": 100, "root": {"style": {"float": "left"}}})", "unknown property \"float\""},
      {R"({"width": 100, "root": {"style": {"width": "10em"}}})", "unsupported value \"10em\" for property \"width\""},
      {R"({"width": 100, "root": {"style": {"display": "grid"}}})", "unsupported value \"grid\" for property \"display\""},
      {R"({"width": 100, "root": {"style": {"flex-grow": "-1"}}})", "unsupported value \"-1\" for property \"flex-grow\""},
      {R"({"width": 100, "root": {"style": {"padding-left": "auto"}}})", "unsupported value \"auto\" for property \"padding-left\""},
      {R"({"width": 100, "root": {"style": {"align-items": "safe baseline"}}})",
       "unsupported value \"safe baseline\" for property \"align-items\""},
      {R"({"width": 100, "root": {"style": {"justify-content": "unsafe space-between"}}})",
       "unsupported value \"unsafe space-between\" for property \"justify-content\""},
      {R"({"width": 100, "root": {"style": {"width": 10}}})", "style value of \"width\" must be a string"},
      {R"({"width": 100, "root": {"content": [1, 2], "children": [{}]}})", "a node with children cannot have \"content\""},
      {R"({"width": 100, "root": {"content": [1]}})", "\"content\" must be [width, height]"},
      {R"({"width": 100, "root": {}, "extra": 1})", "unknown document field \"extra\""},
      {R"({"root": {}})", "the document needs \"width\" and \"root\""},
      {R"({"width": "100", "root": {}})", "\"width\" must be a number"},
  };
  for (const Case& c : cases) {
    auto doc = read(c.doc);
    ASSERT_FALSE(doc) << c.doc;
    EXPECT_EQ(doc.error(), c.error) << c.doc;
  }
}

TEST(LayoutProbe, LaysOutInPreorderRelativeToParents) {
  auto doc = read(R"({"width": 300, "height": null, "root": {"style": {"display": "flex", "padding-left": "10px"},
      "children": [{"style": {"flex-grow": "1"}, "content": [50, 20]},
                   {"style": {"display": "block", "padding-top": "4px"}, "children": [{"content": [10, 10]}]}]}})");
  ASSERT_TRUE(doc) << doc.error();
  std::vector<Rect> rects = lay_out(*doc);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], (Rect{0, 0, 300, 20}));
  EXPECT_EQ(rects[1], (Rect{10, 0, 280, 20}));
  EXPECT_EQ(rects[2], (Rect{290, 0, 10, 20}));
  EXPECT_EQ(rects[3], (Rect{0, 4, 10, 10}));
}

}  // namespace
}  // namespace vorn_layout::tools
