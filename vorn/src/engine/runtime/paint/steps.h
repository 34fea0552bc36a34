#pragma once
// The paint pass, step by step. `Runtime::build` (build.cpp) runs the set-up, then for every
// node of the walk the per-node steps below in this order, then the steps after the walk. Every
// per-node step shares one signature; a step that ends the node's walk sets `w.skip`.
#include "vorn/src/engine/runtime/paint/pass.h"

namespace vorn::runtime::paint {

using Step = void (*)(Runtime& rt, Pass& pass, NodeWork& w);

// --- before the walk -----------------------------------------------------------------------
// Empties the hit boxes, help regions, drop targets and capture rectangles.
void reset_regions(Runtime& rt);
// Empties the material list (the native-surface draws are emptied by the driver).
void reset_layer_outputs(Runtime& rt);
// Hover amounts, translucent-child marks, cache inputs and the frame seed.
void pre_pass(Runtime& rt, Pass& pass);
// Growth shifts, height overrides, growth cuts and lifted rows of the growth stacks.
void place_growth_rows(Runtime& rt, Pass& pass);
// Whether the walk follows the layer paint order.
bool follows_paint_order(const Runtime& rt, const Pass& pass);
// Whether the default button may carry the focus ring this frame.
bool default_ring_owner(const Runtime& rt);

// --- per node, in walk order -----------------------------------------------------------------
void pick_node(Runtime& rt, Pass& pass, NodeWork& w);             //  1
void close_left_scopes(Runtime& rt, Pass& pass, NodeWork& w);     //  2
void check_presented(Runtime& rt, Pass& pass, NodeWork& w);       //  3
void enter_node(Runtime& rt, Pass& pass, NodeWork& w);            //  4
void settle_opacity(Runtime& rt, Pass& pass, NodeWork& w);        //  5
void place_frame(Runtime& rt, Pass& pass, NodeWork& w);           //  6
void apply_exit_mask(Runtime& rt, Pass& pass, NodeWork& w);       //  7
void wake_loops(Runtime& rt, Pass& pass, NodeWork& w);            //  8
void test_cache_candidate(Runtime& rt, Pass& pass, NodeWork& w);  //  9
void clip_rounded(Runtime& rt, Pass& pass, NodeWork& w);          // 10
void nest_backdrop(Runtime& rt, Pass& pass, NodeWork& w);         // 11
void open_group_layer(Runtime& rt, Pass& pass, NodeWork& w);      // 12
void place_caret(Runtime& rt, Pass& pass, NodeWork& w);           // 13
void gate_paint(Runtime& rt, Pass& pass, NodeWork& w);            // 14
void paint_drop_shadows(Runtime& rt, Pass& pass, NodeWork& w);    // 15
void paint_box(Runtime& rt, Pass& pass, NodeWork& w);             // 16
void paint_gradients(Runtime& rt, Pass& pass, NodeWork& w);       // 17
void paint_inset_shadows(Runtime& rt, Pass& pass, NodeWork& w);   // 18
void paint_effect_slot(Runtime& rt, Pass& pass, NodeWork& w);     // 19
void paint_focus_ring(Runtime& rt, Pass& pass, NodeWork& w);      // 20
void paint_content_and_finish(Runtime& rt, Pass& pass, NodeWork& w);  // 21
void fade_edges(Runtime& rt, Pass& pass, NodeWork& w);            // 22
void hand_down(Runtime& rt, Pass& pass, NodeWork& w);             // 23
void record_regions(Runtime& rt, Pass& pass, NodeWork& w);        // 24

inline constexpr Step kSteps[] = {
    pick_node,          close_left_scopes, check_presented,     enter_node,         settle_opacity,
    place_frame,        apply_exit_mask,   wake_loops,          test_cache_candidate, clip_rounded,
    nest_backdrop,      open_group_layer,  place_caret,         gate_paint,         paint_drop_shadows,
    paint_box,          paint_gradients,   paint_inset_shadows, paint_effect_slot,  paint_focus_ring,
    paint_content_and_finish, fade_edges,  hand_down,           record_regions,
};
static_assert(std::size(kSteps) == 24);

// Steps 1 to 4 settle which node comes and what it inherits; the rest depends on that.
inline constexpr size_t kEntrySteps = 4;
// The steps after entry for a node that inherits the skip-own-paint flag (under a cached layer
// that is reused or lies off screen). It opens no layers and emits no records, so the steps that
// only paint are left out; its geometry, clips, input-method area and interaction regions still
// come from the rest, in the same order.
inline constexpr Step kUnpaintedSteps[] = {
    settle_opacity, place_frame, apply_exit_mask,  wake_loops, test_cache_candidate, clip_rounded, nest_backdrop,
    open_group_layer, place_caret, gate_paint, paint_focus_ring, fade_edges, hand_down, record_regions,
};

// --- reused cached layers (replay.cpp) ---------------------------------------------------------
// After the walk of a node whose cached layer is reused: copies its subtree's outputs kept from
// an earlier reused frame with the same inputs and answers how many positions the walk skips;
// otherwise answers 0 and keeps what the walk of the subtree leaves.
size_t reuse_subtree(Runtime& rt, Pass& pass, const NodeWork& w);
// After the walk of a node inside the subtree being kept.
void note_walked(Runtime& rt, Pass& pass, const NodeWork& w);
// When the reused layer closes: stores what its subtree's walk left.
void finish_recording(Runtime& rt, Pass& pass);

// --- after the walk ----------------------------------------------------------------------------
// The native help list, the help tag's owner and its drawing.
void help_after_walk(Runtime& rt, Pass& pass);

// --- shared by several steps ----------------------------------------------------------------
// The hover amount a node hands its subtree: its own animated "hover" when it shows a hover
// colour or tracks hover, else the inherited amount.
float own_hover(const Runtime& rt, const types::Node& node, float inherited);
// Narrows `clip` by an exit mask on `node` (device pixels) and merges its feathers as fades.
void mask_clip(const vorn_motion::scene::Mask& mask, float layer_scale, float s, const Bounds& node,
               turn::ClipState& clip);

// --- layer scopes (scopes.cpp) -------------------------------------------------------------
// Opens a scope owned by `owner` with `begin` as its kind-8 record.
void open_scope(Runtime& rt, Pass& pass, size_t owner, const render::Instance& begin);
// Closes the innermost open scope.
void close_top(Runtime& rt, Pass& pass);
void close_all(Runtime& rt, Pass& pass);
// Closes the open cached layer whose marker is `entry`'s begin record.
void close_cached_layer(Runtime& rt, Pass& pass, const ScopeEntry& entry);
// Reopens the turned layers and rounded clips of a raised node's ancestors, root first.
void reopen_for_raised(Runtime& rt, Pass& pass, size_t node);

}  // namespace vorn::runtime::paint
