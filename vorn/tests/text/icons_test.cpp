// SVG path data, the tiny icon reader and monochrome icon quads.
#include <gtest/gtest.h>

#include "vorn/src/text/atlas.h"
#include "vorn/src/text/icon.h"
#include "vorn/src/text/svg_path.h"

using namespace vorn::text;
using svg_path::Command;

TEST(SvgPath, CommandTable) {
  using P = svg_path::Point;
  struct Case {
    const char* data;
    std::vector<Command> expected;
  } cases[] = {
      {"M1 2L3 4", {{Command::MoveTo, {P{1, 2}}}, {Command::LineTo, {P{3, 4}}}}},
      {"m1,2 3,4", {{Command::MoveTo, {P{1, 2}}}, {Command::LineTo, {P{4, 6}}}}},  // implicit relative line
      {"M0 0H5V6h-1v-1z", {{Command::MoveTo, {P{0, 0}}}, {Command::LineTo, {P{5, 0}}}, {Command::LineTo, {P{5, 6}}},
                           {Command::LineTo, {P{4, 6}}}, {Command::LineTo, {P{4, 5}}}, {Command::Close, {}}}},
      {"M0 0C1 1 2 1 3 0S5 -1 6 0", {{Command::MoveTo, {P{0, 0}}}, {Command::CubicTo, {P{1, 1}, P{2, 1}, P{3, 0}}},
                                      {Command::CubicTo, {P{4, -1}, P{5, -1}, P{6, 0}}}}},
      {"M0 0Q1 2 2 0T4 0", {{Command::MoveTo, {P{0, 0}}}, {Command::QuadTo, {P{1, 2}, P{2, 0}}},
                            {Command::QuadTo, {P{3, -2}, P{4, 0}}}}},
      {"M0 0S1 1 2 0", {{Command::MoveTo, {P{0, 0}}}, {Command::CubicTo, {P{0, 0}, P{1, 1}, P{2, 0}}}}},
      {"M1 1A0 5 0 0 1 4 4", {{Command::MoveTo, {P{1, 1}}}, {Command::LineTo, {P{4, 4}}}}},  // zero radius: a line
      {"M1 1A2 2 0 0 1 1 1", {{Command::MoveTo, {P{1, 1}}}}},                              // no movement: nothing
      {"L1 1", {}},                                  // must start with a move
      {"M1 1L2", {{Command::MoveTo, {P{1, 1}}}}},     // a missing number stops, keeping what was read
      {"M1 1X2 2", {{Command::MoveTo, {P{1, 1}}}}},   // an unknown letter stops
      {"M1 1Z2 2", {{Command::MoveTo, {P{1, 1}}}, {Command::Close, {}}}},  // no implicit repeat after Z
      {"M.5.5", {{Command::MoveTo, {P{0.5f, 0.5f}}}}},
      {"M1e1 2E-1", {{Command::MoveTo, {P{10, 0.2f}}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_path::parse(c.data), c.expected) << c.data;
}

TEST(SvgPath, ArcsEndExactlyAtTheirEndPoint) {
  auto cmds = svg_path::parse("M0 0A5 5 0 1 1 10 0a5 5 0 0 1 -10 0");
  ASSERT_GE(cmds.size(), 3u);
  for (const auto& c : cmds) ASSERT_TRUE(c.kind == Command::MoveTo || c.kind == Command::CubicTo);
  EXPECT_EQ(cmds.back().p[2], (svg_path::Point{0, 0}));
}

TEST(SvgPath, NumberLexer) {
  struct Case {
    const char* text;
    std::optional<float> value;
    size_t position;
  } cases[] = {{"12", 12, 2}, {"-1.5, 3", -1.5f, 6}, {"+.5", 0.5f, 3}, {"1e", 1, 1}, {"2e+3", 2000, 4},
               {".", std::nullopt, 0}, {"-", std::nullopt, 0}, {"x", std::nullopt, 0}, {"7 ,8", 7, 3}};
  for (const Case& c : cases) {
    svg_path::Lexer lx(c.text);
    EXPECT_EQ(lx.number(), c.value) << c.text;
    EXPECT_EQ(lx.position(), c.position) << c.text;
  }
}

TEST(IconReader, AttributeLookup) {
  struct Case {
    const char* tag;
    const char* name;
    std::optional<std::string_view> value;
  } cases[] = {
      {"path d=\"M0 0\"", "d", "M0 0"},
      {"path stroke-width=\"2\" width=\"3\"", "width", "3"},  // inside another name: skipped
      {"d=\"M0 0\"", "d", std::nullopt},                      // at the very start: never
      {"path d='M0 0'", "d", std::nullopt},                   // single quotes are not read
      {"path d=\"M0 0 L1 1", "d", std::nullopt},              // unclosed: no value
      {"path\xC2\xA0" "d=\"x\"", "d", "x"},                   // Unicode white space before the name
  };
  for (const Case& c : cases) EXPECT_EQ(icon::attr(c.tag, c.name), c.value) << c.tag;
}

namespace {
uint8_t at(const std::vector<uint8_t>& cov, uint32_t size, uint32_t x, uint32_t y) { return cov[size_t(y) * size + x]; }
}  // namespace

TEST(IconReader, CoverageOfShapes) {
  // Two overlapping half-opacity fills: 128 after the first, 192 where they overlap.
  icon::Icon halves{"halves", "<rect x=\"0\" y=\"0\" width=\"10\" height=\"16\" fill-opacity=\"0.5\"/><rect x=\"6\" y=\"0\" width=\"10\" height=\"16\" fill-opacity=\"0.5\"/>", 16};
  auto cov = icon::icon_coverage(halves, 16);
  EXPECT_EQ(at(cov, 16, 2, 8), 128);
  EXPECT_EQ(at(cov, 16, 8, 8), 192);
  EXPECT_EQ(at(cov, 16, 13, 8), 128);

  // One unit is one pixel at size 16 and two at size 32.
  icon::Icon square{"square", "<rect x=\"4\" y=\"4\" width=\"4\" height=\"4\"/>", 16};
  auto small = icon::icon_coverage(square, 16), big = icon::icon_coverage(square, 32);
  EXPECT_EQ(at(small, 16, 5, 5), 255);
  EXPECT_EQ(at(small, 16, 8, 5), 0);
  EXPECT_EQ(at(big, 32, 15, 15), 255);
  EXPECT_EQ(at(big, 32, 16, 15), 0);

  // A stroke with no fill is stroked only; "2px" as a stroke width is unparsable: 1 unit wide.
  icon::Icon ring{"ring", "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" stroke=\"currentColor\" stroke-width=\"2px\"/>", 16};
  auto r = icon::icon_coverage(ring, 16);
  EXPECT_EQ(at(r, 16, 8, 8), 0) << "not filled";
  EXPECT_GE(at(r, 16, 8, 1), 120);
  EXPECT_EQ(at(r, 16, 8, 0), 0) << "one unit wide, centred on the edge";

  // A stadium: rx above half the height is limited to it; the corners stay empty.
  icon::Icon pill{"pill", "<rect x=\"0\" y=\"4\" width=\"16\" height=\"8\" rx=\"10\"/>", 16};
  auto p = icon::icon_coverage(pill, 16);
  EXPECT_EQ(at(p, 16, 0, 4), 0);
  EXPECT_EQ(at(p, 16, 8, 8), 255);

  icon::Icon dot{"dot", "<g><circle cx=\"8\" cy=\"8\" r=\"4\"/></g><polygon points=\"0,0 16,0 16,16\"/>", 16};
  auto d = icon::icon_coverage(dot, 16);
  EXPECT_EQ(at(d, 16, 8, 8), 255);
  EXPECT_EQ(at(d, 16, 15, 1), 0) << "polygons are not read";
}

TEST(IconReader, RasterizeIntoTheAtlas) {
  atlas::Atlas a;
  icon::Icon square{"square", "<rect x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>", 16};
  icon::Icon nothing{"nothing", "<g/>", 16};
  EXPECT_EQ(icon::rasterize_icon(square, 0, a).kind, icon::IconRaster::Empty);
  EXPECT_EQ(icon::rasterize_icon(square, 2045, a).kind, icon::IconRaster::Failed);
  EXPECT_EQ(icon::rasterize_icon(nothing, 16, a).kind, icon::IconRaster::Empty);
  auto r = icon::rasterize_icon(square, 16, a);
  ASSERT_EQ(r.kind, icon::IconRaster::Placed);
  EXPECT_EQ(r.glyph.width, 18u);
  const auto& px = a.page(0).pixels;
  EXPECT_EQ(px[size_t(r.glyph.y) * atlas::kPageSide + r.glyph.x], 0) << "border";
  EXPECT_EQ(px[size_t(r.glyph.y + 1) * atlas::kPageSide + r.glyph.x + 1], 255);
}
