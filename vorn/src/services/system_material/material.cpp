/*
 * Reduces loose input to firm choices for the code that drives native views: a mode from text, one
 * radius from four corners, and a pairing of wanted regions with existing views. No function keeps
 * state between calls, and bad input (null text, NaN sizes) falls back to a default instead of
 * failing.
 */
#include "vorn/src/services/system_material/material.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vorn::system_material {

Mode Mode::from_env() { return from_value(std::getenv("VORN_SYSTEM_MATERIAL")); }

Mode Mode::from_value(const char* value) {
  if (!value) return {Default};
  std::string_view v(value);
  constexpr std::string_view SPACE = " \t\n\r\f\v";
  const auto first = v.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {Default};
  v = v.substr(first, v.find_last_not_of(SPACE) - first + 1);
  if (v == "legacy") return {Legacy};
  if (v == "unsynced") return {Unsynced};
  if (v == "off" || v == "0") return {Off};
  return {Default};
}

// Radii {4, 30, NaN, -2} on a 100 by 40 region give 20: the largest is 30, half the shorter side
// is 20.
float clamp_radius(const std::array<float, 4>& radii, const std::array<float, 2>& size) {
  float largest = 0;
  for (float r : radii) {
    if (r > largest) largest = r;  // NaN and negative corners never win
  }
  const float half = std::fmin(size[0], size[1]) * 0.5f;  // a NaN side counts as absent
  if (half < largest) largest = half;
  return largest > 0 ? largest : 0;
}

std::vector<std::optional<std::size_t>> assign(std::span<const Candidate> existing, std::span<const Candidate> wanted) {
  std::vector<std::optional<std::size_t>> out(wanted.size());
  std::vector<bool> taken(existing.size(), false);
  auto take = [&](std::size_t region, bool by_key) {
    for (std::size_t v = 0; v < existing.size(); ++v) {
      if (taken[v] || existing[v].kind != wanted[region].kind) continue;
      if (by_key && existing[v].key != wanted[region].key) continue;
      taken[v] = true;
      out[region] = v;
      return;
    }
  };
  // Key matches go first for all regions, so a new region cannot take a view that a later one
  // already owns. With views keyed 1 and 2 and wanted keys 9 and 1, all glass, region 1 gets view
  // 0, then region 0 gets view 1.
  for (std::size_t i = 0; i < wanted.size(); ++i) take(i, true);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!out[i]) take(i, false);
  }
  return out;
}

}  // namespace vorn::system_material
