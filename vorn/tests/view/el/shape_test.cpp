// Shapes, paths, trimming and triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "vorn/src/view/el/shape.h"

namespace vorn::shape {
namespace {

const color::Color kInk{0, 0, 0, 1};

TEST(Shape, BuildersSkipDegenerateOps) {
  // Two points enclose no area, so the fill adds no op. Strokes are dropped likewise for zero
  // width or a single point.
  EXPECT_TRUE(Shape{}.fill({{0, 0}, {1, 1}}, kInk).ops.empty());
  EXPECT_EQ(Shape{}.fill({{0, 0}, {1, 1}, {1, 0}}, kInk).ops.size(), 1u);
  EXPECT_TRUE(Shape{}.line({0, 0}, {5, 5}, true, kInk, 0).ops.empty());
  EXPECT_TRUE(Shape{}.stroke_with({{0, 0}}, kInk, 2, false, false).ops.empty());
  EXPECT_EQ(Shape{}.stroke_with({{0, 0}, {1, 0}}, kInk, 2, true, true).ops.size(), 1u);

  Path path;
  path.move_to({1, 1}).line_to({2, 2}).move_to({5, 5}).move_to({6, 6});
  ASSERT_EQ(path.subpaths.size(), 2u);  // repeated moves collapse
  EXPECT_EQ(path.subpaths[1].points, (std::vector<Point>{{6, 6}}));
  EXPECT_EQ(Shape{}.stroke_path(path, false, kInk, 1).ops.size(), 1u);  // the one-point subpath is skipped
  EXPECT_TRUE(Shape{}.stroke_path(path, false, kInk, 0).ops.empty());

  Path fresh;
  // A line on an empty path has no current point, so the subpath starts at the origin.
  fresh.line_to({3, 4});
  EXPECT_EQ(fresh.subpaths[0].points, (std::vector<Point>{{0, 0}, {3, 4}}));

  // A closed subpath is never extended: a new one starts at its last point.
  Path closed;
  closed.subpaths.push_back({{{0, 0}, {4, 0}, {4, 4}}, true});
  closed.line_to({9, 9});
  ASSERT_EQ(closed.subpaths.size(), 2u);
  EXPECT_EQ(closed.subpaths[1].points, (std::vector<Point>{{4, 4}, {9, 9}}));
}

TEST(Shape, CubicsFlattenByControlPolygonLength) {
  // The segment count grows with length but is held between 1 and 256, so tiny curves still draw
  // and huge ones stay bounded.
  struct Case {
    float length;
    size_t segments;
  } cases[] = {{100, 16}, {0.01f, 1}, {1e6f, 256}};
  for (const Case& c : cases) {
    Path path;
    // The control points lie on one line at thirds, which makes the control polygon exactly
    // c.length long.
    path.move_to({0, 0}).cubic_to({c.length / 3, 0}, {2 * c.length / 3, 0}, {c.length, 0});
    SCOPED_TRACE(c.length);
    // One more point than segments, because the start point is included.
    ASSERT_EQ(path.subpaths[0].points.size(), c.segments + 1);
    EXPECT_EQ(path.subpaths[0].points.back(), (Point{c.length, 0}));
  }
}

TEST(Shape, TrimmingKeepsTheDrawnLength) {
  const Shape line = Shape{}.line({0, 0}, {100, 0}, false, kInk, 2);
  const Shape half = line.drawn(0.5f);
  ASSERT_EQ(half.ops.size(), 1u);
  EXPECT_EQ(std::get<Stroke>(half.ops[0]).points, (std::vector<Point>{{0, 0}, {50, 0}}));
  EXPECT_EQ(line.drawn(1), line);
  // NaN counts as fully drawn, so a bad progress value shows the whole shape instead of losing it.
  EXPECT_EQ(line.drawn(NAN), line);
  EXPECT_EQ(line.trimmed(0, 1), line);
  EXPECT_TRUE(line.drawn(0).ops.empty());

  const Shape square = Shape{}.stroke_with({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kInk, 1, true, false);
  // The outline is 40 long including its closing edge, so the second half starts at 20, the corner
  // (10, 10), and runs through (0, 10) back to (0, 0). The piece must be open, or closing it would
  // draw a diagonal.
  const Shape tail = square.trimmed(0.5f, 1);
  ASSERT_EQ(tail.ops.size(), 1u);
  const Stroke& piece = std::get<Stroke>(tail.ops[0]);
  EXPECT_FALSE(piece.closed);
  EXPECT_EQ(piece.points, (std::vector<Point>{{10, 10}, {0, 10}, {0, 0}}));
}

TEST(Shape, FillsFadeInAfterTheStrokesBeforeThem) {
  Shape tick;
  tick.tag = 42;
  tick = std::move(tick).line({0, 0}, {100, 0}, true, kInk, 2).fill({{0, 0}, {1, 0}, {0, 1}}, kInk);
  // Returns the alpha of the fill, or nullopt when the trimmed shape has no fill op at all; it
  // also checks that trimming keeps the tag.
  auto fill_alpha = [&](float t) -> std::optional<float> {
    const Shape s = tick.drawn(t);
    EXPECT_EQ(s.tag, 42u);
    for (const Op& op : s.ops)
      if (auto* f = std::get_if<Fill>(&op)) return f->color.a;
    return std::nullopt;
  };
  EXPECT_FALSE(fill_alpha(0.91f));
  // The expected values fit a fade over the last 0.08 of the progress: (0.96 - 0.92) / 0.08 = 0.5,
  // with no fill yet at 0.91.
  EXPECT_FLOAT_EQ(*fill_alpha(0.96f), 0.5f);
  EXPECT_EQ(fill_alpha(1), 1);
}

TEST(Shape, OverlapCountsPieces) {
  EXPECT_FALSE(Shape{}.fill({{0, 0}, {1, 0}, {0, 1}}, kInk).overlaps());
  EXPECT_FALSE(Shape{}.line({0, 0}, {1, 0}, false, kInk, 1).overlaps());
  // Two segments meet at a joint and count as more than one piece, unlike the single line above.
  EXPECT_TRUE(Shape{}.stroke_with({{0, 0}, {1, 0}, {1, 1}}, kInk, 1, false, false).overlaps());
}

// Every triangle's outline bits must mark exactly the polygon's own edges.
void expect_masks_match(const std::vector<Triangle>& tris, size_t n) {
  for (const Triangle& t : tris) {
    const uint64_t v[3] = {t.a, t.b, t.c};
    for (int e = 0; e < 3; ++e) {
      // Bit e stands for the edge from corner e to the next corner. Indices are neighbours modulo
      // n, in either direction, so for n = 4 the edge 3-0 is outline while 0-2 is a diagonal.
      const uint64_t i = v[e], j = v[(e + 1) % 3];
      const bool outline = (i + 1) % n == j || (j + 1) % n == i;
      EXPECT_EQ(bool(t.outline_mask & (1u << e)), outline);
    }
  }
}

TEST(Triangulate, ConvexConcaveCollinearAndDegenerate) {
  EXPECT_TRUE(triangulate(std::vector<Point>{{0, 0}, {1, 1}}).empty());

  const std::vector<Point> quad{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto two = triangulate(quad);
  ASSERT_EQ(two.size(), 2u);
  expect_masks_match(two, 4);
  // The first two edges are outline; the third is the diagonal that both triangles share.
  EXPECT_EQ(two[0].outline_mask, 0b011u);
  EXPECT_EQ(two[1].outline_mask, 0b011u);

  // Clockwise winding works the same way.
  const std::vector<Point> clockwise(quad.rbegin(), quad.rend());
  EXPECT_EQ(triangulate(clockwise).size(), 2u);

  // A concave arrow: n - 2 triangles covering the area.
  const std::vector<Point> arrow{{0, 0}, {10, 5}, {0, 10}, {3, 5}};
  const auto arrow_tris = triangulate(arrow);
  ASSERT_EQ(arrow_tris.size(), 2u);
  expect_masks_match(arrow_tris, 4);
  // The outer triangle has area 10 * 10 / 2 = 50 and the notch at (3, 5) removes 10 * 3 / 2 = 15,
  // leaving 35. Overlapping triangles or one filling the notch would give a larger sum.
  float area = 0;
  for (const Triangle& t : arrow_tris) {
    const Point a = arrow[t.a], b = arrow[t.b], c = arrow[t.c];
    area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  EXPECT_FLOAT_EQ(area, 35);

  // A collinear vertex is never an ear tip; it is dropped once a pass finds no ear.
  const std::vector<Point> with_midpoint{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto tris = triangulate(with_midpoint);
  for (const Triangle& t : tris) {
    const Point a = with_midpoint[t.a], b = with_midpoint[t.b], c = with_midpoint[t.c];
    // The cross product is twice the signed area, so zero would mean a triangle squashed onto the
    // line through the midpoint.
    EXPECT_NE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0) << t.a << t.b << t.c;
  }
  EXPECT_GE(tris.size(), 2u);

  // A self-intersecting bow tie still yields triangles.
  const std::vector<Point> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_FALSE(triangulate(bow).empty());
}

}  // namespace
}  // namespace vorn::shape
