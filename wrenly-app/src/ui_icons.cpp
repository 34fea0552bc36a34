// The nine interface icons and the mark, drawn as vector shapes on a 24-unit grid and scaled to
// the requested size, so no image file ships with the application.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "wrenly-app/src/ui.h"

namespace wrenly_app::ui {

namespace {

using vorn::shape::Path;
using vorn::shape::Point;
using vorn::shape::Shape;

// One icon's drawing: every operation in the same colour and width, points given on the grid.
struct Pen {
  Shape shape;
  Color color;
  float scale = 1;
  float width = 1;

  Point at(Point p) const { return {p.x * scale, p.y * scale}; }
  std::vector<Point> scaled(std::vector<Point> points) const {
    for (Point& p : points) p = at(p);
    return points;
  }
  void open(std::vector<Point> points) {
    shape = std::move(shape).stroke_with(scaled(std::move(points)), color, width, false, true);
  }
  void closed(std::vector<Point> points) {
    shape = std::move(shape).stroke_with(scaled(std::move(points)), color, width, true, true);
  }
  void line(Point from, Point to) { open({from, to}); }
};

// The cog's outline: five points per tooth, from the valley before it round to the far flank.
std::vector<Point> cog() {
  struct Step {
    float radius, turn;
  };
  static constexpr Step kTooth[] = {{6.6f, -0.0625f}, {7, -0.034f}, {9.2f, -0.026f}, {9.2f, 0.026f}, {7, 0.034f}};
  std::vector<Point> points;
  points.reserve(40);
  for (int k = 0; k < 8; ++k) {
    const float t = float(k) / 8;
    for (const Step& s : kTooth) points.push_back(arc(12, 12, s.radius, t + s.turn, t + s.turn, 1).front());
  }
  return points;
}

void draw(Pen& pen, Icon id) {
  switch (id) {
    case Icon::Pencil:
      pen.closed({{15.5f, 4.5f}, {19.5f, 8.5f}, {8.5f, 19.5f}, {4, 20}, {4.5f, 15.5f}});
      pen.line({13, 7}, {17, 11});
      break;
    case Icon::Lines:
      pen.line({5, 7}, {19, 7});
      pen.line({5, 12}, {19, 12});
      pen.line({5, 17}, {13, 17});
      break;
    case Icon::Book:
      pen.open({{12, 7}, {8.5f, 5.2f}, {3.5f, 5.2f}, {3.5f, 17.8f}, {8.5f, 17.8f}, {12, 19.6f}});
      pen.open({{12, 7}, {15.5f, 5.2f}, {20.5f, 5.2f}, {20.5f, 17.8f}, {15.5f, 17.8f}, {12, 19.6f}});
      pen.line({12, 7}, {12, 19.6f});
      break;
    case Icon::Copy:
      // Already scaled by round_rect.
      pen.shape = std::move(pen.shape).stroke_with(round_rect(8.5f, 8.5f, 11.5f, 11.5f, 2.5f, pen.scale), pen.color,
                                                   pen.width, true, true);
      pen.open({{15.5f, 5.5f}, {15.5f, 4.5f}, {4.5f, 4.5f}, {4.5f, 15.5f}, {5.5f, 15.5f}});
      break;
    case Icon::Trash:
      pen.line({4, 6}, {20, 6});
      pen.line({9, 3}, {15, 3});
      pen.open({{6, 7}, {7, 21}, {17, 21}, {18, 7}});
      break;
    case Icon::Back:
      pen.open({{15, 6}, {9, 12}, {15, 18}});
      break;
    case Icon::Check:
      pen.line({5, 12.5f}, {10, 17.5f});
      pen.line({10, 17.5f}, {19, 7});
      break;
    case Icon::Undo: {
      pen.open({{8.5f, 5.5f}, {4.5f, 9.5f}, {8.5f, 13.5f}});
      Path path;
      path.move_to(pen.at({4.5f, 9.5f}))
          .line_to(pen.at({14, 9.5f}))
          .cubic_to(pen.at({20.5f, 9.5f}), pen.at({20.5f, 19}), pen.at({14, 19}))
          .line_to(pen.at({9.5f, 19}));
      pen.shape = std::move(pen.shape).stroke_path(path, true, pen.color, pen.width);
      break;
    }
    case Icon::Gear:
      pen.closed(cog());
      pen.open(arc(12, 12, 2.8f, 0, 1, 28));
      break;
  }
}

}  // namespace

std::vector<Point> arc(float cx, float cy, float r, float start, float end, int n) {
  const auto point = [&](float t) {
    const float angle = 2 * std::numbers::pi_v<float> * t;
    return Point{cx + r * std::cos(angle), cy + r * std::sin(angle)};
  };
  // Dividing by a count of 0 would hand NaN points to the canvas.
  if (n <= 0) return {point(start)};
  std::vector<Point> points;
  points.reserve(size_t(n) + 1);
  for (int i = 0; i <= n; ++i) points.push_back(point(start + (end - start) * float(i) / float(n)));
  return points;
}

std::vector<Point> round_rect(float x, float y, float w, float h, float r, float scale) {
  struct Corner {
    float cx, cy, from;
  };
  const Corner corners[] = {
      {x + w - r, y + r, 0.75f}, {x + w - r, y + h - r, 0}, {x + r, y + h - r, 0.25f}, {x + r, y + r, 0.5f}};
  std::vector<Point> points;
  points.reserve(32);
  for (const Corner& k : corners) {
    for (Point p : arc(k.cx, k.cy, r, k.from, k.from + 0.25f, 7)) points.push_back({p.x * scale, p.y * scale});
  }
  return points;
}

El icon(Icon id, Color color, float size) {
  const float scale = size / 24;
  Pen pen{Shape{}, color, scale, std::max(1.8f * scale, 1.3f)};
  draw(pen, id);
  return vorn::el::canvas(std::move(pen.shape)).size(size, size);
}

El mark(const Look& look, float size) {
  const Palette p = pal(look);
  const float scale = size / 24;
  // Unlike the icons, the mark's bars are not held to a minimum width: it scales as one picture.
  Pen bars{Shape{}, p.paper, scale, 2.3f * scale};
  bars.shape = std::move(bars.shape).fill(round_rect(2, 2, 20, 20, 6, scale), p.ink);
  bars.line({7.15f, 8.35f}, {16.85f, 8.35f});
  bars.line({7.15f, 12.55f}, {11.85f, 12.55f});
  bars.shape = std::move(bars.shape).fill(bars.scaled(arc(16.6f, 16.6f, 2.6f, 0, 1, 28)), p.accent);
  return vorn::el::canvas(std::move(bars.shape)).size(size, size);
}

}  // namespace wrenly_app::ui
