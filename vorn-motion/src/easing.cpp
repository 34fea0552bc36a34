/*
 * Turns progress into an eased value and its slope, choosing the formula by the easing's variant
 * tag. A Bezier gives y in terms of a curve parameter, so the parameter whose x equals the
 * progress is solved for first, by Newton steps and then by bisection. Steps are flat and report
 * slope 0, and piecewise easings interpolate within the segment that holds the progress. Nothing
 * is cached, so each call depends on its arguments alone.
 */
#include "vorn-motion/src/easing.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"

namespace vorn_motion::easing {
namespace {

// dy/dx where the curve's x speed vanishes: a steep finite slope with the sign of dy.
float slope_of(float dy, float dx) {
  if (std::fabs(dx) < 0.000001f) {
    if (dy == 0.0f) return 0.0f;
    // copysign would turn a NaN into a finite 1000 and hide it.
    if (std::isnan(dy)) return dy;
    return std::copysign(1000.0f, dy);
  }
  return dy / dx;
}

// One Bezier coordinate as a polynomial in t, without a constant term because the curve starts at
// 0.
struct Poly {
  float a, b, c;
  float at(float t) const { return ((a * t + b) * t + c) * t; }
  float slope(float t) const { return (3.0f * a * t + 2.0f * b) * t + c; }
};

// The coefficients sum to 1, so the curve ends at 1. Inner points 0.42 and 0.58 give c = 1.26, b =
// -0.78, a = 0.52, and at(0.5) = 0.5.
Poly poly(float p1, float p2) {
  const float c = 3.0f * p1;
  const float b = 3.0f * (p2 - p1) - c;
  const float a = 1.0f - c - b;
  return {a, b, c};
}

}  // namespace

// Compares the points by value, so equal tables at different addresses match.
bool operator==(const Piecewise& a, const Piecewise& b) {
  return std::equal(a.points.begin(), a.points.end(), b.points.begin(), b.points.end());
}

ValueSlope CubicBezier::eval_with_slope(float p) const {
  const Poly x = poly(x1, x2);
  const Poly y = poly(y1, y2);
  if (p <= 0.0f) return {0.0f, slope_of(y.c, x.c)};
  if (p >= 1.0f) return {1.0f, slope_of(3.0f * y.a + 2.0f * y.b + y.c, 3.0f * x.a + 2.0f * x.b + x.c)};

  constexpr float kTolerance = 0.0000001f;
  float t = p;
  bool solved = false;
  for (int update = 0;; ++update) {
    const float err = x.at(t) - p;
    if (std::fabs(err) < kTolerance) {
      solved = true;
      break;
    }
    // The error is tested once more after the seventh update, before giving up.
    if (update == 7) break;
    const float d = x.slope(t);
    // Dividing by a nearly flat slope would throw t far away; bisection takes over instead.
    if (std::fabs(d) < 0.000001f) break;
    t -= err / d;
  }
  if (!solved) {
    // Halving needs x to rise with t, which holds while x1 and x2 lie in 0 to 1.
    float lo = 0.0f, hi = 1.0f;
    t = p;
    for (int i = 0; i < 40; ++i) {
      const float xt = x.at(t);
      if (std::fabs(xt - p) < kTolerance) break;
      if (xt < p) lo = t;
      else hi = t;
      t = (lo + hi) * 0.5f;
    }
  }
  return {y.at(t), slope_of(y.slope(t), x.slope(t))};
}

// With count 4 and p = 0.6, k is 2: JumpStart gives 3/4, JumpEnd 2/4, JumpNone 2/3 and JumpBoth
// 3/5.
float steps(uint16_t count, StepPosition position, float p) {
  const float n = count < 2 ? 1.0f : static_cast<float>(count);
  if (p >= 1.0f) return 1.0f;
  if (p <= 0.0f && (position == StepPosition::JumpEnd || position == StepPosition::JumpNone)) return 0.0f;
  const float k = std::floor(std::max(p, 0.0f) * n);
  float numerator, denominator;
  switch (position) {
    case StepPosition::JumpStart: numerator = k + 1.0f; denominator = n; break;
    case StepPosition::JumpNone: numerator = k; denominator = std::max(n - 1.0f, 1.0f); break;
    case StepPosition::JumpBoth: numerator = k + 1.0f; denominator = n + 1.0f; break;
    default: numerator = k; denominator = n; break;
  }
  // Just below 1, p * n can round up to n, which would take JumpStart to (n + 1) / n without the
  // cap.
  return std::clamp(std::min(numerator, denominator) / denominator, 0.0f, 1.0f);
}

ValueSlope piecewise(std::span<const Point> points, float p) {
  if (points.empty()) return {p, 1.0f};
  if (points.size() == 1) return {points[0].y, 0.0f};
  // std::clamp below is undefined if its lower bound exceeds its upper one.
  if (points.front().x > points.back().x) vorn::fatal("piecewise easing points must be in ascending x");
  p = std::clamp(p, points.front().x, points.back().x);
  const size_t at_or_below =
      std::upper_bound(points.begin(), points.end(), p, [](float v, const Point& pt) { return v < pt.x; }) -
      points.begin();
  // Keeps both g - 1 and g valid. Where two points share an x, the later one starts the segment,
  // so p on a jump takes the value after it; at the last x the final segment is used.
  const size_t g = at_or_below == 0 ? 1 : std::min(at_or_below, points.size() - 1);
  const Point& a = points[g - 1];
  const Point& b = points[g];
  const float width = b.x - a.x;
  // Reached when the last two points share an x and p is there.
  if (!(width > 0.0f)) return {b.y, 0.0f};
  const float slope = (b.y - a.y) / width;
  return {a.y + (p - a.x) * slope, slope};
}

ValueSlope eval_with_slope(const Easing& easing, float p) {
  switch (easing.index()) {
    case 0: return {p, 1.0f};
    case 1: return std::get<CubicBezier>(easing).eval_with_slope(p);
    case 2: {
      const Steps& s = std::get<Steps>(easing);
      return {steps(s.count, s.position, p), 0.0f};
    }
    default: return piecewise(std::get<Piecewise>(easing).points, p);
  }
}

}  // namespace vorn_motion::easing
