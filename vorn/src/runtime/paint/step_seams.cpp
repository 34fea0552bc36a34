// Interim bodies of the steps whose own work lands later, grouped by the work that replaces them.
// Until then: no group layer, each record is drawn at the node's effective opacity, every visible
// node paints, and nothing is clipped, cached, shadowed or faded beyond what the walk inherits.
#include "vorn/src/runtime/painters/blend.h"
#include "vorn/src/runtime/painters/paint_helpers.h"
#include "vorn/src/runtime/paint/steps.h"

namespace vorn::runtime::paint {

// --- box, content and interaction regions -----------------------------------------------------
void reset_regions(Runtime&) {}
void place_growth_rows(Runtime&, Pass&) {}
void paint_box(Runtime& rt, Pass&, NodeWork& w) {
  const color::Color& fill = w.node->visual.fill;
  if (!w.paints || !(fill.a > 0)) return;
  const auto& b = w.snapped;
  rt.instances.push_back(paint_helpers::rect_inst({b[0], b[1], std::max(b[2] - b[0], 0.0f), std::max(b[3] - b[1], 0.0f)},
                                                  blend::premul_vec(fill, rt.srgb_output, w.record_factor), w.clip.clip,
                                                  w.clip.fades, 0));
}
void paint_effect_slot(Runtime&, Pass&, NodeWork&) {}
void paint_content_and_finish(Runtime&, Pass&, NodeWork&) {}
void record_regions(Runtime&, Pass&, NodeWork&) {}

// --- layers, clips, materials, shadows, gradients, rings, fades and help ----------------------
void reset_layer_outputs(Runtime&) {}
bool default_ring_owner(const Runtime&) { return false; }
void wake_loops(Runtime&, Pass&, NodeWork&) {}
void test_cache_candidate(Runtime&, Pass&, NodeWork&) {}
void clip_rounded(Runtime&, Pass&, NodeWork&) {}
void nest_backdrop(Runtime&, Pass&, NodeWork&) {}
void open_group_layer(Runtime& rt, Pass&, NodeWork& w) {
  w.group_mark = rt.instances.size();
  w.record_factor = w.effective_opacity;
}
void place_caret(Runtime&, Pass&, NodeWork&) {}
void gate_paint(Runtime&, Pass&, NodeWork& w) { w.paints = w.visible; }
void paint_drop_shadows(Runtime&, Pass&, NodeWork&) {}
void paint_gradients(Runtime&, Pass&, NodeWork&) {}
void paint_inset_shadows(Runtime&, Pass&, NodeWork&) {}
void paint_focus_ring(Runtime&, Pass&, NodeWork&) {}
void fade_edges(Runtime&, Pass&, NodeWork&) {}
void help_after_walk(Runtime&, Pass&) {}
void close_cached_layer(Runtime& rt, Pass&, const ScopeEntry& entry) {
  render::end_layer(rt.instances, rt.surface_draws, rt.instance_springs, entry.begin, entry.surfaces);
}

}  // namespace vorn::runtime::paint
