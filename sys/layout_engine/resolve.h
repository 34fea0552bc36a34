#pragma once
// Resolving style values against the sizes a parent offers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sys/layout_engine/geometry.h"
#include "sys/layout_engine/style.h"

namespace layout_engine {

// A resolved percentage truncated to the 1/64 px unit browsers hold lengths in.
inline double layout_unit(double v) { return std::trunc(v * 64.0) / 64.0; }
// The same for a length found from sums of lengths, which the browser adds in whole units: a
// sum a hair under a whole unit from double rounding (three thirds of 227 px) is that unit.
inline double layout_unit_of_sum(double v) { return std::trunc(v * 64.0 + std::copysign(1e-3, v)) / 64.0; }

// `fraction` (a percentage over 100) of `basis`, as the browser finds it before truncating it to
// a unit: the basis times the percentage, over 100, in single precision. Past 2^18 px that
// rounding decides the unit (10% of 1,547,406 is 154,740.59375, where the fraction times the
// basis rounds to a unit more).
inline double percent_of(double basis, float fraction) {
  return static_cast<float>(basis) * (fraction * 100.0f) / 100.0f;
}

// Sizes carried across an aspect ratio (width / height). Browsers hold layout lengths in
// 1/64 px units and truncate the transferred size to that unit; matching that keeps boxes
// whose two sizes follow each other from drifting apart by a visible fraction.
// The ratio is held in single precision. A ratio the style writes as a fraction of small whole
// numbers (`2 / 3`, `16 / 1`, `64`) is recovered as that fraction, and the carried size is the
// exact quotient of whole units truncated, as the browser's integer arithmetic gives it however
// large the size (160 across `2 / 3` is 240, not a unit below). Any other ratio is applied in
// double precision, with the few units in the last place the ratio may be off by added back
// before truncating.
struct RatioFraction {
  int64_t numerator = 1, denominator = 1;
};

// The fraction of whole numbers up to kMaxRatioTerm whose quotient rounds to `ratio`, if any:
// the first convergent of its continued fraction that does.
inline constexpr int64_t kMaxRatioTerm = 1 << 16;
inline std::optional<RatioFraction> ratio_fraction(double ratio) {
  if (!(ratio > 0.0)) return std::nullopt;
  double x = ratio;
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;  // the two convergents before the next
  for (int term = 0; term < 32; ++term) {
    double a = std::floor(x);
    if (a > static_cast<double>(kMaxRatioTerm)) return std::nullopt;
    int64_t ai = static_cast<int64_t>(a);
    int64_t p = ai * p1 + p0, q = ai * q1 + q0;
    if (p > kMaxRatioTerm || q > kMaxRatioTerm) return std::nullopt;
    if (static_cast<float>(static_cast<double>(p) / static_cast<double>(q)) == static_cast<float>(ratio)) return RatioFraction{p, q};
    p0 = p1, q0 = q1, p1 = p, q1 = q;
    double rest = x - a;
    if (rest <= 0.0) return std::nullopt;
    x = 1.0 / rest;
  }
  return std::nullopt;
}

inline double truncate_carried_units(double units) {
  return std::trunc(units + std::abs(units) * 2.5e-7) / 64.0;
}
// `length` in whole units times numerator / denominator, truncated to a whole unit, in px.
inline double carried_length(double length, int64_t numerator, int64_t denominator) {
  auto units = static_cast<int64_t>(std::round(static_cast<double>(length) * 64.0));
  return static_cast<double>(units * numerator / denominator) / 64.0;
}
// The longest length browsers hold (2^31 - 1 units of 1/64 px):
// a size carried across a ratio, and a sum of grid tracks and the lines they end at, saturate
// there instead of growing past it.
inline constexpr double kLongestLength = 33554431.984375;
inline double saturate_length(double v) { return std::min(v, kLongestLength); }
inline double ratio_height(double width, double ratio) {
  double h = 0.0;
  if (std::optional<RatioFraction> f = ratio_fraction(ratio)) h = carried_length(width, f->denominator, f->numerator);
  else h = truncate_carried_units(std::round(static_cast<double>(width) * 64.0) / ratio);
  return saturate_length(h);
}
inline double ratio_width(double height, double ratio) {
  double w = 0.0;
  if (std::optional<RatioFraction> f = ratio_fraction(ratio)) w = carried_length(height, f->numerator, f->denominator);
  else w = truncate_carried_units(std::round(static_cast<double>(height) * 64.0) * ratio);
  return saturate_length(w);
}

// Points as given, percent against the basis when there is one; everything else is absent.
inline std::optional<double> resolve(const Dim& d, std::optional<double> basis) {
  switch (d.kind) {
    case DimKind::Points: return d.value;
    case DimKind::Percent: return basis ? std::optional<double>(layout_unit(percent_of(*basis, d.value))) : std::nullopt;
    default: return std::nullopt;
  }
}

// Padding and border: absent values count as zero. Percentages of every side resolve against
// the containing block's width.
inline Edges resolve_edges(const Sides<Dim>& s, std::optional<double> width_basis) {
  auto r = [&](const Dim& d) {
    std::optional<double> v = d.kind == DimKind::Percent && !width_basis ? 0.0 : resolve(d, width_basis);
    return v ? *v : 0.0;
  };
  return {r(s.left), r(s.right), r(s.top), r(s.bottom)};
}

inline Edges padding_border(const Style& s, std::optional<double> width_basis) {
  Edges p = resolve_edges(s.padding, width_basis);
  Edges b = resolve_edges(s.border, width_basis);
  return {std::max(p.left, 0.0) + std::max(b.left, 0.0), std::max(p.right, 0.0) + std::max(b.right, 0.0),
          std::max(p.top, 0.0) + std::max(b.top, 0.0), std::max(p.bottom, 0.0) + std::max(b.bottom, 0.0)};
}

// The style's preferred, minimum and maximum border-box sizes, resolved against the parent.
struct StyleSizes {
  Size<std::optional<double>> size;
  Size<std::optional<double>> min;
  Size<std::optional<double>> max;
};

inline StyleSizes resolve_style_sizes(const Style& s, Size<std::optional<double>> parent) {
  StyleSizes out;
  out.size = {resolve(s.width, parent.width), resolve(s.height, parent.height)};
  out.min = {resolve(s.min_width, parent.width), resolve(s.min_height, parent.height)};
  out.max = {resolve(s.max_width, parent.width), resolve(s.max_height, parent.height)};
  if (s.aspect_ratio && *s.aspect_ratio > 0.0) {
    double r = *s.aspect_ratio;
    // The ratio carries a size over as its own limits leave it.
    if (out.size.width && !out.size.height)
      out.size.height = ratio_height(clamp_opt(*out.size.width, out.min.width, out.max.width), r);
    else if (out.size.height && !out.size.width)
      out.size.width = ratio_width(clamp_opt(*out.size.height, out.min.height, out.max.height), r);
  }
  return out;
}

// A box whose width fills the space it is offered while its height follows through the ratio:
// the height's limits carry over to the width (CSS Sizing 4, transferred size constraints).
// Flex items do not take them; their sizes come from the flex algorithm.
// The height's minimum is never below the padding and border (`pb_vertical`).
inline StyleSizes with_transferred_width_limits(const Style& s, StyleSizes sizes, double pb_vertical = 0.0) {
  if (!s.aspect_ratio || *s.aspect_ratio <= 0.0 || sizes.size.width || sizes.size.height) return sizes;
  double r = *s.aspect_ratio;
  double min_height = std::max(sizes.min.height.value_or(0.0), pb_vertical);
  // A transferred limit stays within the width's own limits: a transferred minimum never
  // exceeds max-width, a transferred maximum never falls below min-width.
  std::optional<double> own_min = sizes.min.width, own_max = sizes.max.width;
  if (min_height > 0.0)
    sizes.min.width = std::max(own_min.value_or(0.0), clamp_opt(ratio_width(min_height, r), std::nullopt, own_max));
  if (sizes.max.height) {
    double w = std::max(ratio_width(*sizes.max.height, r), own_min.value_or(0.0));
    sizes.max.width = std::min(own_max.value_or(w), w);
  }
  return sizes;
}

inline Size<std::optional<double>> clamp_size(Size<std::optional<double>> v, const StyleSizes& s) {
  return {clamp_opt(v.width, s.min.width, s.max.width), clamp_opt(v.height, s.min.height, s.max.height)};
}

// Fills a missing axis from the other one through the aspect ratio.
inline Size<std::optional<double>> apply_aspect_ratio(Size<std::optional<double>> v, std::optional<double> ratio) {
  if (!ratio || *ratio <= 0.0) return v;
  if (v.width && !v.height) v.height = ratio_height(*v.width, *ratio);
  else if (v.height && !v.width) v.width = ratio_width(*v.height, *ratio);
  return v;
}

}  // namespace layout_engine
