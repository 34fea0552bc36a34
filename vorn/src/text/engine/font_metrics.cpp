/*
 * Reads strike and cap-height values from a face's OS/2 table in font units, caches them per
 * thread by blob id and face index, and scales them to the run's size on each call.
 */
#include "vorn/src/text/engine/font_metrics.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"

namespace vorn::text::font_metrics {

namespace {

struct FontUnits {
  int16_t strike_size = 0, strike_offset = 0;
  std::optional<int16_t> cap_height;
};

int16_t be16(const std::vector<uint8_t>& t, size_t at) { return int16_t(uint16_t(t[at] << 8 | t[at + 1])); }

FontUnits read_os2(const sys::font_collection::Face& face) {
  FontUnits u;
  std::vector<uint8_t> os2 = face.table(sys::paragraph::make_tag('O', 'S', '/', '2'));
  // Bytes 26 to 29 hold the two strike fields, so a shorter table leaves both at 0.
  if (os2.size() >= 30) {
    u.strike_size = be16(os2, 26);
    u.strike_offset = be16(os2, 28);
  }
  // sCapHeight exists from table version 2 on.
  if (os2.size() >= 90 && uint16_t(be16(os2, 0)) >= 2 && be16(os2, 88) > 0) u.cap_height = be16(os2, 88);
  return u;
}

}  // namespace

RunMetrics run_metrics(const sys::paragraph::ShapedRun& run) {
  RunMetrics m;
  if (!run.face || run.face->units_per_em == 0) return m;
  thread_local absl::flat_hash_map<std::pair<uint64_t, uint32_t>, FontUnits> by_face;
  auto key = std::make_pair(run.face->blob_id, run.face->index);
  auto it = by_face.find(key);
  if (it == by_face.end()) it = by_face.emplace(key, read_os2(*run.face)).first;
  // With font_size 16 and 1000 units per em, a strike offset of 250 becomes 4 pixels; a face with
  // 0 units has returned above, before this division.
  float px = run.font_size / float(run.face->units_per_em);
  m.strike_offset = float(it->second.strike_offset) * px;
  m.strike_size = float(it->second.strike_size) * px;
  if (it->second.cap_height) m.cap_height = float(*it->second.cap_height) * px;
  return m;
}

}  // namespace vorn::text::font_metrics
