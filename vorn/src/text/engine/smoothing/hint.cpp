/*
 * Measures the tops of a font's "o" and "X" and derives a map that moves them toward whole pixel
 * rows. truetype_metrics works in font units, so its result does not depend on pixel size;
 * autohint scales it, weighs two roundings and fills a VerticalMap; apply then moves one y at a
 * time. Neighbouring pieces of the map meet at their shared ends, so an outline is not torn where
 * it crosses from one to the next.
 */
#include "vorn/src/text/engine/smoothing/hint.h"

#include <algorithm>
#include <cmath>

namespace vorn::text::macos::smoothing::hint {

namespace {

constexpr uint32_t tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

double div_or_zero(double a, double b) { return b == 0 ? 0 : a / b; }
double round_half_up(double v) { return std::trunc(v + 0.5); }

std::optional<double> top_of(FontFace& font, uint32_t code_point) {
  uint32_t g = font.glyph_for(code_point);
  if (g == 0) return std::nullopt;
  auto cmds = font.outline(g, 1.0);
  if (!cmds || cmds->empty()) return std::nullopt;
  // Control points count as well as end points, so the result can lie above the curve itself.
  double top = -INFINITY;
  for (const Cmd& c : *cmds) {
    int n = c.kind == Cmd::Close ? 0 : c.kind == Cmd::Quad ? 2 : c.kind == Cmd::Cubic ? 3 : 1;
    for (int i = 0; i < n; ++i) top = std::max(top, c.p[i].y);
  }
  return std::isfinite(top) ? std::optional<double>(top) : std::nullopt;
}

}  // namespace

double VerticalMap::apply(double y) const {
  if (y < z0) return y;
  if (y <= x0) return z0 + (y - z0) * k0;
  if (y <= m0) return x1 + (y - x0) * km;
  if (y <= c0) return y + (m1 - m0);
  return c1 + (y - c0) * kt;
}

std::optional<HintMetrics> truetype_metrics(FontFace& font, std::span<const int16_t> coords) {
  if (font.table(tag('g', 'l', 'y', 'f')).empty()) return std::nullopt;
  std::vector<uint8_t> head = font.table(tag('h', 'e', 'a', 'd'));
  // The signed big-endian value at bytes 42 and 43 is read below, so a shorter table is no use.
  if (head.size() < 44) return std::nullopt;
  // Must come before the two measurements, because outlines depend on the variation coordinates.
  font.set_coords(coords);
  HintMetrics m;
  m.upem = font.units_per_em();
  m.y_max = double(int16_t(uint16_t(head[42] << 8 | head[43])));
  auto x = top_of(font, 'o');
  auto c = top_of(font, 'X');
  if (!x || !c) return std::nullopt;
  m.x_height = *x;
  m.cap_height = *c;
  std::string name = font.postscript_name();
  if (name.size() > 4 && name.starts_with(".SFNS")) m.zone = 79;
  else if (name == "Helvetica") m.zone = 85;
  return m;
}

std::optional<VerticalMap> autohint(const HintMetrics& mt, double p, double d) {
  const double U = mt.upem, X = mt.x_height, C = mt.cap_height, Y = mt.y_max, Z = mt.zone;
  // The negated range test also turns away NaN. Only whole sizes from 7 to 18 get a map.
  if (!(p >= 7 && p <= 18) || p != std::floor(p) || X == C || U == 0) return std::nullopt;
  const double s = p / U;
  const double h = std::min(0.015125 * p, 0.3);
  const double xs = X * s, cs = C * s;
  // At p = 12, h is 0.1815, so an xs of 6.2 gives row 7 here (6.2 + 0.363 + 0.5, truncated) and
  // row 6 in b.
  std::pair<double, double> a{round_half_up(xs + 2 * h), round_half_up(cs + 2 * h)};
  std::pair<double, double> b{round_half_up(xs), round_half_up(cs)};
  const double zone = Z != 0 ? Z : C;
  const double D = std::min((C - X) / 2, std::min(zone, 0.333 * X)) * s;

  auto score = [&](std::pair<double, double> rows) {
    auto [x, c] = rows;
    double kl2 = div_or_zero(x - D - 2 * h, xs - D);
    double ku2 = div_or_zero(c - x - D - 2 * h, cs - xs - D - 2 * h);
    if (ku2 < 0.75 || ku2 - kl2 > 0.3) ku2 = div_or_zero(cs - D - x, cs - xs - D - 2 * h);
    double kl = div_or_zero(x - D, xs - D);
    double ku = div_or_zero(c - D - x, cs - D - xs);
    if (ku < 0.75 || ku - kl > 0.3) ku = div_or_zero(cs - D - x, cs - D - xs);
    return std::abs(kl2 - 1) + std::abs(ku2 - 1) + std::abs(kl - 1) + std::abs(ku - 1);
  };
  auto rows = a;
  // On a tie the taller rounding stays.
  if (a.first != b.first && score(b) < score(a)) rows = b;
  auto [x, c] = rows;

  VerticalMap m;
  m.base = -d;
  m.z0 = d + D;
  m.x0 = xs + d;
  m.x1 = x - d;
  m.m0 = cs - D - d;
  m.m1 = c - D - 3 * d;
  m.c0 = cs + d;
  m.c1 = c - d;
  m.k0 = (m.x1 - m.z0) / (xs - D);
  m.km = (m.m1 - m.x1) / (m.m0 - m.x0);
  // This slope leaves the height Y * s + d where it was, so the stretch above the caps ends
  // without a jump.
  m.kt = div_or_zero(Y * s + d - m.c1, Y * s + d - m.c0);
  if (m.km < 0.75 || m.km - m.k0 > 0.3) {
    // The cap height stays unsnapped when the middle zone would be squeezed.
    m.m1 = cs - D - d;
    m.km = (m.m1 - m.x1) / (m.m0 - m.x0);
    m.c1 = m.c0;
    m.kt = 1;
  }
  if (X / C > 0.85 && m.km < 0.33) return std::nullopt;
  return m;
}

}  // namespace vorn::text::macos::smoothing::hint
