/*
 * Feeds each drawn frame into the recording and makes its grid. A grid is rasterised only when the
 * records' bytes differ from the last list rasterised; otherwise the frames share it through the
 * same pointer.
 */
#include "vorn/src/engine/motion_gate/sampler.h"

#include <cstring>
#include <memory>

namespace vorn::motion_gate {

check::GridRef Sampler::grid_for(std::span<const check::raster::Record> records,
                                 std::span<const check::raster::IconKey> icon_keys, float scale) {
  if (!raster || !same_as_rasterized(records.data(), records.size())) {
    raster = std::make_shared<const check::raster::Grid>(
        check::raster::rasterize_with(records, icon_keys, recording.width, recording.height, scale));
    // Kept in step with the grid, as the next call compares against these bytes.
    rasterized_.assign(records.begin(), records.end());
  }
  return raster;
}

bool Sampler::same_as_rasterized(const void* records, size_t count) const {
  if (count != rasterized_.size()) return false;
  // Most frames hand back the list just compared with, or a byte-for-byte copy of it: one pass
  // over the bytes settles it, where hashing them cost several.
  return count == 0 || records == rasterized_.data() ||
         std::memcmp(records, rasterized_.data(), count * sizeof(check::raster::Record)) == 0;
}

void Sampler::frame_with(const FrameSample& s) {
  recording.wants_frame.push_back(s.wants_frame);
  recording.commit(s.scrolling, s.reasons);
  if (s.element_paints) {
    recording.sample_painted(s.elements, s.element_paints);
  } else {
    recording.sample_with(s.elements, s.paints);
  }
  recording.grid(grid_for(s.records, s.icon_keys, s.scale));
  if (keep_paint_lists) {
    // Keeps a list's index equal to its frame's, padding with empty lists for frames sampled
    // before keeping was switched on. If it starts with the sixth frame, five empty lists go
    // before and this one lands at index 5.
    paint_lists.resize(recording.frames - 1);
    paint_lists.push_back({{s.records.begin(), s.records.end()}, {s.icon_keys.begin(), s.icon_keys.end()}, s.scale});
  }
  recording.tooltip(s.tooltip);
}

}  // namespace vorn::motion_gate
