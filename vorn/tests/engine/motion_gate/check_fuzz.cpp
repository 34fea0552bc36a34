// Builds a recording from arbitrary bytes (tracks with parents in any order, snaps with any
// floats and flags, paints, inputs, loads, grids) and runs the whole check and the evidence over
// it: no rule may stop, read out of bounds or loop without end on what a recording can hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "vorn/src/core/motion_rules/check.h"
#include "vorn/src/core/motion_rules/evidence.h"
#include "vorn/src/core/motion_rules/raster.h"

namespace {

using namespace vorn::motion_gate::check;

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Mostly small, ordinary values; now and then the odd ones a float can hold.
  float number() {
    const uint8_t kind = byte();
    if (kind < 200) return float(int(byte()) - 64) * (kind % 4 == 0 ? 0.25f : 1.0f);
    float v;
    uint32_t bits = uint32_t(byte()) << 24 | uint32_t(byte()) << 16 | uint32_t(byte()) << 8 | byte();
    std::memcpy(&v, &bits, 4);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const size_t frames = in.byte() % 40;
  Recording r(in.number(), in.number(), double(in.byte() % 4 == 0 ? 0 : in.byte()));
  r.frames = frames;
  r.warmup = in.byte() % 8;
  r.count_numbers = in.byte() & 1;
  if (in.byte() & 1) r.motion_end = in.byte() % 48;
  for (size_t f = 0; f < frames; ++f) {
    r.wants_frame.push_back(in.byte() & 1);
    r.commit(in.byte() & 1, uint16_t(in.byte() | in.byte() << 8));
    if (in.byte() % 8 == 0) r.inputs.emplace_back(in.byte() % 48, in.byte() & 1 ? "script" : "event: data");
    if (in.byte() % 16 == 0) r.loads.push_back(in.byte() % 48);
    std::vector<raster::Record> records(in.byte() % 3);
    for (auto& rec : records) {
      for (float& v : rec) v = in.number();
      rec[17] = float(in.byte() % 14);
    }
    const auto grid = std::make_shared<const raster::Grid>(raster::rasterize_with(records, {}, 96, 48, 1));
    r.grids.push_back(in.byte() & 1 && f > 0 ? r.grids.back() : grid);
    r.tooltips.push_back(in.byte() % 8 == 0 ? std::optional<Rect>(Rect{in.number(), in.number(), in.number(), in.number()})
                                            : std::nullopt);
  }
  const size_t tracks = in.byte() % 8;
  for (size_t t = 0; t < tracks; ++t) {
    Track track;
    track.path = std::string(t % 3 == 0 ? "list" : "list/#") + std::to_string(t % 4) + (in.byte() % 8 == 0 ? "#dup" : "");
    if (in.byte() & 1) track.parent = in.byte() % tracks;
    size_t frame = in.byte() % 4;
    while (frame < frames && in.at < in.size) {
      Snap s;
      for (float& v : s.rect) v = in.number();
      for (float& v : s.vis) v = in.byte() & 1 ? in.number() : s.rect[size_t(&v - s.vis.data())];
      s.opacity = float(in.byte()) / 200.0f;
      s.scale = 1.0f + float(in.byte() % 3) * 0.01f;
      s.phase = in.byte() & 1 ? float(in.byte()) / 255.0f : std::numeric_limits<float>::quiet_NaN();
      s.flags = in.byte();
      track.snaps.emplace_back(frame, s);
      if (in.byte() & 1) {
        paint::Paint p;
        p.fill = {in.number(), 0.5f, 0.5f, float(in.byte()) / 255.0f};
        p.z = in.byte() % 4;
        p.marks = uint16_t(in.byte() % 2 ? in.byte() : 0);
        p.at_once = in.byte();
        p.hover = float(in.byte() % 2);
        track.paints.emplace_back(p);
      } else {
        track.paints.emplace_back();
      }
      if (in.byte() % 4 == 0) track.texts.emplace_back(frame, in.byte() % 2 ? "Save 1" : "Done 22");
      frame += 1 + in.byte() % 3 / 2;
    }
    r.by_name.emplace(track.path + std::to_string(t), t);
    r.tracks.push_back(std::move(track));
  }
  (void)check(r);
  (void)evidence::dump(r, "list", 0, 20);
  // A large window makes a large sheet, which is only slow: the sheet is drawn for small ones.
  if (!(std::abs(r.width) > 2000) && !(std::abs(r.height) > 2000)) (void)evidence::sheet(r, in.byte(), "#1");
  return 0;
}
