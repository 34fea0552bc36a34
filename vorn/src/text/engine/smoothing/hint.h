#pragma once
// Vertical hinting for the smoothing rasteriser: the font measurements it needs and the
// piecewise map that puts the x-height and cap height of small TrueType text on pixel rows.
#include <optional>
#include <span>

#include "vorn/src/text/engine/smoothing/outline.h"

namespace vorn::text::macos::smoothing::hint {

struct HintMetrics {
  double upem = 0;
  double x_height = 0;
  double cap_height = 0;
  double y_max = 0;
  double zone = 0;  // known depth of the bottom zone, 0 when unknown
};

struct VerticalMap {
  double base = 0, z0 = 0, x0 = 0, x1 = 0, m0 = 0, m1 = 0, c0 = 0, c1 = 0, k0 = 1, km = 1, kt = 1;
  double apply(double y) const;
};

// None for fonts without TrueType outlines or without "o" and "X".
std::optional<HintMetrics> truetype_metrics(FontFace& font, std::span<const int16_t> coords);

std::optional<VerticalMap> autohint(const HintMetrics& metrics, double pixel_size, double dilation);

}  // namespace vorn::text::macos::smoothing::hint
