#include "vorn/src/motion_gate/sampler.h"

#include <cstring>
#include <string>

#include "vorn/src/clipboard/keyed_hash.h"

namespace vorn::motion_gate {

check::GridRef Sampler::grid_for(std::span<const check::raster::Record> records,
                                 std::span<const check::raster::IconKey> icon_keys, float scale) {
  // The byte length first, then the bytes: lists of different lengths never share a prefix hash.
  const uint64_t length = records.size_bytes();
  std::string& bytes = hash_bytes_;  // reused: a frame's list is large and sampled every frame
  bytes.resize(8 + length);
  for (size_t i = 0; i < 8; ++i) bytes[i] = char((length >> (8 * i)) & 0xFF);
  if (length) std::memcpy(bytes.data() + 8, records.data(), length);
  const uint64_t hash = clipboard::KeyedHash(0, 0)(bytes);
  if (!raster || hash != raster_hash) {
    raster = std::make_shared<const check::raster::Grid>(
        check::raster::rasterize_with(records, icon_keys, recording.width, recording.height, scale));
    raster_hash = hash;
  }
  return raster;
}

void Sampler::frame_with(const FrameSample& s) {
  recording.wants_frame.push_back(s.wants_frame);
  recording.commit(s.scrolling, s.reasons);
  recording.sample_with(s.elements, s.paints);
  recording.grid(grid_for(s.records, s.icon_keys, s.scale));
  if (keep_paint_lists) {
    paint_lists.resize(recording.frames - 1);
    paint_lists.push_back({{s.records.begin(), s.records.end()}, {s.icon_keys.begin(), s.icon_keys.end()}, s.scale});
  }
  recording.tooltip(s.tooltip);
}

}  // namespace vorn::motion_gate
