#pragma once
// Easing curves of timed animations: progress in, eased value and its slope out.
#include <cstdint>
#include <span>
#include <variant>

namespace vorn_motion::easing {

struct ValueSlope {
  float value = 0, slope = 0;
};

struct Linear {
  friend bool operator==(const Linear&, const Linear&) = default;
};

// A cubic Bezier from (0, 0) to (1, 1) with inner control points (x1, y1) and (x2, y2).
struct CubicBezier {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  friend bool operator==(const CubicBezier&, const CubicBezier&) = default;
  // (y, dy/dx) at x = p.
  ValueSlope eval_with_slope(float p) const;
};

enum class StepPosition : uint8_t { JumpStart = 0, JumpEnd = 1, JumpNone = 2, JumpBoth = 3 };

struct Steps {
  uint16_t count = 1;
  StepPosition position = StepPosition::JumpEnd;
  friend bool operator==(const Steps&, const Steps&) = default;
};

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Straight segments through points in ascending x. The points are held by reference: they must
// outlive every easing that names them (in practice they are static tables).
struct Piecewise {
  std::span<const Point> points;
  friend bool operator==(const Piecewise& a, const Piecewise& b);
};

// Tags 0 to 3 in this order.
using Easing = std::variant<Linear, CubicBezier, Steps, Piecewise>;

inline constexpr CubicBezier kEaseInOut{0.42f, 0.0f, 0.58f, 1.0f};

// (value, slope) for progress p: Linear (p, 1); Steps (step value, 0).
ValueSlope eval_with_slope(const Easing& easing, float p);
inline float eval(const Easing& easing, float p) { return eval_with_slope(easing, p).value; }

float steps(uint16_t count, StepPosition position, float p);
ValueSlope piecewise(std::span<const Point> points, float p);

}  // namespace vorn_motion::easing
