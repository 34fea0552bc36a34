#pragma once
// Growth stacks in apply: for every element with a growth spec, merge the previous row order
// with the new children (rows that left stay a moment to fade), decide for each row whether its
// growth track snaps, waits while a width change settles or chases the new height, then keep
// the reader's view steady (rows that grow at a pinned end ride up; otherwise the node below is
// held by a scroll keep) and store the stack record back.
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/node_states.h"
#include "vorn/src/engine/runtime/scroll/sticky/keep.h"

namespace vorn::el::tx { class Tx; }
namespace vorn::runtime::types { class Node; }
namespace vorn_motion::scene { class Scene; }
namespace vorn_layout::store { class LayoutStore; }
namespace vorn::runtime::turn { struct Turn; }
namespace vorn::runtime::types { struct Inh; }

namespace vorn::runtime::apply_growth {

using vorn_motion::props::NodeId;

// What the growth loop reads and writes; built by apply for one commit.
struct GrowthCtx {
  std::span<const types::Node> nodes;      // the new list
  std::span<const types::Node> old_nodes;  // the applied list
  const list_traits::Traits* traits = nullptr;  // the rare nodes of `nodes`: then only its stacks are looked at
  FxHashMap<NodeId, types::Stack>* stacks = nullptr;
  FxHashMap<NodeId, growth::GrowTrack>* tracks = nullptr;
  FxHashMap<NodeId, types::ScrollState>* scroll_states = nullptr;
  std::vector<sticky::Keep>* keeps = nullptr;
  std::vector<sticky::Reveal>* reveals = nullptr;
  const vorn_motion::scene::Scene* scene = nullptr;
  const el::tx::Tx* tx = nullptr;
  const FxHashSet<NodeId>* unseen_ids = nullptr;  // previous nodes that drew nothing
  // Stacks that are virtual lists: their windows, viewports and whether their keys were replaced.
  const FxHashMap<std::string, el::virtual_list::VirtualList>* virtual_lists = nullptr;
  const FxHashMap<std::string, NodeId>* path_ids = nullptr;  // the key-path map of flattening
  const vorn_layout::store::LayoutStore* layout = nullptr;   // the new list's styles (row gap)
  FxHashMap<NodeId, std::string>* folds = nullptr;           // rows folded under a stuck node
  // The last paint, one entry per previous node when current: drawn boxes (x, y, w, h) and scales.
  bool boxes_current = false;
  std::span<const std::array<float, 4>> drawn_boxes;
  std::span<const float> drawn_scales;
  std::span<const float> sticky_shifts;   // how far each was moved as a stuck sticky node
  std::span<const NodeId> painted_ids;    // the ids it painted, in document order
  std::span<const types::Inh> inherited;  // its per-node states and turns, for screen clips
  std::span<const turn::Turn> turns;
  std::array<float, 2> viewport{};
  float pixel_scale = 1;
  double motion_now = 0;
  bool first_commit = false;
  bool snap_all = false;
  bool reduced_motion = false;
  bool viewport_changed = false;
  // Reused buffers.
  std::vector<size_t>* children = nullptr;
  std::vector<NodeId>* child_ids = nullptr;
  std::vector<NodeId>* order = nullptr;
  FxHashSet<NodeId>* seen = nullptr;
};

// Runs the growth loop over every new node with a growth spec.
void apply_growth(GrowthCtx& ctx);

// Merges a stack's previous rows with its current children: children keep their new order, a
// previous row that is still a child pulls every child before it in ahead of the remaining
// previous rows, and a row that left is kept in place when `keep_leaving(row)` says so.
// `placed` is scratch.
template <class KeepLeaving>
void merge_rows(std::span<const NodeId> previous, std::span<const NodeId> children, const FxHashSet<NodeId>& current,
                KeepLeaving&& keep_leaving, std::vector<NodeId>& order, FxHashSet<NodeId>& placed) {
  order.clear();
  placed.clear();
  auto place = [&](NodeId id) {
    if (placed.insert(id).second) order.push_back(id);
  };
  size_t k = 0;
  for (const NodeId r : previous) {
    if (current.contains(r)) {
      while (k < children.size() && children[k] != r) place(children[k++]);
      k = k < children.size() ? k + 1 : children.size();
      place(r);
    } else if (keep_leaving(r)) {
      place(r);
    }
  }
  for (; k < children.size(); ++k) place(children[k]);
}

// Heights folded away above the view come off the viewport's offset, its largest offset and any
// glide target, never below 0.
void take_hidden_above(types::ScrollState& state, float hidden_total);

// Whether a track still moves toward its target.
bool track_moving(const growth::GrowTrack& track);

// The height a row's bottom may grow to before it passes the visible bottom `visible_bottom`,
// from its track's current height and where the last paint drew it (top and height); infinite
// when the drawing says too little about the track (a row barely started, or drawn flat).
float growth_bound(float current, float drawn_top, float drawn_height, float visible_bottom);

// How much of a folded row's remaining shrink rides with the scroll: none while the viewport has
// room (`room`, what is left to scroll toward its end) for the rows' `excess` over their targets.
std::optional<float> fold_ride_ratio(float excess, float room);

}  // namespace vorn::runtime::apply_growth
