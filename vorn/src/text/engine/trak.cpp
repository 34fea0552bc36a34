/*
 * Turns a font's tracking table into a curve of (size, tracking) pairs and reads letter spacing
 * off it. font_trak picks or blends one track into the curve and stores it with the face's units
 * per em; spacing then looks the curve up through value_at and scales font units to the given
 * size.
 */
#include "vorn/src/text/engine/trak.h"

#include <cmath>

#include "sys/font_collection/font_tables.h"

namespace vorn::text::trak {

namespace fc = sys::font_collection;

// Entries must ascend by size. Outside their range the nearest end value holds; with (12, 0) and
// (24, -20), size 18 gives -10.
float Trak::value_at(float s) const {
  if (entries.empty()) return 0;
  size_t j = 0;
  while (j < entries.size() && entries[j].first < s) ++j;
  if (j == 0) return entries[0].second;
  if (j == entries.size()) return entries.back().second;
  auto [s0, v0] = entries[j - 1];
  auto [s1, v1] = entries[j];
  // Nearly equal sizes would make the division below blow up, so their mean is used.
  if (std::fabs(s1 - s0) < 0x1p-23f) return (v0 + v1) / 2;
  return v0 + (v1 - v0) * ((s - s0) / (s1 - s0));
}

float Trak::spacing(bool whole, float size, float reference) const {
  float h = std::round(value_at(size));
  float g = whole ? std::trunc(value_at(reference)) : 0.0f;
  return size * (g - h) / units_per_em;
}

std::optional<Trak> font_trak(const fc::Face& face) {
  // spacing divides by this value, so zero must not get through.
  if (face.units_per_em == 0) return std::nullopt;
  if (face.table(fc::tag("STAT")).empty()) return std::nullopt;
  auto data = fc::read_trak(face.table(fc::tag("trak")));
  if (!data) return std::nullopt;
  // The normal track is the one at value 0; without one, interpolate at 0 between the last
  // track below it and the first above it; with tracks on one side only, take the nearest.
  const fc::TrackEntry* zero = nullptr;
  const fc::TrackEntry* below = nullptr;
  const fc::TrackEntry* above = nullptr;
  for (const fc::TrackEntry& t : data->tracks) {
    if (t.value == 0 && !zero) zero = &t;
    if (t.value < 0 && (!below || t.value > below->value)) below = &t;
    if (t.value > 0 && (!above || t.value < above->value)) above = &t;
  }
  Trak out;
  out.units_per_em = float(face.units_per_em);
  for (size_t j = 0; j < data->sizes.size(); ++j) {
    float v;
    if (zero) {
      v = zero->per_size[j];
    } else if (below && above) {
      // Tracks at -1 and 3 give t = 0.25, nearer the lower one.
      float t = (0 - below->value) / (above->value - below->value);
      v = below->per_size[j] + (above->per_size[j] - below->per_size[j]) * t;
    } else {
      v = (below ? below : above)->per_size[j];
    }
    out.entries.push_back({data->sizes[j], v});
  }
  return out;
}

}  // namespace vorn::text::trak
