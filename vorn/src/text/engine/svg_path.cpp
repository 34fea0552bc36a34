/*
 * Reads SVG path data into absolute move, line, quadratic, cubic and close commands. parse drives
 * a Lexer that steps over separators after each number or flag, and keeps the current point, the
 * contour start and the last control points between commands. Arcs go through arc_to, which writes
 * them as cubics. Parsing stops at the first thing it cannot read and returns the commands
 * completed so far.
 */
#include "vorn/src/text/engine/svg_path.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace vorn::text::svg_path {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An elliptical arc as cubic curves, per the SVG arc implementation notes.
void arc_to(std::vector<Command>& out, Point from, float rx_in, float ry_in, float rotation, bool large, bool sweep,
            Point to) {
  // An arc between equal points adds nothing, and a zero radius turns it into a straight line.
  if (from == to) return;
  double rx = std::abs(double(rx_in)), ry = std::abs(double(ry_in));
  if (rx == 0 || ry == 0) {
    out.push_back({Command::LineTo, {to}});
    return;
  }
  const double phi = double(rotation) * std::numbers::pi / 180;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double dx = (double(from.x) - to.x) / 2, dy = (double(from.y) - to.y) / 2;
  // Half the chord, rotated into the ellipse's own axes.
  const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Radii too small to span the end points are enlarged until they just reach: with radius 1 from
  // (0, 0) to (4, 0), lambda is 4 and the radius becomes 2.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Rounding can push num slightly below zero when the radii only just fit; the max keeps the
  // square root real.
  double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two centres fit the same end points and radii; the pair of flags picks one of them.
  if (large == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cp * cx1 - sp * cy1 + (double(from.x) + to.x) / 2;
  const double cy = sp * cx1 + cp * cy1 + (double(from.y) + to.y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives the turn within half a circle either way; a full turn is added or taken off until
  // its sign agrees with sweep.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // Each cubic covers a quarter turn at most, so half a circle takes two. The small subtraction
  // keeps rounding error from adding an extra piece.
  const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / segments;
  // Length of the control arms relative to the derivative; for a quarter turn it is about 0.5523.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t) {
    double ex = rx * std::cos(t), ey = ry * std::sin(t);
    return std::pair{cp * ex - sp * ey + cx, sp * ex + cp * ey + cy};
  };
  auto derivative = [&](double t) {
    double ex = -rx * std::sin(t), ey = ry * std::cos(t);
    return std::pair{cp * ex - sp * ey, sp * ex + cp * ey};
  };
  for (int i = 0; i < segments; ++i) {
    double t0 = theta + step * i, t1 = t0 + step;
    auto [x0, y0] = point(t0);
    auto [xe, ye] = point(t1);
    auto [d0x, d0y] = derivative(t0);
    auto [d1x, d1y] = derivative(t1);
    // The last piece ends on the given point itself, so rounding in the trigonometry leaves no gap
    // before the next command.
    Point end = i + 1 == segments ? to : Point{float(xe), float(ye)};
    out.push_back({Command::CubicTo,
                   {{float(x0 + k * d0x), float(y0 + k * d0y)}, {float(xe - k * d1x), float(ye - k * d1y)}, end}});
  }
}

}  // namespace

void Lexer::skip_separators() {
  while (position_ < data_.size() && is_separator(data_[position_])) ++position_;
}

// Takes one comma at most. In "1,,2" the second comma is left in place and the next number fails.
void Lexer::skip_separators_and_comma() {
  skip_separators();
  if (position_ < data_.size() && data_[position_] == ',') {
    ++position_;
    skip_separators();
  }
}

// Takes the longest number at the position, so "1.5.5" reads as 1.5 and .5, and "10-5" as 10 and
// -5. On failure the position goes back to where it was.
std::optional<float> Lexer::number() {
  const size_t start = position_;
  size_t i = position_;
  if (i < data_.size() && (data_[i] == '+' || data_[i] == '-')) ++i;
  size_t digits = 0;
  while (i < data_.size() && is_digit(data_[i])) ++i, ++digits;
  if (i < data_.size() && data_[i] == '.') {
    ++i;
    while (i < data_.size() && is_digit(data_[i])) ++i, ++digits;
  }
  if (digits == 0) {
    position_ = start;
    return std::nullopt;
  }
  // The exponent is taken only when digits follow it; otherwise the "e" stays in the input for the
  // caller.
  if (i < data_.size() && (data_[i] == 'e' || data_[i] == 'E')) {
    size_t j = i + 1;
    if (j < data_.size() && (data_[j] == '+' || data_[j] == '-')) ++j;
    if (j < data_.size() && is_digit(data_[j])) {
      while (j < data_.size() && is_digit(data_[j])) ++j;
      i = j;
    }
  }
  // strtof needs a terminated string, which a string_view does not promise, hence the copy.
  std::string text(data_.substr(start, i - start));
  char* end = nullptr;
  float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) {
    position_ = start;
    return std::nullopt;
  }
  position_ = i;
  skip_separators_and_comma();
  return value;
}

// Reads a single character, so flags may run into what follows: "0110" gives the flags 0 and 1 and
// then the number 10.
std::optional<bool> Lexer::flag() {
  if (position_ >= data_.size() || (data_[position_] != '0' && data_[position_] != '1')) return std::nullopt;
  bool value = data_[position_] == '1';
  ++position_;
  skip_separators_and_comma();
  return value;
}

std::vector<Command> parse(std::string_view data) {
  std::vector<Command> out;
  Lexer lx(data);
  lx.skip_separators();
  char command = 0;  // the command in effect
  char previous = 0;  // the last command executed
  Point current, start, last_cubic, last_quad;
  auto known = std::string_view("MmLlHhVvCcSsQqTtAaZz");
  while (!lx.done()) {
    char c = lx.peek();
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      if (known.find(c) == std::string_view::npos) break;
      // A path has to begin with a move.
      if (command == 0 && c != 'M' && c != 'm') break;
      command = c;
      lx.advance();
      lx.skip_separators();
    } else if (is_digit(c) || c == '+' || c == '-' || c == '.') {
      // A number here repeats the command in effect. There is nothing to repeat before the first
      // command or after a close.
      if (command == 0 || command == 'Z' || command == 'z') break;
      // Further pairs after a move are lines: "M0 0 10 10" moves to (0, 0) and draws to (10, 10).
      if (command == 'M') command = 'L';
      else if (command == 'm') command = 'l';
    } else {
      break;
    }
    const bool relative = command >= 'a';
    // Fixed for the whole command, so the three points of a "c" are all relative to the point
    // where it starts.
    const Point base = relative ? current : Point{0, 0};
    auto pair = [&]() -> std::optional<Point> {
      auto x = lx.number();
      if (!x) return std::nullopt;
      auto y = lx.number();
      if (!y) return std::nullopt;
      return Point{*x + base.x, *y + base.y};
    };
    auto reflect = [&](Point control, bool applies) {
      // Mirrors the control through the current point: with current (10, 0), a control at (8, 3)
      // gives (12, -3). When it does not apply, the current point serves as the control.
      return applies ? Point{2 * current.x - control.x, 2 * current.y - control.y} : current;
    };
    // Clearing this bit makes the letter upper case, so both forms share one case below.
    const char upper = char(command & ~0x20);
    switch (upper) {
      case 'M': {
        auto p = pair();
        if (!p) return out;
        out.push_back({Command::MoveTo, {*p}});
        current = start = *p;
        break;
      }
      case 'L': {
        auto p = pair();
        if (!p) return out;
        out.push_back({Command::LineTo, {*p}});
        current = *p;
        break;
      }
      case 'H': {
        auto x = lx.number();
        if (!x) return out;
        current = {*x + base.x, current.y};
        out.push_back({Command::LineTo, {current}});
        break;
      }
      case 'V': {
        auto y = lx.number();
        if (!y) return out;
        current = {current.x, *y + base.y};
        out.push_back({Command::LineTo, {current}});
        break;
      }
      case 'C': {
        auto c1 = pair();
        // Each read depends on the one before, so an incomplete command adds nothing to the
        // output.
        auto c2 = c1 ? pair() : std::nullopt;
        auto e = c2 ? pair() : std::nullopt;
        if (!e) return out;
        out.push_back({Command::CubicTo, {*c1, *c2, *e}});
        last_cubic = *c2;
        current = *e;
        break;
      }
      case 'S': {
        auto c2 = pair();
        auto e = c2 ? pair() : std::nullopt;
        if (!e) return out;
        // Only a preceding C or S leaves a cubic control worth mirroring.
        bool follows = previous == 'C' || previous == 'S';
        out.push_back({Command::CubicTo, {reflect(last_cubic, follows), *c2, *e}});
        last_cubic = *c2;
        current = *e;
        break;
      }
      case 'Q': {
        auto c1 = pair();
        auto e = c1 ? pair() : std::nullopt;
        if (!e) return out;
        out.push_back({Command::QuadTo, {*c1, *e}});
        last_quad = *c1;
        current = *e;
        break;
      }
      case 'T': {
        auto e = pair();
        if (!e) return out;
        Point control = reflect(last_quad, previous == 'Q' || previous == 'T');
        out.push_back({Command::QuadTo, {control, *e}});
        // The derived control is stored, so a run of T commands keeps mirroring from one to the
        // next.
        last_quad = control;
        current = *e;
        break;
      }
      case 'A': {
        auto rx = lx.number();
        auto ry = rx ? lx.number() : std::nullopt;
        auto rotation = ry ? lx.number() : std::nullopt;
        auto large = rotation ? lx.flag() : std::nullopt;
        auto sweep = large ? lx.flag() : std::nullopt;
        auto e = sweep ? pair() : std::nullopt;
        if (!e) return out;
        arc_to(out, current, *rx, *ry, *rotation, *large, *sweep, *e);
        current = *e;
        break;
      }
      case 'Z': {
        out.push_back({Command::Close, {}});
        // A command that follows without a new move starts from the contour's first point.
        current = start;
        lx.skip_separators_and_comma();
        break;
      }
    }
    // Stored in upper case, so an "s" after a "C" still counts as following a cubic.
    previous = upper;
  }
  return out;
}

}  // namespace vorn::text::svg_path
