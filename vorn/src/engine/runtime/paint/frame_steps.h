#pragma once
// The parts of the walk's geometry step (step 6), in the order `place_frame` runs them.
#include "vorn/src/engine/runtime/paint/pass.h"

namespace vorn::runtime::paint {

// v on the 1/64-device-pixel grid, in points.
float q(float v, float s);
// Node `k`'s own scale now: the animated "scale" while it runs, else the static one.
float zoom_now(const Runtime& rt, size_t k);
// Scale factors, scale watch and motion mode, transform, overflow, frame, sticky ranges, mapping,
// grid and travel fit.
void scale_and_frame(Runtime& rt, const Pass& pass, NodeWork& w);
// Snapping eligibility, the glide layer and the glide keeper's answer.
void snap_frame(Runtime& rt, const Pass& pass, NodeWork& w);
// The turn decision, the turned layer, and the node's screen box and scale.
void turn_frame(Runtime& rt, Pass& pass, NodeWork& w);

}  // namespace vorn::runtime::paint
