/*
 * Builds line art as an ordered list of fills and strokes, shows part of it by drawn length, and
 * splits polygons into triangles. Path gathers points, with curves already flattened, and
 * stroke_path copies them into strokes. The builder methods consume the shape and hand it back so
 * that calls chain, quietly dropping input too small to draw. Trimming treats the strokes, in op
 * order, as one continuous length, so that order decides what appears first and when a fill fades
 * in. Triangulation stands apart: it takes bare points and returns indices into them.
 */
#include "vorn/src/view/el/shape.h"

#include <algorithm>
#include <cmath>

namespace vorn::shape {

namespace {

float distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

Point lerp(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

float cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

float stroke_length(const Stroke& s) {
  if (s.points.size() < 2) return 0;
  float total = 0;
  for (size_t i = 0; i + 1 < s.points.size(); ++i) total += distance(s.points[i], s.points[i + 1]);
  if (s.closed && s.points.size() > 2) total += distance(s.points.back(), s.points.front());
  return total;
}

float op_length(const Op& op) {
  const auto* stroke = std::get_if<Stroke>(&op);
  return stroke ? stroke_length(*stroke) : 0.0f;
}

// The point `at` along the polyline; a zero-length segment gives its first point.
Point point_at(const std::vector<Point>& points, float at) {
  // Points must not be empty, since a distance past the end falls through to the last point. A
  // distance below zero is clamped to the first.
  float walked = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const float length = distance(points[i], points[i + 1]);
    if (at <= walked + length) {
      const float t = length > 0 ? (at - walked) / length : 0.0f;
      return lerp(points[i], points[i + 1], std::clamp(t, 0.0f, 1.0f));
    }
    walked += length;
  }
  return points.back();
}

// The part of a stroke between two distances along it, as an open stroke.
Stroke cut(const Stroke& stroke, float from, float to) {
  std::vector<Point> points = stroke.points;
  if (stroke.closed) points.push_back(points.front());  // walk the closing segment too
  Stroke piece{{}, stroke.color, stroke.width, false, stroke.round};
  piece.points.push_back(point_at(points, from));
  float walked = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    walked += distance(points[i - 1], points[i]);
    // Both bounds are strict because the two cut points are added separately; a vertex lying
    // exactly on one would otherwise appear twice.
    if (walked > from && walked < to) piece.points.push_back(points[i]);
  }
  piece.points.push_back(point_at(points, to));
  return piece;
}

}  // namespace

// The returned reference points into subpaths, so adding another subpath may invalidate it. After
// a closed subpath, drawing goes on in a new one that starts at the closed one's last point; with
// no subpath yet it starts at the origin.
std::vector<Point>& Path::current() {
  if (!subpaths.empty() && !subpaths.back().closed) return subpaths.back().points;
  const Point start = subpaths.empty() ? Point{} : subpaths.back().points.back();
  subpaths.push_back({{start}, false});
  return subpaths.back().points;
}

Path& Path::move_to(Point p) {
  // Repeated moves collapse into the last one.
  if (!subpaths.empty() && !subpaths.back().closed && subpaths.back().points.size() == 1) {
    subpaths.back().points[0] = p;
  } else {
    subpaths.push_back({{p}, false});
  }
  return *this;
}

Path& Path::line_to(Point p) {
  current().push_back(p);
  return *this;
}

Path& Path::cubic_to(Point c1, Point c2, Point end) {
  // Copied by value before current() runs, as that call may add a subpath and move the storage.
  const Point s = subpaths.empty() || subpaths.back().points.empty() ? Point{} : subpaths.back().points.back();
  const float polygon = distance(s, c1) + distance(c1, c2) + distance(c2, end);
  // The segment count grows with the square root of the control polygon's length: 40 points give
  // 0.5 * sqrt(400) = 10 segments. A zero length still gives one, which adds the end point.
  const int segments = std::clamp(int(std::ceil(0.5f * std::sqrt(polygon / 0.1f))), 1, 256);
  std::vector<Point>& points = current();
  // Starts at 1 because the point for t = 0 already ends the current subpath.
  for (int j = 1; j <= segments; ++j) {
    const float t = float(j) / float(segments);
    const float u = 1 - t;
    const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    points.push_back({b0 * s.x + b1 * c1.x + b2 * c2.x + b3 * end.x, b0 * s.y + b1 * c1.y + b2 * c2.y + b3 * end.y});
  }
  return *this;
}

Shape Shape::fill(std::vector<Point> points, color::Color color) && {
  if (points.size() >= 3) ops.emplace_back(Fill{std::move(points), color});
  return std::move(*this);
}

Shape Shape::stroke_with(std::vector<Point> points, color::Color color, float width, bool closed, bool round) && {
  if (width > 0 && points.size() >= 2) ops.emplace_back(Stroke{std::move(points), color, width, closed, round});
  return std::move(*this);
}

Shape Shape::line(Point from, Point to, bool round, color::Color color, float width) && {
  if (width > 0) ops.emplace_back(Stroke{{from, to}, color, width, false, round});
  return std::move(*this);
}

Shape Shape::stroke_path(const Path& path, bool round, color::Color color, float width) && {
  if (width <= 0) return std::move(*this);
  for (const Subpath& sub : path.subpaths)
    if (sub.points.size() >= 2) ops.emplace_back(Stroke{sub.points, color, width, sub.closed, round});
  return std::move(*this);
}

Shape Shape::trimmed(float from, float to) const {
  // NaN falls back to the open end of the range, so an undefined progress shows the whole shape.
  from = std::isnan(from) ? 0.0f : std::clamp(from, 0.0f, 1.0f);
  to = std::isnan(to) ? 1.0f : std::clamp(to, 0.0f, 1.0f);
  if (from <= 0 && to >= 1) return *this;

  float total = 0;
  for (const Op& op : ops) total += op_length(op);
  const float start = from * total, end = to * total;

  Shape out;
  out.tag = tag;
  float before = 0;  // stroke length of the ops before this one
  for (const Op& op : ops) {
    if (const auto* fill = std::get_if<Fill>(&op)) {
      // A fill that follows strokes fades in while the drawn length covers their last 8 points.
      float shown;
      if (total <= 0) {
        // With no stroke length to measure against, the fill's opacity follows the end fraction
        // directly.
        shown = to;
      } else if (before <= 0) {
        shown = 1;
      } else {
        // With 40 points of stroke before the fill and 34 drawn, the opacity is scaled by (34 -
        // 32) / 8 = 0.25. The window shrinks to the stroke length when that is below 8, so the
        // fade never starts before the strokes do.
        const float window = std::min(before, 8.0f);
        shown = std::clamp((end - (before - window)) / window, 0.0f, 1.0f);
      }
      if (shown > 0) {
        Fill faded = *fill;
        faded.color.a *= shown;
        out.ops.emplace_back(std::move(faded));
      }
      continue;
    }
    const auto& stroke = std::get<Stroke>(op);
    const float length = stroke_length(stroke);
    // For strokes of 60 and 40 trimmed from 0.5 to 1, the range is 50 to 100: the first is cut to
    // its last 10 points, the second is kept whole. A stroke kept whole stays closed if it was.
    if (before >= start && before + length <= end) {
      out.ops.push_back(stroke);
    } else if (before < end && before + length > start) {
      // A zero-length stroke never gets here, as it would have passed the test above, so cut has
      // at least two points to walk. The end may lie beyond this stroke; point_at then stops at
      // its last point.
      Stroke piece = cut(stroke, std::max(start - before, 0.0f), end - before);
      if (piece.points.size() >= 2) out.ops.emplace_back(std::move(piece));
    }
    before += length;
  }
  return out;
}

Shape Shape::drawn(float t) const { return trimmed(0, std::isnan(t) ? 1.0f : t); }

// Counts segments and fills without looking at geometry, so it means that pieces could overlap.
// One straight line gives false; an open stroke of three points already gives true.
bool Shape::overlaps() const {
  size_t pieces = 0;
  for (const Op& op : ops) {
    if (const auto* stroke = std::get_if<Stroke>(&op)) {
      const size_t n = stroke->points.size();
      pieces += stroke->closed ? n : (n > 0 ? n - 1 : 0);
    } else {
      pieces += 1;
    }
  }
  return pieces > 1;
}

std::vector<Triangle> triangulate(std::span<const Point> polygon) {
  const size_t n = polygon.size();
  std::vector<Triangle> out;
  if (n < 3) return out;

  float area2 = 0;
  for (size_t i = 0; i < n; ++i) area2 += cross(polygon[i], polygon[(i + 1) % n]);
  // The sign of twice the area gives the winding, which the ear and containment tests below
  // compare against, so either direction works.
  const bool positive = area2 > 0;

  auto is_edge = [n](uint64_t i, uint64_t j) { return (i + 1) % n == j || (j + 1) % n == i; };
  auto emit = [&](uint64_t a, uint64_t b, uint64_t c) {
    // The mask marks which sides lie on the polygon's outline. Clipping corner 0 of a square emits
    // (3, 0, 1) with mask 3: sides 3-0 and 0-1 are outline, 1-3 is a diagonal.
    const uint32_t mask = (is_edge(a, b) ? 1u : 0u) | (is_edge(b, c) ? 2u : 0u) | (is_edge(c, a) ? 4u : 0u);
    out.push_back({a, b, c, mask});
  };
  // Inside or on the triangle (a, b, c) of the polygon's winding.
  auto covers = [&](Point a, Point b, Point c, Point q) {
    const float e0 = cross(sub(b, a), sub(q, a)), e1 = cross(sub(c, b), sub(q, b)), e2 = cross(sub(a, c), sub(q, c));
    return positive ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
  };

  std::vector<uint64_t> remaining(n);
  for (size_t i = 0; i < n; ++i) remaining[i] = i;
  size_t h = 0, failed = 0;
  while (remaining.size() > 3) {
    const size_t count = remaining.size();
    h %= count;
    const uint64_t prev = remaining[(h + count - 1) % count], cur = remaining[h], next = remaining[(h + 1) % count];
    const Point p = polygon[prev], c = polygon[cur], q = polygon[next];
    const float corner = cross(sub(c, p), sub(q, p));
    // An ear must turn the same way as the polygon; reflex and collinear corners fail here, and a
    // zero total area rules out every corner.
    bool ear = corner != 0 && (corner > 0) == (area2 > 0) && area2 != 0;
    if (ear) {
      for (uint64_t other : remaining) {
        if (other == prev || other == cur || other == next) continue;
        if (covers(p, c, q, polygon[other])) {
          ear = false;
          break;
        }
      }
    }
    if (ear) {
      emit(prev, cur, next);
      // After the erase h already refers to the following vertex; the modulo at the top of the
      // loop wraps it if the last one was removed.
      remaining.erase(remaining.begin() + ptrdiff_t(h));
      failed = 0;
      continue;
    }
    // Waits for a full pass without an ear, so that a collinear vertex is first left in place to
    // serve as a corner of a neighbouring triangle.
    if (failed >= count && corner == 0) {
      // A collinear vertex nobody could clip: drop it.
      remaining.erase(remaining.begin() + ptrdiff_t(h));
      failed = 0;
      continue;
    }
    h = (h + 1) % count;
    // Bounds the loop: each removal resets the count, and two passes without one end the search.
    if (++failed > 2 * count) {
      // Self-intersecting input: finish with a fan.
      for (size_t o = 2; o < count; ++o) emit(remaining[0], remaining[o - 1], remaining[o]);
      return out;
    }
  }
  emit(remaining[0], remaining[1], remaining[2]);
  return out;
}

}  // namespace vorn::shape
