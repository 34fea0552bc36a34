/*
 * Pure functions of a sample point that return signed distances (negative inside) or coverage from
 * 0 to 1, which a caller multiplies together. A clip record is decoded once by unpack_clip, then
 * read per pixel by clip_alpha, which fades the four sides with ramp and cuts the corners with
 * sd_rounded. A shadow sums shadow_x rows weighted by gaussian, a triangle multiplies or tests its
 * three edges, and a dashed ring passes ring_arc's position and length on to dash_cov. The one
 * piece of kept state is the argument cached in erf_saturation.
 */
#pragma once
// The uber shader's shared maths, ported line for line from its WGSL (f32 throughout): clip
// coverage with fades and packed radii, rounded and continuous box distances, the Gaussian
// shadow integral, strokes, triangles, ring arcs and dashes.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sys/gpu/cpu/kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gpu::cpu::uber {

struct V2 {
  float x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline V2 operator*(V2 a, V2 b) { return {a.x * b.x, a.y * b.y}; }
inline V2 operator/(V2 a, V2 b) { return {a.x / b.x, a.y / b.y}; }
inline V2 vabs(V2 a) { return {std::fabs(a.x), std::fabs(a.y)}; }
inline V2 vmax(V2 a, float s) { return {std::max(a.x, s), std::max(a.y, s)}; }
inline float length(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

struct V4 {
  float x = 0, y = 0, z = 0, w = 0;
};
inline V4 operator*(V4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline V4 operator+(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline V4 mix(V4 a, V4 b, float t) { return a + (V4{b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w} * t); }

constexpr float CONTINUOUS_K = 1.52866483f;
// What the four slices in shadow add up to far inside the box, where a row's own factor is 1: they
// sit at ±0.75 and ±2.25 sigma, so 1.5 × 2 × (0.30114 + 0.03174) = 0.99863. The shortcut there
// therefore joins the summed region without a visible step.
constexpr float SHADOW_INSIDE = 0.99863125f;
constexpr float PI = 3.14159265f;

inline float bits_to_float(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Bits 29 and 30 both set mark the packed form; a plain float with them set would be at least
// 2^65, so no usable radius collides. Packed, four 7-bit fields count steps of 0.5 (up to 63.5)
// or, with bit 28, of 2 (up to 254), and bit 31 negates the four. Otherwise the word is one float
// radius shared by the corners.
inline V4 unpack_clip_radii(std::uint32_t w) {
  if ((w & 0x60000000u) == 0x60000000u) {
    float step = (w & 0x10000000u) ? 2.0f : 0.5f;
    float sign = (w & 0x80000000u) ? -1.0f : 1.0f;
    return {float(w & 127u) * step * sign, float((w >> 7) & 127u) * step * sign,
            float((w >> 14) & 127u) * step * sign, float((w >> 21) & 127u) * step * sign};
  }
  float r = bits_to_float(w);
  return {r, r, r, r};
}

// The curve takes up e = 1.52866 r along both sides, more than a circular corner's r. Within that
// square its reach from the inner corner is a polynomial in the angle, even in u and so symmetric
// about the diagonal: r = 10 gives e = 15.29 and a reach of 17.52 on the diagonal, falling back to
// about e at the sides.
inline float sd_continuous(V2 p, V2 half, float r) {
  float e = CONTINUOUS_K * r;
  V2 q = half - vabs(p);
  V2 v{e - q.x, e - q.y};
  if (v.x <= 0.0f || v.y <= 0.0f) return std::max(-q.x, -q.y);
  float u = std::atan2(v.y, v.x) * (4.0f / PI) - 1.0f;
  float u2 = u * u;
  return length(v) - e * (1.14602295f + u2 * (-0.37573161f + u2 * (0.30796609f - 0.07724354f * u2)));
}

// `p` is relative to the box's centre with y downwards, so radii run top left, top right, bottom
// right, bottom left. A negative radius selects the continuous corner. Either kind is capped at
// the shorter half side: half {50, 20} with radius 30 uses 20 and becomes a pill.
inline float sd_rounded(V2 p, V2 half, V4 radii) {
  float r = p.x > 0.0f ? (p.y > 0.0f ? radii.z : radii.y) : (p.y > 0.0f ? radii.w : radii.x);
  float m = std::min(half.x, half.y);
  if (r < 0.0f) return sd_continuous(p, half, std::min(-r, m));
  r = std::min(r, m);
  V2 q = vabs(p) - half + V2{r, r};
  return std::min(std::max(q.x, q.y), 0.0f) + length(vmax(q, 0.0f)) - r;
}

// std::floor without a library call (SSE2 has no rounding instruction), equal to it for every
// float: beyond 2^23 (and for NaN and infinities) a float is already whole, and below it the
// truncation to int is exact.
inline float floor_exact(float v) {
  // Written as a negated comparison so that NaN returns here too; converting it to int would be
  // undefined.
  if (!(std::fabs(v) < 8388608.0f)) return v;
  const float t = float(int(v));
  if (t == v) return v;  // keeps the sign of -0
  // Truncation goes towards zero, so a negative fraction lands one too high: -2.5 gives -2, then
  // -3.
  return t > v ? t - 1.0f : t;
}

// The sign of `f` picks the shape and its size the width, measured inwards from the edge at d = 0.
// With d = 2, a width of -8 gives a linear 0.25 and 8 gives a smoothed 0.156. Zero must be handled
// first, as it would divide by zero; it means a one-pixel edge centred on d = 0.
inline float ramp(float d, float f) {
  if (f == 0.0f) return clamp01(d + 0.5f);
  float x = clamp01(d / std::fabs(f));
  return f < 0.0f ? x : x * x * (3.0f - 2.0f * x);
}

// The unpacked clip of one record.
struct Clip {
  float x0, y0, x1, y1;
  // Indexed left, top, right, bottom, as is `offset`; this must match the order of `hard` in
  // clip_alpha.
  float fade[4];
  float offset[4];
  bool faded = false;  // any fade width or offset
  std::uint32_t radii_word = 0;
  V4 radii;
};

inline Clip unpack_clip(const float clip[4], const std::uint32_t fade[4]) {
  Clip c{clip[0], clip[1], clip[2], clip[3], {}, {}, false, fade[3], {}};
  c.fade[0] = half_to_float(std::uint16_t(fade[0] & 0xFFFF));
  c.fade[1] = half_to_float(std::uint16_t(fade[0] >> 16));
  c.fade[2] = half_to_float(std::uint16_t(fade[1] & 0xFFFF));
  c.fade[3] = half_to_float(std::uint16_t(fade[1] >> 16));
  // A byte of 255 becomes exactly 1, the value clip_alpha tests for to drop a side's fade.
  for (int e = 0; e < 4; ++e) c.offset[e] = float((fade[2] >> (8 * e)) & 0xFF) / 255.0f;
  c.faded = fade[0] != 0 || fade[1] != 0 || fade[2] != 0;
  if (c.radii_word) c.radii = unpack_clip_radii(c.radii_word);
  return c;
}

inline float clip_alpha(V2 p, const Clip& c) {
  float hard[4] = {p.x - c.x0, p.y - c.y0, c.x1 - p.x, c.y1 - p.y};
  float cov = 1.0f;
  if (!c.faded) {
    for (float h : hard) cov *= clamp01(h + 0.5f);
  } else {
    for (int e = 0; e < 4; ++e) {
      float f = c.fade[e], o = c.offset[e];
      float a = ramp(hard[e], f);
      if (o >= 1.0f) {
        a = ramp(hard[e], 0.0f);
      } else if (o > 0.0f) {
        // The offset slides the ramp outwards by that share of its width: with f = 8 and o = 0.5,
        // a point 2 inside gets ramp(6, 8) = 0.84 instead of 0.16. The minimum with the hard edge
        // stops the slid ramp from painting outside the clip.
        a = std::min(ramp(hard[e], 0.0f), ramp(hard[e] + o * std::fabs(f), f));
      }
      cov *= a;
    }
  }
  if (c.radii_word != 0) {
    V2 half{(c.x1 - c.x0) / 2.0f, (c.y1 - c.y0) / 2.0f};
    cov *= clamp01(0.5f - sd_rounded(p - V2{c.x0, c.y0} - half, half, c.radii));
  }
  return cov;
}

// Odd in x, since the sign `s` scales both terms; the fourth power of the polynomial is taken by
// squaring twice.
inline float erf_approx(float x) {
  float a = std::fabs(x);
  float s = a > 0.0f ? std::copysign(1.0f, x) : 0.0f;
  float r = 1.0f + a * (0.278393f + a * (0.230389f + 0.078108f * a * a));
  r = r * r;
  return s - s / (r * r);
}

// erf_approx rises monotonically and reaches exactly 1 at this argument, found once by
// bisecting over the bit patterns of positive floats (which order as their values do).
inline float erf_saturation() {
  static const float at = [] {
    // Throughout, `lo` gives less than 1 and `hi` gives exactly 1, so once their bit patterns are
    // adjacent `hi` is the smallest saturating float. That takes about 31 halvings.
    std::uint32_t lo = 0, hi = 0x42C80000u;  // 0 and 100
    while (lo + 1 < hi) {
      std::uint32_t mid = lo + (hi - lo) / 2;
      (erf_approx(bits_to_float(mid)) == 1.0f ? hi : lo) = mid;
    }
    return bits_to_float(hi);
  }();
  return at;
}

#if defined(__SSE2__)
// erf_approx on four lanes, with the scalar form's operations in its order.
inline __m128 erf4(__m128 x) {
  const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
  const __m128 a = _mm_andnot_ps(sign, x);
  // Copies x's sign bit onto 1, then masks the lane to 0 where a is not above 0, as the scalar
  // test does.
  const __m128 s = _mm_and_ps(_mm_cmpgt_ps(a, _mm_setzero_ps()), _mm_or_ps(_mm_and_ps(x, sign), one));
  // Multiplied left to right like the scalar expression; grouping a * a first could round
  // differently.
  __m128 r = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.078108f), a), a);
  r = _mm_mul_ps(a, _mm_add_ps(_mm_set1_ps(0.230389f), r));
  r = _mm_add_ps(one, _mm_mul_ps(a, _mm_add_ps(_mm_set1_ps(0.278393f), r)));
  r = _mm_mul_ps(r, r);
  return _mm_sub_ps(s, _mm_div_ps(s, _mm_mul_ps(r, r)));
}
#endif

inline float gaussian(float x, float sigma) {
  return std::exp(-(x * x) / (2.0f * sigma * sigma)) / (std::sqrt(2.0f * PI) * sigma);
}

// The blurred weight at `x` of one row of the box. `curved` is that row's half width, shortened
// inside the corner band: half {50, 20}, corner 10 and y = 16 give delta -6 and 50 - 10 + 8 = 48.
// The two error functions then integrate the Gaussian between -curved and +curved.
inline float shadow_x(float x, float y, float sigma, float corner, V2 half) {
  float delta = std::min(half.y - corner - std::fabs(y), 0.0f);
  float curved = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
  float k = std::sqrt(0.5f) / sigma;
  float a = 0.5f + 0.5f * erf_approx((x + curved) * k);
  float b = 0.5f + 0.5f * erf_approx((x - curved) * k);
  return a - b;
}

inline float shadow(V2 p, V2 half, float sigma, float corner) {
  if (std::fabs(p.x) <= half.x - 6.0f * sigma && std::fabs(p.y) <= half.y - corner - 6.0f * sigma) {
    return SHADOW_INSIDE;
  }
  // The integral covers three sigma either way, cut to the rows the box has. When the window
  // misses the box both ends clamp to the same value, so step and sum are 0. `half.y` must not be
  // negative, or std::clamp would get reversed bounds.
  float lo = p.y - half.y, hi = p.y + half.y;
  float start = std::clamp(-3.0f * sigma, lo, hi);
  float end = std::clamp(3.0f * sigma, lo, hi);
  float step = (end - start) / 4.0f;
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    float y = start + step * (float(i) + 0.5f);
    sum += shadow_x(p.x, p.y - y, sigma, corner, half) * gaussian(y, sigma) * step;
  }
  return sum;
}

inline float segment(V2 p, V2 a, V2 b, float hw, bool round) {
  // A line thinner than a pixel is drawn one pixel wide and dimmed instead: hw = 0.25 gives w =
  // 0.5 and weight 0.5.
  float w = std::max(hw, 0.5f);
  float weight = std::min(2.0f * hw, 1.0f);
  float len = length(b - a);
  float distance;
  if (len < 0.0001f) {
    // Without a direction there is nothing to draw with flat ends, while round ends still leave a
    // dot.
    if (!round) return 0.0f;
    distance = length(p - a) - w;
  } else {
    V2 dir = (b - a) * (1.0f / len);
    V2 pa = p - a;
    float along = dot(pa, dir);
    if (round) {
      distance = length(pa - dir * std::clamp(along, 0.0f, len)) - w;
    } else {
      float across = std::fabs(dir.x * pa.y - dir.y * pa.x);
      V2 q{std::fabs(along - len / 2.0f) - len / 2.0f, across - w};
      distance = std::min(std::max(q.x, q.y), 0.0f) + length(vmax(q, 0.0f));
    }
  }
  return clamp01(0.5f - distance) * weight;
}

// The distance is positive on the side of `c`, the triangle's third corner, so either winding
// works.
inline float edge_distance(V2 p, V2 a, V2 b, V2 c) {
  V2 e = b - a;
  V2 n = V2{-e.y, e.x} * (1.0f / std::max(length(e), 0.000001f));
  float d = dot(p - a, n);
  return dot(c - a, n) >= 0.0f ? d : -d;
}

inline float edge_soft(V2 p, V2 a, V2 b, V2 c) {
  float d = edge_distance(p, a, b, c);
  V2 e = b - a;
  float t = dot(p - a, e) / std::max(dot(e, e), 0.000001f);
  // Past the edge's ends the test is a hard step, so softening does not run on along the extended
  // line.
  if (t < 0.0f || t > 1.0f) return d >= 0.0f ? 1.0f : 0.0f;
  return clamp01(d + 0.5f);
}

// Sorting the endpoints makes two triangles that share an edge compute the same `v`, whichever way
// each lists it. With their third corners on opposite sides, one takes v >= 0 and the other v < 0,
// so a sample exactly on the edge is neither drawn twice nor missed.
inline bool edge_owns(V2 p, V2 a, V2 b, V2 c) {
  V2 lo = a, hi = b;
  if (a.x > b.x || (a.x == b.x && a.y > b.y)) lo = b, hi = a;
  V2 e = hi - lo;
  float side = e.x * (c.y - lo.y) - e.y * (c.x - lo.x);
  float v = e.x * (p.y - lo.y) - e.y * (p.x - lo.x);
  return (side > 0.0f && v >= 0.0f) || (side <= 0.0f && v < 0.0f);
}

// Bit i of `aa` softens edge i, in the order ab, bc, ca; a clear bit makes it a hard ownership
// test.
inline float triangle(V2 p, V2 a, V2 b, V2 c, int aa) {
  float cov = 1.0f;
  const V2 edges[3][3] = {{a, b, c}, {b, c, a}, {c, a, b}};
  for (int i = 0; i < 3; ++i) {
    const auto& e = edges[i];
    if (aa & (1 << i)) {
      cov *= edge_soft(p, e[0], e[1], e[2]);
    } else if (!edge_owns(p, e[0], e[1], e[2])) {
      return 0.0f;
    }
  }
  return cov;
}

inline float srgb_encode(float x) {
  x = clamp01(x);
  return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

// The result is premultiplied. The sRGB curve must act on straight colour, so alpha is divided out
// first and zero alpha returns early: premultiplied 0.25 at alpha 0.5 becomes 0.5, encodes to
// 0.735 and ends as 0.368.
inline V4 image_texel(Texel t, bool premultiplied, bool srgb_blend) {
  if (srgb_blend) {
    if (t.a <= 0.0f) return {};
    V4 lin = premultiplied ? V4{t.r / t.a, t.g / t.a, t.b / t.a, 0} : V4{t.r, t.g, t.b, 0};
    return {srgb_encode(lin.x) * t.a, srgb_encode(lin.y) * t.a, srgb_encode(lin.z) * t.a, t.a};
  }
  if (premultiplied) return {t.r, t.g, t.b, t.a};
  return {t.r * t.a, t.g * t.a, t.b * t.a, t.a};
}

struct Arc {
  float s, total;
};

// Measures along the border's centre line, clockwise from where the top side leaves the top-left
// corner. Size 100 × 60, bw 2 and radii 11 give centre radii of 10, a top run of 78, quarter arcs
// of 15.71 and a total of 294.83.
inline Arc ring_arc(V2 q, V2 size, V4 radii, float bw) {
  float h = bw / 2.0f;
  float m = std::min(size.x, size.y) / 2.0f;
  auto rc_of = [&](float r) { return std::max(std::min(std::fabs(r), m) - h, 0.0f); };
  float tl = rc_of(radii.x), tr = rc_of(radii.y), br = rc_of(radii.z), bl = rc_of(radii.w);
  const float quarter = 1.5707964f;
  float s_tr = std::max(size.x - bw - tl - tr, 0.0f);
  float s_right = s_tr + tr * quarter;
  float s_br = s_right + std::max(size.y - bw - tr - br, 0.0f);
  float s_bottom = s_br + br * quarter;
  float s_bl = s_bottom + std::max(size.x - bw - br - bl, 0.0f);
  float s_left = s_bl + bl * quarter;
  float s_tl = s_left + std::max(size.y - bw - bl - tl, 0.0f);
  float total = s_tl + tl * quarter;
  float e_tl = tl + h, e_tr = tr + h, e_br = br + h, e_bl = bl + h;
  float top = q.x - e_tl;
  float right = s_right + q.y - e_tr;
  float bottom = s_bottom + size.x - e_br - q.x;
  float left = s_left + size.y - e_bl - q.y;
  bool right_half = q.x > size.x / 2.0f, lower = q.y > size.y / 2.0f;
  float s;
  if (right_half && lower) {
    V2 v = q - (size - V2{e_br, e_br});
    // The angle starts from the side just finished, so `s` runs on without a jump: 0 gives s_br
    // and a quarter turn gives s_bottom. The other corners turn the atan2 arguments to the same
    // end.
    if (v.x > 0.0f && v.y > 0.0f) s = s_br + std::atan2(v.y, v.x) * br;
    else s = (size.x - q.x < size.y - q.y) ? right : bottom;
  } else if (right_half) {
    V2 v = q - V2{size.x - e_tr, e_tr};
    if (v.x > 0.0f && v.y < 0.0f) s = s_tr + std::atan2(v.x, -v.y) * tr;
    else s = (size.x - q.x < q.y) ? right : top;
  } else if (lower) {
    V2 v = q - V2{e_bl, size.y - e_bl};
    if (v.x < 0.0f && v.y > 0.0f) s = s_bl + std::atan2(-v.x, v.y) * bl;
    else s = (q.x < size.y - q.y) ? left : bottom;
  } else {
    V2 v = q - V2{e_tl, e_tl};
    if (v.x < 0.0f && v.y < 0.0f) s = s_tl + std::atan2(-v.y, -v.x) * tl;
    else s = (q.x < q.y) ? left : top;
  }
  return {s, total};
}

// Dash and gap are stretched together so that a whole number of periods, at least one, closes the
// ring: total 100 with 6 + 3 fits 11, so k = 100 / 99. Their sum must be above zero.
inline float dash_cov(float s, float total, float dash, float gap, float phase) {
  float nominal = dash + gap;
  float k = std::max(total, 0.001f) / (std::max(std::floor(total / nominal + 0.5f), 1.0f) * nominal);
  float period = nominal * k;
  float scaled = dash * k;
  float a = s + phase * k - scaled / 2.0f;
  // The signed distance to the nearest dash centre; at phase 0 a dash begins at s = 0.
  float m = a - period * std::floor(a / period + 0.5f);
  return clamp01(scaled / 2.0f - std::fabs(m) + 0.5f);
}

}  // namespace gpu::cpu::uber
