#pragma once
// Small geometry records shared by the layout algorithms.
#include <algorithm>
#include <cmath>
#include <optional>

namespace layout_engine {

template <class T>
struct Size {
  T width{};
  T height{};
  friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Per-side resolved lengths.
struct Edges {
  double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
};

// The space a parent offers a child in one axis.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  double value = 0.0;

  static AvailableSpace definite(double v) { return {Kind::Definite, v}; }
  static AvailableSpace min_content() { return {Kind::MinContent, 0.0}; }
  static AvailableSpace max_content() { return {Kind::MaxContent, 0.0}; }

  bool is_definite() const { return kind == Kind::Definite; }
  std::optional<double> as_optional() const {
    return is_definite() ? std::optional<double>(value) : std::nullopt;
  }
  AvailableSpace minus(double amount) const {
    return is_definite() ? definite(value - amount) : *this;
  }
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

inline std::optional<double> opt_add(std::optional<double> a, double b) {
  return a ? std::optional<double>(*a + b) : std::nullopt;
}
inline std::optional<double> opt_sub(std::optional<double> a, double b) {
  return a ? std::optional<double>(*a - b) : std::nullopt;
}
inline std::optional<double> opt_or(std::optional<double> a, std::optional<double> b) { return a ? a : b; }

// Clamps to [min, max] where given; min wins over max as CSS says.
inline double clamp_opt(double v, std::optional<double> lo, std::optional<double> hi) {
  if (hi && v > *hi) v = *hi;
  if (lo && v < *lo) v = *lo;
  return v;
}
inline std::optional<double> clamp_opt(std::optional<double> v, std::optional<double> lo, std::optional<double> hi) {
  return v ? std::optional<double>(clamp_opt(*v, lo, hi)) : std::nullopt;
}

}  // namespace layout_engine
