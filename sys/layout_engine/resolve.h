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
inline float layout_unit(float v) { return static_cast<float>(std::trunc(static_cast<double>(v) * 64.0) / 64.0); }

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
inline std::optional<RatioFraction> ratio_fraction(float ratio) {
  if (!(ratio > 0.0f)) return std::nullopt;
  double x = ratio;
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;  // the two convergents before the next
  for (int term = 0; term < 32; ++term) {
    double a = std::floor(x);
    if (a > static_cast<double>(kMaxRatioTerm)) return std::nullopt;
    int64_t ai = static_cast<int64_t>(a);
    int64_t p = ai * p1 + p0, q = ai * q1 + q0;
    if (p > kMaxRatioTerm || q > kMaxRatioTerm) return std::nullopt;
    if (static_cast<float>(static_cast<double>(p) / static_cast<double>(q)) == ratio) return RatioFraction{p, q};
    p0 = p1, q0 = q1, p1 = p, q1 = q;
    double rest = x - a;
    if (rest <= 0.0) return std::nullopt;
    x = 1.0 / rest;
  }
  return std::nullopt;
}

inline float truncate_carried_units(double units) {
  return static_cast<float>(std::trunc(units + std::abs(units) * 2.5e-7) / 64.0);
}
// `length` in whole units times numerator / denominator, truncated to a whole unit, in px.
inline float carried_length(float length, int64_t numerator, int64_t denominator) {
  auto units = static_cast<int64_t>(std::round(static_cast<double>(length) * 64.0));
  return static_cast<float>(static_cast<double>(units * numerator / denominator) / 64.0);
}
// The longest length browsers hold (2^31 - 1 units of 1/64 px), as single precision rounds it:
// a size carried across a ratio, and a sum of grid tracks and the lines they end at, saturate
// there instead of growing past it.
inline constexpr float kLongestLength = 33554431.984375f;
inline float saturate_length(float v) { return std::min(v, kLongestLength); }
inline float ratio_height(float width, float ratio) {
  float h = 0.0f;
  if (std::optional<RatioFraction> f = ratio_fraction(ratio)) h = carried_length(width, f->denominator, f->numerator);
  else h = truncate_carried_units(std::round(static_cast<double>(width) * 64.0) / ratio);
  return saturate_length(h);
}
inline float ratio_width(float height, float ratio) {
  float w = 0.0f;
  if (std::optional<RatioFraction> f = ratio_fraction(ratio)) w = carried_length(height, f->numerator, f->denominator);
  else w = truncate_carried_units(std::round(static_cast<double>(height) * 64.0) * ratio);
  return saturate_length(w);
}

// Points as given, percent against the basis when there is one; everything else is absent.
inline std::optional<float> resolve(const Dim& d, std::optional<float> basis) {
  switch (d.kind) {
    case DimKind::Points: return d.value;
    case DimKind::Percent: return basis ? std::optional<float>(layout_unit(*basis * d.value)) : std::nullopt;
    default: return std::nullopt;
  }
}

// Padding and border: absent values count as zero. Percentages of every side resolve against
// the containing block's width.
inline Edges resolve_edges(const Sides<Dim>& s, std::optional<float> width_basis) {
  auto r = [&](const Dim& d) {
    std::optional<float> v = d.kind == DimKind::Percent && !width_basis ? 0.0f : resolve(d, width_basis);
    return v ? *v : 0.0f;
  };
  return {r(s.left), r(s.right), r(s.top), r(s.bottom)};
}

inline Edges padding_border(const Style& s, std::optional<float> width_basis) {
  Edges p = resolve_edges(s.padding, width_basis);
  Edges b = resolve_edges(s.border, width_basis);
  return {std::max(p.left, 0.0f) + std::max(b.left, 0.0f), std::max(p.right, 0.0f) + std::max(b.right, 0.0f),
          std::max(p.top, 0.0f) + std::max(b.top, 0.0f), std::max(p.bottom, 0.0f) + std::max(b.bottom, 0.0f)};
}

// The style's preferred, minimum and maximum border-box sizes, resolved against the parent.
struct StyleSizes {
  Size<std::optional<float>> size;
  Size<std::optional<float>> min;
  Size<std::optional<float>> max;
};

inline StyleSizes resolve_style_sizes(const Style& s, Size<std::optional<float>> parent) {
  StyleSizes out;
  out.size = {resolve(s.width, parent.width), resolve(s.height, parent.height)};
  out.min = {resolve(s.min_width, parent.width), resolve(s.min_height, parent.height)};
  out.max = {resolve(s.max_width, parent.width), resolve(s.max_height, parent.height)};
  if (s.aspect_ratio && *s.aspect_ratio > 0.0f) {
    float r = *s.aspect_ratio;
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
inline StyleSizes with_transferred_width_limits(const Style& s, StyleSizes sizes, float pb_vertical = 0.0f) {
  if (!s.aspect_ratio || *s.aspect_ratio <= 0.0f || sizes.size.width || sizes.size.height) return sizes;
  float r = *s.aspect_ratio;
  float min_height = std::max(sizes.min.height.value_or(0.0f), pb_vertical);
  // A transferred limit stays within the width's own limits: a transferred minimum never
  // exceeds max-width, a transferred maximum never falls below min-width.
  std::optional<float> own_min = sizes.min.width, own_max = sizes.max.width;
  if (min_height > 0.0f)
    sizes.min.width = std::max(own_min.value_or(0.0f), clamp_opt(ratio_width(min_height, r), std::nullopt, own_max));
  if (sizes.max.height) {
    float w = std::max(ratio_width(*sizes.max.height, r), own_min.value_or(0.0f));
    sizes.max.width = std::min(own_max.value_or(w), w);
  }
  return sizes;
}

inline Size<std::optional<float>> clamp_size(Size<std::optional<float>> v, const StyleSizes& s) {
  return {clamp_opt(v.width, s.min.width, s.max.width), clamp_opt(v.height, s.min.height, s.max.height)};
}

// Fills a missing axis from the other one through the aspect ratio.
inline Size<std::optional<float>> apply_aspect_ratio(Size<std::optional<float>> v, std::optional<float> ratio) {
  if (!ratio || *ratio <= 0.0f) return v;
  if (v.width && !v.height) v.height = ratio_height(*v.width, *ratio);
  else if (v.height && !v.width) v.width = ratio_width(*v.height, *ratio);
  return v;
}

}  // namespace layout_engine
