/*
 * Turns values into the float lanes that the engine moves, and back again. Lane access starts with
 * a length check that stops the program on a short slice. Colours go from sRGB through linear
 * light to OKLab and are scaled by alpha; reading undoes these steps in reverse.
 */
#include "vorn-motion/src/value.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"

namespace vorn_motion::value {

void require_lanes(size_t have, size_t need) {
  if (have < need) vorn::fatal("index out of bounds: animatable value needs more lanes than the slice holds");
}

float srgb_to_linear(float c) {
  // Negative input takes this straight part too, so pow never gets a negative base.
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

Oklab linear_to_oklab(float r, float g, float b) {
  const float l = 0.41222146f * r + 0.53633255f * g + 0.051445995f * b;
  const float m = 0.2119035f * r + 0.6806995f * g + 0.10739696f * b;
  const float s = 0.08830246f * r + 0.28171885f * g + 0.6299787f * b;
  // cbrt is defined for negative input, where pow with a fractional exponent would give NaN.
  const float l_ = std::cbrt(l), m_ = std::cbrt(m), s_ = std::cbrt(s);
  return {0.21045426f * l_ + 0.7936178f * m_ - 0.004072047f * s_,
          1.9779985f * l_ - 2.4285922f * m_ + 0.4505937f * s_,
          0.025904037f * l_ + 0.78277177f * m_ - 0.80867577f * s_};
}

std::array<float, 3> oklab_to_linear(float L, float a, float b) {
  const float l_ = L + 0.39633778f * a + 0.21580376f * b;
  const float m_ = L - 0.105561346f * a - 0.06385417f * b;
  const float s_ = L - 0.08948418f * a - 1.2914855f * b;
  // Cubing undoes the cube roots of linear_to_oklab and keeps the sign.
  const float l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  return {4.0767417f * l - 3.3077116f * m + 0.23096994f * s,
          -1.268438f * l + 2.6097574f * m - 0.34131938f * s,
          -0.0041960864f * l - 0.7034186f * m + 1.7076147f * s};
}

std::array<float, 3> Color::to_oklab(const Color& c) {
  const Oklab o = linear_to_oklab(srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b));
  return {o.l, o.a, o.b};
}

void Animatable<Vec2>::write_lanes(const Vec2& v, std::span<float> lanes) {
  require_lanes(lanes.size(), LANES);
  lanes[0] = v.x;
  lanes[1] = v.y;
}

Vec2 Animatable<Vec2>::read_lanes(std::span<const float> lanes) {
  require_lanes(lanes.size(), LANES);
  return {lanes[0], lanes[1]};
}

void Animatable<Rect>::write_lanes(const Rect& v, std::span<float> lanes) {
  require_lanes(lanes.size(), LANES);
  lanes[0] = v.x;
  lanes[1] = v.y;
  // A box at 10, 20 of size 30 by 40 gives lanes 10, 20, 40, 60.
  lanes[2] = v.x + v.width;
  lanes[3] = v.y + v.height;
}

Rect Animatable<Rect>::read_lanes(std::span<const float> lanes) {
  require_lanes(lanes.size(), LANES);
  // Nothing is clamped: if the right edge is at 8 while the left is at 10, the width is -2.
  return {lanes[0], lanes[1], lanes[2] - lanes[0], lanes[3] - lanes[1]};
}

bool edges_match(std::span<const float> lanes, const Rect& rect) {
  std::array<float, 4> wanted{};
  // Going through write_lanes gives the wanted edges the same rounding as the stored ones. A slice
  // that is too short is a plain mismatch here and does not stop the program.
  Animatable<Rect>::write_lanes(rect, wanted);
  return lanes.size() >= 4 && lanes[0] == wanted[0] && lanes[1] == wanted[1] && lanes[2] == wanted[2] &&
         lanes[3] == wanted[3];
}

void Animatable<Corners>::write_lanes(const Corners& v, std::span<float> lanes) {
  require_lanes(lanes.size(), LANES);
  std::copy(v.radii.begin(), v.radii.end(), lanes.begin());
}

Corners Animatable<Corners>::read_lanes(std::span<const float> lanes) {
  require_lanes(lanes.size(), LANES);
  Corners c;
  std::copy(lanes.begin(), lanes.begin() + 4, c.radii.begin());
  return c;
}

void Animatable<Color>::write_lanes(const Color& v, std::span<float> lanes) {
  require_lanes(lanes.size(), LANES);
  const auto lab = Color::to_oklab(v);
  // Alpha 0.5 halves all three, and alpha 0 makes them zero, so a transparent end adds no hue to a
  // mix.
  lanes[0] = lab[0] * v.a;
  lanes[1] = lab[1] * v.a;
  lanes[2] = lab[2] * v.a;
  lanes[3] = v.a;
}

Color Animatable<Color>::read_lanes(std::span<const float> lanes) {
  require_lanes(lanes.size(), LANES);
  const float alpha = lanes[3];
  // Dividing by an alpha this small would blow up the colour lanes, so the result is the default
  // transparent colour.
  if (alpha <= 0.000001f) return {};
  // The division uses alpha before it is capped: L 0.6 at alpha 1.2 gives 0.5, and the colour is
  // returned with alpha 1.
  const auto rgb = oklab_to_linear(lanes[0] / alpha, lanes[1] / alpha, lanes[2] / alpha);
  auto encode = [](float c) { return linear_to_srgb(std::clamp(c, 0.0f, 1.0f)); };
  return {encode(rgb[0]), encode(rgb[1]), encode(rgb[2]), std::min(alpha, 1.0f)};
}

}  // namespace vorn_motion::value
