#pragma once
// The framework's colour: linear light, straight alpha. Blending and animation are physically
// even in linear light; conversion to sRGB happens only where colours leave the framework as
// text. Animated colours travel as premultiplied OKLab lanes.
#include <span>
#include <string>

namespace vorn::color {

struct Oklab {
  float l = 0, a = 0, b = 0, alpha = 0;
};

struct Color {
  float r = 0, g = 0, b = 0, a = 0;  // linear red, green, blue; straight alpha

  friend bool operator==(const Color&, const Color&) = default;

  // OKLab to linear RGB; each component clipped to [0, 1] (out-of-gamut is clipped, not mapped).
  static Color from_oklab(const Oklab& oklab);
  // "#rrggbbaa": sRGB-encoded channels, alpha without transfer, lowercase hex.
  std::string hex() const;

  // Four lanes: L×alpha, a×alpha, b×alpha, alpha. Fewer than four lanes stops the program.
  void write_lanes(std::span<float> lanes) const;
  static Color read_lanes(std::span<const float> lanes);
};

}  // namespace vorn::color

namespace vorn_motion::value {
template <class T>
struct Animatable;

template <>
struct Animatable<vorn::color::Color> {
  static constexpr size_t LANES = 4;
  static void write_lanes(const vorn::color::Color& v, std::span<float> lanes) { v.write_lanes(lanes); }
  static vorn::color::Color read_lanes(std::span<const float> lanes) {
    return vorn::color::Color::read_lanes(lanes);
  }
};
}  // namespace vorn_motion::value
