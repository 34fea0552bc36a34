#pragma once
// The motion gate's sampler: fed once per drawn frame of a headless run and once per scripted
// input, it builds the recording the check run lints.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/src/core/motion_rules/raster.h"
#include "vorn/src/core/motion_rules/recording.h"
#include "vorn/src/engine/runtime/scene_slots.h"

namespace vorn::motion_gate {

// What one drawn frame offers the sampler, read from the window's runtime.
struct FrameSample {
  bool wants_frame = false;  // the frame step asked for another frame
  uint16_t reasons = 0;      // commit causes since the last take; bit 9 an instant commit
  bool scrolling = false;    // a scroll viewport is in motion
  std::span<const check::SampledElement> elements;
  const check::PaintMap* paints = nullptr;
  // Instead of `paints`: each element's paint (null for none), parallel to `elements`.
  std::optional<std::span<const check::paint::Paint* const>> element_paints;
  std::span<const check::raster::Record> records;  // the frame's paint list
  std::span<const check::raster::IconKey> icon_keys;
  float scale = 1;  // device pixels a point
  std::optional<check::Rect> tooltip;
};

class Sampler {
 public:
  Sampler(float width, float height, double fps) : recording(width, height, fps) {}
  // A sampler of `runtime`'s window at its current size; switches on what the runtime keeps
  // only while it is sampled (each node's paint order and the icons its paint pass draws).
  Sampler(runtime::Runtime& runtime, double fps);

  // Samples the runtime's frame just drawn: its elements, paints, paint list, help tag and the
  // commit causes since the last frame, which it takes. `wants_frame`: the frame step asked for
  // another frame.
  void frame(runtime::Runtime& runtime, bool wants_frame);
  void frame_with(const FrameSample& sample);
  void input(std::string label) { recording.input(std::move(label)); }
  // The grid of a paint list: the cached one when the list's bytes are unchanged.
  check::GridRef grid_for(std::span<const check::raster::Record> records,
                          std::span<const check::raster::IconKey> icon_keys, float scale);

  check::Recording recording;
  check::GridRef raster;  // the grid of the list last rasterised

  // A frame's paint list as it was sampled, kept only when asked for: the recording's grids are
  // made from these, and its JSON form carries them.
  struct PaintList {
    std::vector<check::raster::Record> records;
    std::vector<check::raster::IconKey> icon_keys;
    float scale = 1;
  };
  bool keep_paint_lists = false;
  std::vector<PaintList> paint_lists;  // one per frame while kept

 private:
  // Whether the `count` records at `records` hold the bytes of the list `raster` was made from.
  bool same_as_rasterized(const void* records, size_t count) const;

  // The runtime's frame as the rasteriser reads it, reused from frame to frame.
  std::vector<check::raster::Record> records_;
  std::vector<check::raster::IconKey> icon_keys_;
  std::vector<check::raster::Record> rasterized_;  // the list `raster` was made from
  // Where the scene holds each node, kept from frame to frame: the listing and the paint probe
  // both ask it for every node.
  runtime::SceneSlots scene_slots_;
};

}  // namespace vorn::motion_gate
