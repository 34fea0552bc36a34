/*
 * Compares requested variation tags with the axes in the face's fvar table, and formats a tag for
 * display.
 */
#include "vorn/src/text/engine/missing_axes.h"

#include <algorithm>

#include "sys/font_collection/font_tables.h"

namespace vorn::text::missing_axes {

namespace fc = sys::font_collection;

std::vector<uint32_t> missing_axes(const fc::Face& face, const std::vector<sys::paragraph::Variation>& settings) {
  const std::optional<fc::Fvar> fvar = fc::read_fvar(face.table(fc::tag("fvar")));
  std::vector<uint32_t> missing;
  for (const sys::paragraph::Variation& v : settings) {
    // Without a readable fvar table no tag is known, so each distinct one is reported.
    const bool known = fvar && std::any_of(fvar->axes.begin(), fvar->axes.end(),
                                           [&](const fc::Axis& axis) { return axis.tag == v.tag; });
    if (!known && std::find(missing.begin(), missing.end(), v.tag) == missing.end()) missing.push_back(v.tag);
  }
  return missing;
}

std::string quoted_tag(uint32_t tag) {
  std::string out = "'";
  // The top byte holds the first character: 0x574F4E4B gives 'WONK'.
  for (int shift = 24; shift >= 0; shift -= 8) out += char((tag >> shift) & 0xFF);
  return out + "'";
}

}  // namespace vorn::text::missing_axes
