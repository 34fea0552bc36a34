#pragma once
// Small vector pictures: filled polygons and stroked polylines, painted in order. A shape can be
// trimmed to a fraction of its stroke length (to animate a drawing being drawn), and fills are
// triangulated by ear clipping every frame they are painted.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn/src/core/color/color.h"

namespace vorn::shape {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Fill {
  std::vector<Point> points;  // a polygon, at least 3 points
  color::Color color;
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Stroke {
  std::vector<Point> points;  // at least 2 points
  color::Color color;
  float width = 0;
  bool closed = false;  // a segment joins the last point to the first
  bool round = false;   // round ends, else butt ends
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

using Op = std::variant<Fill, Stroke>;

struct Subpath {
  std::vector<Point> points;
  bool closed = false;
  friend bool operator==(const Subpath&, const Subpath&) = default;
};

// Subpaths of lines and cubic curves; curves are flattened into points as they are added.
class Path {
 public:
  std::vector<Subpath> subpaths;

  Path& move_to(Point p);
  Path& line_to(Point p);
  Path& cubic_to(Point c1, Point c2, Point end);
  // The open subpath being built; a new one starting where the last ended when there is none.
  std::vector<Point>& current();
};

struct Shape {
  std::vector<Op> ops;
  // Data set where the shape is made; carried along unchanged by every operation here.
  uint64_t tag = 0;
  // The coordinate space the points are drawn in (width, height); absent: the element's box.
  std::optional<std::array<float, 2>> view_size;

  friend bool operator==(const Shape&, const Shape&) = default;

  Shape fill(std::vector<Point> points, color::Color color) &&;
  Shape stroke_with(std::vector<Point> points, color::Color color, float width, bool closed, bool round) &&;
  Shape line(Point from, Point to, bool round, color::Color color, float width) &&;
  Shape stroke_path(const Path& path, bool round, color::Color color, float width) &&;

  // Only the stroke length between the two fractions; fills fade in after the strokes before them.
  Shape trimmed(float from, float to) const;
  Shape drawn(float t) const;  // trimmed(0, t); NaN counts as 1
  bool overlaps() const;       // more than one piece
};

struct Triangle {
  uint64_t a = 0, b = 0, c = 0;
  uint32_t outline_mask = 0;  // bit 0: edge a-b is a polygon edge; bit 1: b-c; bit 2: c-a
  friend bool operator==(const Triangle&, const Triangle&) = default;
};

std::vector<Triangle> triangulate(std::span<const Point> polygon);

}  // namespace vorn::shape
