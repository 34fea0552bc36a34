#pragma once
// Tracking from a font's 'trak' table: letter spacing by point size.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sys/font_collection/font_collection.h"

namespace vorn::text::trak {

struct Trak {
  std::vector<std::pair<float, float>> entries;  // (size in points, tracking in font units)
  float units_per_em = 1000;

  // Tracking at a size, interpolated between the table's sizes.
  float value_at(float size) const;
  // Letter spacing in the units of `size`: size x (g - h) / units per em with h the rounded
  // tracking at `size` and g the truncated tracking at `reference` when `whole` is set.
  float spacing(bool whole, float size, float reference) const;
};

// The tracking curve of the normal track (value 0) of a face that has 'STAT' and 'trak' tables.
std::optional<Trak> font_trak(const sys::font_collection::Face& face);

}  // namespace vorn::text::trak
