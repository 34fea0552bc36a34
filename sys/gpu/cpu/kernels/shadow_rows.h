#pragma once
// What one row of a drop shadow shares across its pixels, worked out once per record and row
// rather than once per tile. The shadow of a pixel is (shadow_grouped below)
//   cov(x) = SHADOW_INSIDE                      where |px| <= inside_x
//          = sum over groups g of (erf((px + c_g) k) - erf((px - c_g) k)) * w_g   elsewhere,
// px = (x + 0.5) + shift, the groups being the row's four samples with equal curved half widths
// merged (their weights summed). Every operation below is the one shadow_grouped does, in its
// order, so the values agree to the bit.
#include <algorithm>
#include <cmath>

#include "sys/gpu/cpu/kernels/uber_math.h"

namespace gpu::cpu::uber {

// Left uninitialised by default (a row is asked for on every shaded row, and most come from a
// table): shadow_row_at and value-initialisation fill it.
struct ShadowRow {
  int groups;
  float curved[4], weight[4];  // weight: half the samples' summed Gaussian weight
  // Per group, where its error functions are exactly +-1: erf((px + c) k) = 1 from x = rising
  // on, erf((px - c) k) = -1 before x = falling.
  int rising[4], falling[4];
  int inside0, inside1;  // pixels whose coverage is SHADOW_INSIDE
  int flat0, flat1;      // pixels where every error function is saturated
  float flat;            // the coverage there
  bool straight;         // a straight row (straight_row), whose sums are the record's one table
  bool reads_profile;    // a group has the straight curved half width, read from the column profile
};

// How this back end evaluates the shadow of one pixel (px, py from the centre) when the
// record's rows share their work: the rule's four samples, with the samples of equal curved half
// width merged into one pair of error functions, (erf(a) - erf(b)) x half their summed weights.
// This regrouping differs from the rule's sum by rounding only (at most an 8-bit step); it is
// the reference the shared-row fast paths below are held to bit for bit.
inline float shadow_grouped(float px, float py, V2 half, float sigma, float corner) {
  if (std::fabs(px) <= half.x - 6.0f * sigma && std::fabs(py) <= half.y - corner - 6.0f * sigma) return SHADOW_INSIDE;
  const float lo = py - half.y, hi = py + half.y;
  const float start = std::clamp(-3.0f * sigma, lo, hi), end = std::clamp(3.0f * sigma, lo, hi);
  const float step = (end - start) / 4.0f;
  const float k = std::sqrt(0.5f) / sigma;
  float curved[4], weight[4];
  int groups = 0;
  for (int i = 0; i < 4; ++i) {
    float sy = start + step * (float(i) + 0.5f);
    float w = gaussian(sy, sigma) * step;
    float delta = std::min(half.y - corner - std::fabs(py - sy), 0.0f);
    float c = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
    int g = 0;
    while (g < groups && curved[g] != c) ++g;
    if (g == groups) {
      curved[groups] = c;
      weight[groups++] = w;
    } else {
      weight[g] += w;
    }
  }
  float sum = 0.0f;
  for (int g = 0; g < groups; ++g) {
    sum += (erf_approx((px + curved[g]) * k) - erf_approx((px - curved[g]) * k)) * (0.5f * weight[g]);
  }
  return sum;
}

// The pixel centre's distance from the shadow's centre along x, as the rule computes it.
inline float shadow_px(int x, float shift) { return float(x) + 0.5f + shift; }

// The first x in [lo, hi) for which `holds` is true, or hi; `holds` must be false up to some x
// and true from there on.
template <class F>
int first_holding(int lo, int hi, F holds) {
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (holds(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// int(clamp(ceil(e), lo, hi)) for a finite e, without a library call (SSE2 has no rounding
// instruction): past either end it is that end, and between them truncation is exact.
inline int ceil_within(float e, int lo, int hi) {
  if (!(e > float(lo))) return lo;
  if (!(e < float(hi))) return hi;
  const int t = int(e);
  return float(t) < e ? t + 1 : t;
}

// The same search started from an estimate: a good one settles it in one or two tests, fewer
// instructions than a call's own, so it is always inlined.
template <class F>
[[gnu::always_inline]] inline int first_holding_near(int lo, int hi, float estimate, F holds) {
  const int guess = std::isfinite(estimate) ? ceil_within(estimate, lo, hi) : lo;
  if (guess < hi && holds(guess)) {
    if (guess == lo || !holds(guess - 1)) return guess;
    return first_holding(lo, guess - 1, holds);  // holds at guess - 1 already
  }
  if (guess >= hi) return hi;
  if (guess + 1 >= hi || holds(guess + 1)) return guess + 1;
  return first_holding(guess + 2, hi, holds);
}

// The four sample heights of a row's window [start, end] and their Gaussian weights.
struct ShadowSamples {
  float start = 0, end = 0;
  float y[4] = {}, weight[4] = {};
};

inline ShadowSamples shadow_samples(float start, float end, float sigma) {
  ShadowSamples s{start, end};
  const float step = (end - start) / 4.0f;
  for (int i = 0; i < 4; ++i) {
    s.y[i] = start + step * (float(i) + 0.5f);
    s.weight[i] = gaussian(s.y[i], sigma) * step;
  }
  return s;
}

// The row at `py` (the pixel centre's offset from the centre along y) over pixels [x0, x1).
// `open` holds the samples of the unclamped window [-3 sigma, 3 sigma], which most rows share;
// `straight` is the curved half width of a sample level with the box's flat sides, whose group
// the sums read from the column profile.
inline ShadowRow shadow_row_at(float py, V2 half, float sigma, float corner, float shift, int x0, int x1,
                               const ShadowSamples& open, float straight) {
  ShadowRow row{};
  const bool inside_row = std::fabs(py) <= half.y - corner - 6.0f * sigma;
  const float lo = py - half.y, hi = py + half.y;
  const float start = std::clamp(-3.0f * sigma, lo, hi), end = std::clamp(3.0f * sigma, lo, hi);
  const ShadowSamples samples = start == open.start && end == open.end ? open : shadow_samples(start, end, sigma);
  const float k = std::sqrt(0.5f) / sigma;
  // Samples whose curved half widths agree (all four away from the corners) share one pair of
  // error functions with their weights summed.
  float weight[4];
  for (int i = 0; i < 4; ++i) {
    const float sy = samples.y[i], w = samples.weight[i];
    float delta = std::min(half.y - corner - std::fabs(py - sy), 0.0f);
    float c = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
    int g = 0;
    while (g < row.groups && row.curved[g] != c) ++g;
    if (g == row.groups) {
      row.curved[row.groups] = c;
      weight[row.groups++] = w;
    } else {
      weight[g] += w;
    }
  }
  for (int g = 0; g < row.groups; ++g) row.weight[g] = 0.5f * weight[g];

  // px grows with x (each step rounds monotonically), so each test below holds on one stretch
  // of pixels, found by searching from where the exact maths puts its end.
  const float inside_x = inside_row ? half.x - 6.0f * sigma : -1.0f;
  const float x_of_px = -shift - 0.5f;  // px = 0 lies about there
  if (inside_x >= 0.0f) {
    row.inside0 = first_holding_near(x0, x1, x_of_px - inside_x, [&](int x) { return shadow_px(x, shift) >= -inside_x; });
    row.inside1 = first_holding_near(row.inside0, x1, x_of_px + inside_x,
                                     [&](int x) { return !(shadow_px(x, shift) <= inside_x); });
  } else {
    row.inside0 = row.inside1 = x0;  // |px| <= inside_x holds nowhere
  }
  // erf_approx rises monotonically to exactly 1 at erf_saturation() and is odd, so from there
  // on a pair's difference is exactly 1 - (-1) = 2 and the row's sum is a constant.
  const float saturated = erf_saturation();
  row.flat0 = x0;
  row.flat1 = x1;
  // The straight group's saturation bounds are needed only for the flat stretch, and there they
  // never count beside a narrower group: (px + c) k and -(px - c) k grow with c (rounding keeps
  // the order), so a wider group saturates wherever a narrower one does.
  float narrowest = straight;
  for (int g = 0; g < row.groups; ++g) {
    if (row.curved[g] == straight) row.reads_profile = true;
    else narrowest = std::min(narrowest, row.curved[g]);
  }
  const bool straight_counts = !(narrowest < straight);
  for (int g = 0; g < row.groups; ++g) {
    const float c = row.curved[g];
    if (c == straight && !straight_counts) {
      row.rising[g] = x1;  // saturated nowhere, as far as the row says
      row.falling[g] = x0;
      continue;
    }
    const float reach = saturated / k;
    row.rising[g] = first_holding_near(x0, x1, x_of_px + reach - c,
                                       [&](int x) { return (shadow_px(x, shift) + c) * k >= saturated; });
    row.falling[g] = first_holding_near(x0, x1, x_of_px + c - reach,
                                        [&](int x) { return !((shadow_px(x, shift) - c) * k <= -saturated); });
    row.flat0 = std::max(row.flat0, row.rising[g]);
    row.flat1 = std::min(row.flat1, row.falling[g]);
  }
  if (row.flat1 < row.flat0) row.flat1 = row.flat0;
  float sum = 0.0f;
  for (int g = 0; g < row.groups; ++g) sum += 2.0f * row.weight[g];
  row.flat = sum;
  return row;
}

// The rows whose sample window is the open one and whose four samples all have the straight
// curved half width (`straight`, the one of a sample level with the box's flat sides) make one
// group of weight straight_weight(open): their ShadowRows differ only in whether the row has an
// inside stretch, and their sums over x are one table for the record. Whether the row at `py`
// is one, by shadow_row_at's own operations; `inside` says which of the two it is.
inline bool straight_row(float py, V2 half, float sigma, float corner, float straight, const ShadowSamples& open,
                         bool& inside) {
  inside = std::fabs(py) <= half.y - corner - 6.0f * sigma;
  const float lo = py - half.y, hi = py + half.y;
  const float start = std::clamp(-3.0f * sigma, lo, hi), end = std::clamp(3.0f * sigma, lo, hi);
  if (!(start == open.start && end == open.end)) return false;
  for (int i = 0; i < 4; ++i) {
    const float level = half.y - corner - std::fabs(py - open.y[i]);
    if (level >= 0.0f) continue;  // delta is +-0: the curved half width is the straight one
    const float delta = std::min(level, 0.0f);
    const float c = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
    if (c != straight) return false;
  }
  return true;
}

// The one group's weight of those rows, summed in sample order as shadow_row_at sums it.
inline float straight_weight(const ShadowSamples& open) {
  float sum = open.weight[0];
  for (int i = 1; i < 4; ++i) sum += open.weight[i];
  return 0.5f * sum;
}

}  // namespace gpu::cpu::uber
