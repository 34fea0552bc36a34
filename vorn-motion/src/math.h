#pragma once
// The engine's own exponential, sine and cosine. Every motion layer is evaluated with these, not
// the platform's: near critical damping the two over-damped terms nearly cancel and amplify any
// difference in e^x by orders of magnitude, and the GPU spring shader runs the same polynomials,
// so the CPU and the GPU must agree to the bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn_motion::math {

// Round half away from zero (as std::round) for values well inside the int64 range, through an
// integer conversion instead of a library call: this sits on every lane of every frame.
inline int64_t round_half_away(double y) {
  int64_t i = static_cast<int64_t>(y);  // truncates toward zero
  const double rest = y - static_cast<double>(i);
  if (rest >= 0.5) ++i;
  else if (rest <= -0.5) --i;
  return i;
}

// The steps after and before range reduction, shared with the four-lane forms (math4.h): F is
// float or four floats, D double or two doubles.
// e^r on |r| <= ln 2 / 2 after x = k ln 2 + r (ln 2 taken off in two parts).
template <class F>
[[gnu::always_inline]] inline F exp_reduced(F x, F k) {
  const F r = x - 0.69314575f * k - 0.0000014286068f * k;
  const F r2 = r * r;
  const F r4 = r2 * r2;
  const F r6 = r4 * r2;
  return 1.0f + r + r2 * (0.5f + r / 6.0f) + r4 * (1.0f / 24.0f + r / 120.0f) + r6 / 720.0f;
}
// The remainder of `a` after q quarter turns (pi/2 in two parts).
template <class D>
[[gnu::always_inline]] inline D quarter_turns_off(D a, D q) {
  return a - q * 1.5707963267341256 - q * 6.077100506506192e-11;
}
// Sine and cosine of the remainder r, before the quadrant picks their signs.
template <class F>
[[gnu::always_inline]] inline void sin_cos_reduced(F r, F& s, F& c) {
  const F r2 = r * r;
  const F r3 = r2 * r;
  const F r5 = r3 * r2;
  const F r7 = r5 * r2;
  const F r9 = r7 * r2;
  const F r4 = r2 * r2;
  const F r6 = r4 * r2;
  const F r8 = r6 * r2;
  const F r10 = r8 * r2;
  s = r - 0.16666667f * r3 + 0.008333334f * r5 - 0.0001984127f * r7 + 2.7557319e-6f * r9;
  c = 1.0f - 0.5f * r2 + 0.041666668f * r4 - 0.0013888889f * r6 + 2.4801588e-5f * r8 - 2.755732e-7f * r10;
}

// e^x in single precision: range reduction by ln 2 (taken off in two parts), then a degree-6
// polynomial. Below -87 gives 0, above 88 gives +inf.
[[gnu::always_inline]] inline float exp(float x) {
  if (x < -87.0f) return 0.0f;
  if (x > 88.0f) return std::numeric_limits<float>::infinity();
  if (std::isnan(x)) return x;
  // |x * log2 e| < 128 here, so the integer conversion is exact and the remainder too.
  const float scaled = x * 1.442695f;
  int32_t whole = static_cast<int32_t>(scaled);  // truncates toward zero
  const float rest = scaled - static_cast<float>(whole);
  if (rest >= 0.5f) ++whole;
  else if (rest <= -0.5f) --whole;
  const float poly = exp_reduced(x, static_cast<float>(whole));
  // k lies in [-126, 127] here, so 2^k is a normal float built straight from its exponent bits.
  const float two_k = std::bit_cast<float>(static_cast<uint32_t>(whole + 127) << 23);
  return two_k * poly;
}

struct SinCos {
  float sin = 0, cos = 0;
};

// Sine and cosine of an f32 angle: the argument is widened to f64 and reduced by multiples of
// pi/2 there (pi/2 in two parts), the remainder is evaluated in f32 and the quadrant picks the
// signs.
[[gnu::always_inline]] inline SinCos sin_cos(float angle) {
  const double a = angle;
  const double turns = a * 0.6366197723675814;
  if (!std::isfinite(turns)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan};
  }
  // Beyond 2^62 every double is a whole multiple of 4, so its quadrant is 0.
  const bool small = std::fabs(turns) < 4.0e18;
  const int64_t whole = small ? round_half_away(turns) : 0;
  const double q = small ? static_cast<double>(whole) : turns;
  float s, c;
  sin_cos_reduced(static_cast<float>(quarter_turns_off(a, q)), s, c);
  switch (whole & 3) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

}  // namespace vorn_motion::math
