#pragma once
// Animatable value types and their lane layouts. The engine moves plain f32 lanes; each value
// type decides what its lanes mean. Colours animate as premultiplied OKLab so a fade between
// two colours neither darkens in the middle nor shifts hue when one end is transparent.
#include <array>
#include <cstddef>
#include <span>

namespace vorn_motion::value {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Animated by its edges (left, top, right, bottom), so a box that moves and resizes at once
// moves each edge on its own curve.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Corners {
  std::array<float, 4> radii{};
  friend bool operator==(const Corners&, const Corners&) = default;
};

// sRGB-encoded red, green, blue (0 to 1) with straight alpha.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
  // OKLab (L, a, b) of the colour; alpha is ignored.
  static std::array<float, 3> to_oklab(const Color& color);
};

struct Oklab {
  float l = 0, a = 0, b = 0;
};

// The standard sRGB transfer functions, per channel, in single precision.
float srgb_to_linear(float c);
float linear_to_srgb(float c);  // clamps c to [0, 1] first

// OKLab from linear sRGB and back, single precision with the published coefficients. No clamping.
Oklab linear_to_oklab(float r, float g, float b);
std::array<float, 3> oklab_to_linear(float l, float a, float b);

// How a value type maps to lanes. Specialised per type: LANES, write_lanes, read_lanes. A slice
// shorter than LANES is a broken invariant.
template <class T>
struct Animatable;

void require_lanes(size_t have, size_t need);  // stops the program when have < need

template <>
struct Animatable<float> {
  static constexpr size_t LANES = 1;
  static void write_lanes(float v, std::span<float> lanes) { require_lanes(lanes.size(), 1); lanes[0] = v; }
  static float read_lanes(std::span<const float> lanes) { require_lanes(lanes.size(), 1); return lanes[0]; }
};

template <>
struct Animatable<Vec2> {
  static constexpr size_t LANES = 2;
  static void write_lanes(const Vec2& v, std::span<float> lanes);
  static Vec2 read_lanes(std::span<const float> lanes);
};

template <>
struct Animatable<Rect> {
  static constexpr size_t LANES = 4;
  static void write_lanes(const Rect& v, std::span<float> lanes);
  static Rect read_lanes(std::span<const float> lanes);
};

// Whether frame lanes (x0, y0, x1, y1) hold exactly the edges `write_lanes` makes of `rect`.
// Rectangles read back from lanes carry widths made by subtraction, which can differ from a
// laid-out width in the last bit; comparing edges keeps "shows exactly this rectangle" exact.
bool edges_match(std::span<const float> lanes, const Rect& rect);

template <>
struct Animatable<Corners> {
  static constexpr size_t LANES = 4;
  static void write_lanes(const Corners& v, std::span<float> lanes);
  static Corners read_lanes(std::span<const float> lanes);
};

template <>
struct Animatable<Color> {
  static constexpr size_t LANES = 4;
  static void write_lanes(const Color& v, std::span<float> lanes);
  static Color read_lanes(std::span<const float> lanes);
};

}  // namespace vorn_motion::value
