#pragma once
// The per-node outputs of a reused cached layer's subtree, kept from the walk of one reused frame
// so that a later reused frame with the same inputs copies them instead of walking the subtree
// again. A walk under a reused layer paints nothing; what it leaves (screen boxes, scales,
// on-screen flags, opacities, inherited states and interaction regions) depends only on the
// layer's own handed-down state and geometry, the window and a few per-node inputs, all kept here
// and compared before a copy. Subtrees whose walk touches state that lives across frames
// (snapping, scale watches, loops, turns, carets, scroll viewports, anchors, nested caches) are
// never kept.
#include <array>
#include <cstdint>
#include <vector>

#include "vorn-motion/src/scene/presented.h"
#include "vorn/src/engine/runtime/help.h"
#include "vorn/src/engine/runtime/paint/regions.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::paint {

struct SubtreeReplay {
  // What the outputs were computed from.
  uint64_t commit = 0;
  size_t count = 0;  // descendants, document order, right after the layer's node
  std::vector<uint32_t> handed;  // the layer node's inherited state, word by word
  vorn_motion::scene::Presented presented;  // the layer node's presented geometry
  std::array<float, 2> window_px{};
  float pixel_scale = 1;
  bool hover_groups = false;
  std::vector<uint8_t> marks, reach;
  std::vector<float> growth;  // shifts, height overrides and cuts of the descendants
  // What the walk of the descendants left.
  std::vector<types::Inh> inherited;
  std::vector<std::array<float, 4>> boxes;
  std::vector<float> scales, opacity;
  std::vector<uint8_t> drew;
  std::vector<HitBox> hits;
  std::vector<help::Region> helps;       // hit indices relative to the first kept hit box
  std::vector<DropTarget> drops;         // the same
  std::vector<regions::Rect> captures;
};

// The words an inherited state is compared by: every field's bits, so two states are the same
// exactly when everything the subtree reads of them is.
size_t inh_words(const types::Inh& inh, std::array<uint32_t, 128>& out);

}  // namespace vorn::runtime::paint
