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
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Point&, const Point&) = default;
};

// Per-side resolved lengths.
struct Edges {
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
};

// The space a parent offers a child in one axis.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0.0f;

  static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
  static AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }

  bool is_definite() const { return kind == Kind::Definite; }
  std::optional<float> as_optional() const {
    return is_definite() ? std::optional<float>(value) : std::nullopt;
  }
  AvailableSpace minus(float amount) const {
    return is_definite() ? definite(value - amount) : *this;
  }
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

inline std::optional<float> opt_add(std::optional<float> a, float b) {
  return a ? std::optional<float>(*a + b) : std::nullopt;
}
inline std::optional<float> opt_sub(std::optional<float> a, float b) {
  return a ? std::optional<float>(*a - b) : std::nullopt;
}
inline std::optional<float> opt_or(std::optional<float> a, std::optional<float> b) { return a ? a : b; }

// Clamps to [min, max] where given; min wins over max as CSS says.
inline float clamp_opt(float v, std::optional<float> lo, std::optional<float> hi) {
  if (hi && v > *hi) v = *hi;
  if (lo && v < *lo) v = *lo;
  return v;
}
inline std::optional<float> clamp_opt(std::optional<float> v, std::optional<float> lo, std::optional<float> hi) {
  return v ? std::optional<float>(clamp_opt(*v, lo, hi)) : std::nullopt;
}

}  // namespace layout_engine
