#pragma once
// Drawn-layout and visibility reports: after the paint pass has placed every node, the runtime
// tells the application where watched elements were actually drawn and whether they are visible.
// Both reports remember what they last said per node, so the application hears about changes only.
#include <array>
#include <optional>
#include <utility>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"

namespace vorn::runtime::visible {

using Box = std::array<float, 4>;  // x, y, width, height in points

// What the drawn-layout report last said of a node: the drawn rectangle, and the layout
// signature it had then (which changes when its layout box or the transforms above it change).
struct DrawnMemory {
  Box rect{};
  Box signature{};
};

struct Memories {
  FxHashMap<vorn_motion::props::NodeId, DrawnMemory> drawn;
  FxHashMap<vorn_motion::props::NodeId, bool> visible;
};

// A band of the window that stands in for the viewport in the visibility test: top = `from` −
// `less`; a height of 0 or less means the viewport's height.
struct Band {
  float from = 0, less = 0;
  float height = 0;
};

// How much of the rectangle (x, y, w, h) shows in a `width` wide window band of `band_height`
// starting at `band_top`: visible when at least half of the smaller of its own area and the band's.
bool half_shown(const Box& r, float width, float band_top, float band_height);

}  // namespace vorn::runtime::visible
