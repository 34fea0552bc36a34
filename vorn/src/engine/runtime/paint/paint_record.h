#pragma once
// What the paint pass (build.cpp and its steps) keeps on the runtime between frames: its frame
// outputs beside the records, the per-node lists and flags it fills or reads, the cached layers
// and replays, the material regions, the focus ring and the help tag's glyphs. The pass's
// working state for one pass is `Pass` (pass.h); the last-paint boxes belong to the commit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/engine/runtime/help.h"
#include "vorn/src/engine/runtime/paint/cache_layer.h"
#include "vorn/src/engine/runtime/paint/records.h"
#include "vorn/src/engine/runtime/paint/replay.h"
#include "vorn/src/engine/runtime/paint/turn.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/render/renderer/instance.h"
#include "vorn/src/services/system_material/material.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/painters/pixel_snap.h"

namespace vorn::runtime::paint {

struct PaintRecord {
  // --- frame outputs and per-node lists ---
  std::vector<float> node_zooms;  // per node index
  std::vector<vorn_motion::props::NodeId> ratio_changed;
  // Nodes that finished leaving but are held before unmounting (checked before the frame step
  // unmounts them).
  std::vector<vorn_motion::props::NodeId> exit_holds;
  // Paint outputs of the last build that the frame turn reads (drawn flags and effective opacity
  // per node are the commit's last-paint record).
  std::vector<size_t> order;    // empty: document order
  bool sticky_present = false;  // set by apply: some node pins sticky
  std::vector<bool> layered;    // per node: painted above everything (set by apply)
  std::vector<render::SurfaceDraw> surface_draws;  // native surfaces drawn in the frame
  std::vector<uint64_t> instance_springs;          // spring ids parallel to the instances, as far as known
  std::vector<SideRecord> content_side;
  std::optional<std::pair<double, double>> wake;  // (wall time, motion time)
  std::vector<turn::Turn> turns;
  std::vector<turn::TurnedRect> turned_rects;  // per node, sized when the frame has a turn
  std::vector<types::Inh> inherited;           // per node: what its children inherit
  std::vector<float> sticky_offsets;           // per node while the frame has sticky nodes
  std::vector<std::array<float, 8>> sticky_ranges;
  std::vector<uint8_t> translucent_marks;      // per node while the frame has hover groups
  std::vector<uint8_t> in_cached, subtree_moving, subtree_live;  // per node while cached layers exist
  std::vector<uint64_t> subtree_keys;
  std::vector<float> growth_shifts, height_overrides, growth_cuts;  // per node
  std::vector<std::pair<uint64_t, float>> lifted_rows;             // (node index, lift)
  std::vector<vorn_motion::props::NodeId> painted_ids;  // the node ids at the last pass, document order
  std::vector<ScopeEntry> scope_stack;                  // held between passes for its allocation
  std::vector<size_t> chain;                            // scratch: a raised node's ancestors
  FxHashMap<vorn_motion::props::NodeId, ScaleWatch> scale_watch;
  pixel_snap::Glides glides;
  FxHashMap<vorn_motion::props::NodeId, pixel_snap::SnapState> snap_states;
  bool loops_running = false, still_settling = false, video_changed = false;
  std::optional<std::array<float, 4>> ime_area;  // the input-method area, points
  // Set by every real focus change; the window's platform sync reads and clears it and resets
  // the input method, so a composition never carries over to another input.
  bool focus_moved = false;
  uint64_t last_video_fingerprint = 0;
  uint64_t glyph_count = 0;
  std::optional<float> shortest_tick;
  bool built_since_commit = false;  // cleared by apply
  bool repaint_request = false;     // frames must keep coming (a scale settles)
  bool instant_frame = false;       // changes are shown without animation this frame
  bool hover_groups = false;        // some node is a hover group (kept by apply)
  bool cached_layers = false;       // some node has the cache-layer flag (kept by apply)
  bool native_materials_live = false;  // the window host draws system materials itself
  // Inputs that the focus and scrolling services fill; empty until they land.
  bool focus_visible = false;
  bool hover_focus = false;
  FxHashMap<vorn_motion::props::NodeId, float> scroll_edge_fades;  // per scroll viewport, points
  // The fade (width, start) a sticky node shows on `side` (0 left, 1 top, 3 bottom) of viewport
  // `viewport`; `target` 0 for the screen edge fades, 1 for the clip's. None until scrolling lands.
  std::function<std::array<float, 2>(size_t parent, size_t viewport, uint8_t side, uint8_t target)> sticky_fade;

  // --- cached layers, materials, rings, help tags ---
  cache_layer::CacheMap cache_map;    // per cached node, what its layer held when last sealed
  cache_layer::OpenLayer open_cache;  // the cached layer open during the walk (state None otherwise)
  // Per reused cached node, its subtree's outputs from a walk within commit `replays_commit`;
  // `replay_reused` off walks every reused subtree (tests compare the two).
  FxHashMap<vorn_motion::props::NodeId, SubtreeReplay> replays;
  uint64_t replays_commit = 0;
  bool replay_reused = true;
  std::vector<system_material::Region> materials;    // system material regions of the frame
  std::optional<el::focus::Ring> focus_ring_style;  // set by the commit; none: the accent ring
  std::optional<size_t> ring_owner;                  // the node showing the default focus ring this frame
  std::vector<text::atlas::GlyphQuad> help_glyphs;   // the help tag's glyphs, reused
  std::vector<help::Hit> help_hits;                  // the frame's hit boxes as the help search reads them
};

}  // namespace vorn::runtime::paint
