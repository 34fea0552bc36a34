#pragma once
// Resolving style values against the sizes a parent offers.
#include <cmath>
#include <optional>

#include "sys/layout_engine/geometry.h"
#include "sys/layout_engine/style.h"

namespace layout_engine {

// A resolved percentage truncated to the 1/64 px unit browsers hold lengths in.
inline float layout_unit(float v) { return static_cast<float>(std::trunc(static_cast<double>(v) * 64.0) / 64.0); }

// Sizes carried across an aspect ratio (width / height). Browsers hold layout lengths in
// 1/64 px units and truncate the transferred size to that unit; matching that keeps boxes
// whose two sizes follow each other from drifting apart by a visible fraction.
// The ratio is held in single precision, so a quotient the browser finds exact (160 across
// `2 / 3` is 240) can come out a hair below a whole unit; the few units in the last place the
// ratio may be off by are added back before truncating.
inline float truncate_carried_units(double units) {
  return static_cast<float>(std::trunc(units + std::abs(units) * 2.5e-7) / 64.0);
}
inline float ratio_height(float width, float ratio) {
  return truncate_carried_units(std::round(static_cast<double>(width) * 64.0) / ratio);
}
inline float ratio_width(float height, float ratio) {
  return truncate_carried_units(std::round(static_cast<double>(height) * 64.0) * ratio);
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
