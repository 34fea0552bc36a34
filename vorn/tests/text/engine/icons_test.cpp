// SVG path data, the tiny icon reader and monochrome icon quads.
#include <gtest/gtest.h>

#include <numbers>
#include <tuple>

#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/text/engine/svg_path.h"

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

namespace {

struct Box {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1) in pixels
};

// The coverage a stroke must give: full inside the boxes, empty elsewhere, with a few pixels
// given exactly (with a tolerance) where a join cuts a pixel.
struct Expected {
  std::vector<Box> boxes;
  std::vector<std::tuple<int, int, int, int>> pixels;  // x, y, value, tolerance
};

// Signed area of the closed polyline through `pts`, by the shoelace formula, in double.
double area(const std::vector<std::pair<double, double>>& pts) {
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    auto [x0, y0] = pts[i];
    auto [x1, y1] = pts[(i + 1) % pts.size()];
    a += x0 * y1 - x1 * y0;
  }
  return std::abs(a) / 2;
}

double coverage_area(const std::vector<uint8_t>& cov) {
  double sum = 0;
  for (uint8_t c : cov) sum += c;
  return sum / 255;
}

}  // namespace

TEST(IconStroke, PiecesMatchAnalyticShapes) {
  const std::vector<Box> l_shape = {{3, 2, 5, 13}, {3, 11, 14, 13}};
  struct Case {
    const char* name;
    const char* markup;
    Expected want;
  } cases[] = {
      {"square caps make an exact rectangle", "<path d=\"M4 8H12\" stroke=\"c\" stroke-width=\"4\" stroke-linecap=\"square\"/>",
       {{{2, 6, 14, 10}}, {}}},
      {"drawn backwards, the same", "<path d=\"M12 8H4\" stroke=\"c\" stroke-width=\"4\" stroke-linecap=\"square\"/>",
       {{{2, 6, 14, 10}}, {}}},
      {"butt caps end at the points", "<path d=\"M4 8H12\" stroke=\"c\" stroke-width=\"4\"/>", {{{4, 6, 12, 10}}, {}}},
      {"closed square: mitred corners, no hole in the band",
       "<rect x=\"4\" y=\"4\" width=\"8\" height=\"8\" stroke=\"c\" stroke-width=\"2\" fill=\"none\"/>",
       {{{3, 3, 13, 5}, {3, 11, 13, 13}, {3, 5, 5, 11}, {11, 5, 13, 11}}, {}}},
      {"closed square the other way round", "<path d=\"M4 4V12H12V4Z\" stroke=\"c\" stroke-width=\"2\" fill=\"none\"/>",
       {{{3, 3, 13, 5}, {3, 11, 13, 13}, {3, 5, 5, 11}, {11, 5, 13, 11}}, {}}},
      {"L with a miter fills the corner square", "<path d=\"M4 2V12H14\" stroke=\"c\" stroke-width=\"2\" fill=\"none\"/>",
       {l_shape, {}}},
      {"L turning the other way", "<path d=\"M12 2V12H2\" stroke=\"c\" stroke-width=\"2\" fill=\"none\"/>",
       {{{11, 2, 13, 13}, {2, 11, 13, 13}}, {}}},
      {"L with a bevel cuts the corner pixel in half",
       "<path d=\"M4 2V12H14\" stroke=\"c\" stroke-width=\"2\" stroke-linejoin=\"bevel\" fill=\"none\"/>",
       {l_shape, {{3, 12, 128, 0}}}},
      {"L with a round join covers a quarter disc",
       "<path d=\"M4 2V12H14\" stroke=\"c\" stroke-width=\"2\" stroke-linejoin=\"round\" fill=\"none\"/>",
       {l_shape, {{3, 12, 200, 3}}}},
      {"a dot with square caps", "<path d=\"M8 8L8 8\" stroke=\"c\" stroke-width=\"4\" stroke-linecap=\"square\"/>",
       {{{6, 6, 10, 10}}, {}}},
  };
  for (const Case& c : cases) {
    auto cov = icon::icon_coverage({"stroke", c.markup, 16}, 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        int want = 0, tolerance = 0;
        for (const Box& b : c.want.boxes)
          if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) want = 255;
        for (auto [px, py, value, tol] : c.want.pixels)
          if (px == x && py == y) want = value, tolerance = tol;
        EXPECT_NEAR(at(cov, 16, x, y), want, tolerance) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(IconStroke, MiterLimitAndRoundCaps) {
  // A 37-degree point (miter ratio 3.2) keeps its miter out to x = 17.2; a 19-degree one
  // (ratio 6.1) is beyond the limit of 4 and gets a bevel that ends at x = 14.2.
  auto wide = icon::icon_coverage({"wide", "<path d=\"M2 4L14 8L2 12\" stroke=\"c\" stroke-width=\"2\"/>", 24}, 24);
  auto sharp = icon::icon_coverage({"sharp", "<path d=\"M2 6L14 8L2 10\" stroke=\"c\" stroke-width=\"2\"/>", 24}, 24);
  EXPECT_GT(at(wide, 24, 16, 8), 0);
  EXPECT_GT(at(wide, 24, 16, 7), 0);
  for (uint32_t y = 0; y < 24; ++y) {
    EXPECT_GT(at(sharp, 24, 13, 7) + at(sharp, 24, 13, 8), 400);
    for (uint32_t x = 15; x < 24; ++x) EXPECT_EQ(at(sharp, 24, x, y), 0) << x << "," << y;
  }
  // Round caps add a half disc at each end: 8 x 4 + pi x 2 x 2.
  auto round = icon::icon_coverage({"round", "<path d=\"M4 8H12\" stroke=\"c\" stroke-width=\"4\" stroke-linecap=\"round\"/>", 16}, 16);
  EXPECT_NEAR(coverage_area(round), 32 + 4 * std::numbers::pi, 0.1);
}

TEST(IconStroke, CurvesAndDiscsStayTrueAtLargeSizes) {
  const uint32_t size = 2000;
  const double s = size / 16.0;
  // One wide cubic arch, filled: its area from a fine polyline of the curve in double.
  std::vector<std::pair<double, double>> arch;
  for (int i = 0; i <= 20000; ++i) {
    double t = i / 20000.0, u = 1 - t;
    double x = u * u * u * 1 + 3 * u * u * t * 1 + 3 * u * t * t * 15 + t * t * t * 15;
    double y = u * u * u * 15 + 3 * u * u * t * -4 + 3 * u * t * t * -4 + t * t * t * 15;
    arch.push_back({x * s, y * s});
  }
  auto curve = icon::icon_coverage({"arch", "<path d=\"M1 15C1 -4 15 -4 15 15Z\"/>", 16}, size);
  const double want = area(arch);
  EXPECT_NEAR(coverage_area(curve), want, want * 2e-4);

  // A round dot 14 units wide: a disc of radius 875 pixels.
  auto dot = icon::icon_coverage(
      {"dot", "<path d=\"M8 8L8 8\" stroke=\"c\" stroke-width=\"14\" stroke-linecap=\"round\"/>", 16}, size);
  const double disc = std::numbers::pi * (7 * s) * (7 * s);
  EXPECT_NEAR(coverage_area(dot), disc, disc * 2e-4);
}
