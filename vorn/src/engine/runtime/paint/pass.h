#pragma once
// The paint pass's working state: the values every step of one pass shares (`Pass`) and the
// record one node's walk carries through its steps (`NodeWork`). Both live for one pass only;
// what outlives it is written to the runtime.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorn-motion/src/scene/presented.h"
#include "vorn/src/engine/runtime/paint/box.h"
#include "vorn/src/engine/runtime/paint/records.h"
#include "vorn/src/engine/runtime/paint/content/input_caret.h"
#include "vorn/src/engine/runtime/paint/turn.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::paint {

using Bounds = std::array<float, 4>;  // x0, y0, x1, y1
// Bounds as a record rectangle (x, y, width, height); an inverted box has no area.
inline render::Vec4 rect_of(const Bounds& b) { return {b[0], b[1], std::max(b[2] - b[0], 0.0f), std::max(b[3] - b[1], 0.0f)}; }

struct Pass {
  float s = 1;                         // device pixels per point
  std::array<float, 2> window{};       // points
  std::array<float, 2> window_px{};    // device pixels
  double motion_clock = 0;
  native_surface::FrameClock frame_clock;  // the clock video frames are pulled for
  uint64_t glyphs = 0;                 // every glyph offered to the glyph records
  uint64_t video_fingerprint = 0;
  std::optional<float> shortest_tick;  // seconds
  std::vector<ScopeEntry> scopes;      // lent by the runtime for the walk
  std::optional<size_t> open_cached;   // begin index of the open cached layer's marker
  std::vector<Runtime::TextRange> selection;
  uint64_t frame_seed = 0;             // window-wide state every cached layer depends on
  // Frame flags read once at the start.
  bool hover_groups = false, cached_layers = false, sticky = false;
  // The walk: position i holds node order[i] when `follow_order`, else node i.
  bool follow_order = false;
  std::span<const size_t> order;
  size_t n = 0;
  bool default_ring_owner = false;  // the frame's focus ring may fall to the default button

  size_t node_at(size_t i) const { return follow_order ? order[i] : i; }

  // Paint pass II.
  uint32_t backdrops = 0;  // backdrop-blur records so far (at most four a frame)

  // The walk's current position, and the reused cached layer whose subtree outputs are being
  // kept while the walk goes through it (replay.h).
  size_t at = 0;
  struct Recording {
    size_t node = 0, position = 0, count = 0;
    size_t hits = 0, helps = 0, drops = 0, captures = 0;  // region list lengths at the start
    std::vector<uint32_t> handed;
    vorn_motion::scene::Presented presented;
    bool ok = true;  // nothing walked so far keeps state across frames
  };
  std::optional<Recording> recording;
};

// One node's walk, step by step. Fields are grouped by the step that sets them.
struct NodeWork {
  // Steps 1 to 4: which node, and its entry.
  size_t position = 0;
  size_t index = 0;
  const types::Node* node = nullptr;
  bool skip = false;  // set when the node stops here (no presented geometry)
  vorn_motion::scene::Presented presented;
  types::Inh inh;       // the working copy children inherit from at the end
  types::Inh received;  // the working copy as node entry left it
  bool travelling = false;

  // Step 5: opacity, loops and isolation.
  float node_opacity = 1;
  float pre_loop_opacity = 1;
  float effective_opacity = 1;
  float subtree_hover = 0;
  bool loop_found = false;
  float loop_value = 0;
  double node_time = 0;
  std::optional<size_t> next;  // the node painted after this one
  bool visible = true;
  bool isolate = false;
  bool own_mark = false;

  // Step 6: scale, frame, snapping and turn.
  float total_scale = 1;  // S
  bool scaling = false;
  float layer_scale = 1;  // L
  std::array<float, 2> origin{}, mapped_origin{};  // the node's own transform origin and its mapping
  std::array<float, 2> hand_origin{}, hand_mapped{};  // O and F handed to the subtree
  float blur_radius = 0;    // layer blur, points
  float acc_blur = 0;       // accumulated blur handed on, points
  float paint_overflow = 0; // device pixels
  Bounds frame{};           // unscaled frame, points
  Bounds mapped{};          // the frame through the transform, points
  Bounds drawn{};           // device pixels on the 1/64 grid
  Bounds layout_px{};       // the unscaled frame on the same grid
  bool fitted = false;      // content fitted to a travelling frame
  float fit_scale = 1;
  std::array<float, 2> fit_offset{};
  uint8_t scale_motion = 0;
  bool recent = false;      // the watched scale changed less than 0.1 s ago
  bool snap_allowed = false;
  Bounds snapped{};         // the box everything after step 6 paints with
  uint32_t snapped_flag = 0;
  std::optional<types::Inh::GlideContext> glide_context;
  uint32_t glide_layer = 0;
  bool moving = false;
  bool snap_changed = false;  // snapping changed the node's kept state
  std::optional<turn::Turn> turn;
  uint32_t turn_index = 0;
  Bounds screen_box{};      // device pixels, through the turn in force
  turn::ClipState clip;     // the clip state of the node's records

  // Later clip state (rounded clips, backdrop nesting): the node's own rounded clip, which of
  // its clip layers it opened, and the screen clip its children inherit.
  std::optional<types::Inh::RoundedClip> own_clip;
  uint8_t rounded_flags = 0;
  Bounds children_screen_clip = turn::kOpenClip;

  // Step 7: exit mask and on-screen flag.
  bool on_screen = false;
  float on_screen_margin = 2;

  // Steps 9 to 21: layers, gate and records.
  bool group_layer = false;     // the node opened its group layer
  bool cached_layer = false;    // the node opened a cached layer this frame
  size_t group_mark = 0;        // instance count where the node's group layer sits (or would)
  float record_factor = 1;      // the opacity each of the node's records is drawn with
  bool paints = true;           // the paint gate let the node paint its own records

  // Steps 12 to 21: the marks the finishing of the node's records starts from, the box values
  // later steps read, and the box records that lie above its gradients.
  size_t first_surface = 0;      // native-surface draw count at `group_mark`
  size_t first_box = 0;          // instance count where the box records begin (after its layers)
  float box_opacity = 1;         // the node's own paint opacity times `record_factor` (gate)
  render::Vec4 box_radii{};      // presented radii in device pixels, unclamped, unsigned (rounded clips)
  BoxAbove box_above;            // tints, border and dash of a layered box, written after its gradients
  std::optional<size_t> effect_index;  // the effect slot record, when wrapped in a layer of its own

  // Paint pass II: the clip state narrowed to the node's own rounded clip (its content and
  // children paint with it; `clip` stays the outer state for the group layer, shadows, box, ring
  // and outline until the ring is drawn), the rounded-clip decisions, and the box paint values.
  turn::ClipState inner_clip;
  turn::ClipState box_clip;      // the outer state, kept for finishing the records drawn with it
  size_t first_content = 0;      // instance count where the content begins (inner clip on)
  bool own_rounded = false;      // the own rounded clip still has to be applied
  bool rounded_active = false;   // the inherited rounded clip is still present
  bool cache_candidate = false;  // may open a cached layer of bounded size
  bool skip_own_paint = false;   // inherited, or its cached layer is off screen or reused
  bool has_children = false;     // the next node in walk order is its child
  bool backdrop = false;         // a backdrop-blur record was pushed
  float backdrop_radius = 0;
  std::optional<float> material_radius;  // registered a system material, drawn natively
  std::optional<paint_helpers::CaretGeometry> caret;
};

}  // namespace vorn::runtime::paint
