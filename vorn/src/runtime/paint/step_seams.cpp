// Interim bodies of the steps whose own work lands later, grouped by the work that replaces them.
// Until then: no group layer, each record is drawn at the node's effective opacity, every visible
// node paints, and nothing is clipped, cached, shadowed or faded beyond what the walk inherits.
#include "vorn/src/runtime/paint/steps.h"

namespace vorn::runtime::paint {

// --- layers, clips, materials, shadows, gradients, rings, fades and help ----------------------
void reset_layer_outputs(Runtime&) {}
bool default_ring_owner(const Runtime&) { return false; }
void wake_loops(Runtime&, Pass&, NodeWork&) {}
void test_cache_candidate(Runtime&, Pass&, NodeWork&) {}
void clip_rounded(Runtime&, Pass& pass, NodeWork& w) {
  for (int k = 0; k < 4; ++k) w.box_radii[k] = w.presented.radii[k] * w.layer_scale * pass.s;
}
void nest_backdrop(Runtime&, Pass&, NodeWork&) {}
void open_group_layer(Runtime& rt, Pass&, NodeWork& w) {
  w.group_mark = w.first_box = rt.instances.size();
  w.first_surface = rt.surface_draws.size();
  w.record_factor = w.effective_opacity;
}
void place_caret(Runtime&, Pass&, NodeWork&) {}
void gate_paint(Runtime&, Pass&, NodeWork& w) {
  w.paints = w.visible;
  w.box_opacity = w.record_factor;
}
void paint_drop_shadows(Runtime&, Pass&, NodeWork&) {}
void paint_gradients(Runtime& rt, Pass&, NodeWork& w) { push_above(rt.instances, w.box_above); }
void paint_inset_shadows(Runtime&, Pass&, NodeWork&) {}
void paint_focus_ring(Runtime&, Pass&, NodeWork&) {}
void fade_edges(Runtime&, Pass&, NodeWork&) {}
void help_after_walk(Runtime&, Pass&) {}
void close_cached_layer(Runtime& rt, Pass&, const ScopeEntry& entry) {
  render::end_layer(rt.instances, rt.surface_draws, rt.instance_springs, entry.begin, entry.surfaces);
}

}  // namespace vorn::runtime::paint
