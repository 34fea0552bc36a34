#pragma once
// The per-node loop of apply: passes over clean spans and settled nodes, settles each other
// node's presence in the scene, decides its travel and hands the scene its new frame.
#include <span>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/layout_anim.h"
#include "vorn/src/engine/runtime/clean_node.h"
#include "vorn/src/engine/runtime/commit/apply_scratch.h"
#include "vorn/src/engine/runtime/commit/clean_spans.h"
#include "vorn/src/engine/runtime/commit/stayed_runs.h"
#include "vorn/src/engine/runtime/paint/tracks/last_build.h"

namespace vorn::el::tx { class Tx; }
namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::types { class Node; }
namespace vorn::runtime::list_traits { struct Traits; }
namespace vorn::runtime::motion_rules { struct Specs; }

namespace vorn::runtime::apply_nodes {

using vorn_motion::props::NodeId;

// Fills `out` with the clean spans of `memo` against the runtime's applied list. `were_clean` are
// the spans the last apply found (`Runtime::clean_spans`), whose nodes need no presence look-up
// while the scene's count of lost presences still equals `Runtime::clean_presence`; a run among
// them that kept its boxes is not visited node by node, only its rare nodes (`traits`, those of
// `fresh`) and the few nodes that animate, hold their exit or changed their image's ratio.
// The previous nodes it reads inside runs that stayed where they stood are vacated first
// (stayed_runs.h); a run whose first node and kept boxes answer is not.
void find_clean_spans(Runtime& rt, std::span<const types::Node> fresh, flatten::StayedRuns& stayed,
                      std::span<const memo_reuse::MovedSpan> memo,
                      std::span<const memo_reuse::CleanSpan> were_clean, const list_traits::Traits& traits,
                      std::vector<memo_reuse::CleanSpan>& out);

// Whether `n`, the new counterpart of the previous node `o`, is unchanged and at rest.
bool settled(const Runtime& rt, std::span<const types::Node> fresh, size_t i, const types::Node& o);

struct NodeLoop {
  Runtime& rt;
  const el::tx::Tx& tx;
  std::vector<types::Node>& fresh;
  flatten::StayedRuns& stayed;  // the previous list's runs that stayed where they stood
  apply_scratch::ApplyScratch& scratch;
  std::span<const memo_reuse::CleanSpan> clean;
  const std::vector<bool>& unseen_entry;
  const FxHashSet<NodeId>& unseen_ids;
  bool snap_all = false;
  bool skip_ok = false;
  bool scales_synced = false;  // node time scales were synchronised in this apply
  // Queued travels about to land: their remaining lead and speed are below a quarter pixel.
  std::vector<NodeId> landing{};

  void run();

 private:
  void find_landing();
  // The previous node new node `i` pairs with, by id.
  std::optional<size_t> find_previous(size_t i, paint_tracks::LastBuild& last);
  // A landing travel whose node moved again, or whose parent slid, lands at once.
  void land_if_moved(size_t i, bool node_still);
  void node(size_t i, std::optional<size_t> prev, paint_tracks::LastBuild& last);
  // The layout flags of the clean run `c` taken from the previous nodes it pairs with, and the
  // run's flagged nodes noted; `old_flagged`, when known, lists the previous list's flagged nodes.
  void carry_flags(const memo_reuse::CleanSpan& c, const std::vector<uint32_t>* old_flagged);
  // Node `i` of the new list joins its flagged nodes when its layout flags are set.
  void note_flagged(size_t i);
  // Presence, travel and the drawn frame; what the property phase needs to know of them.
  struct Placed {
    bool was_present = false, was_exiting = false, queued = false, travel_queued = false;
    bool unseen = false;
    float slide_amount = 0;
    vorn_motion::scene::LayoutAnim travel;
    std::optional<uint32_t> scene_slot;  // the node's slot in the scene; none when it is not there
  };
  Placed place(size_t i, const motion_rules::Specs& specs);
  void reenter_unseen_row(const types::Node& n, const types::Node* parent);
  // Whether what this apply set moving reaches node `i` through its parent: a slide mark (passed
  // to the whole subtree of a marked node, and read by the travels in it) or a container's content
  // shift (which its rows follow). Such a node is visited even when settled; any other settled
  // node is passed over, however many boxes moved elsewhere in the list.
  bool slide_reaches(size_t i) const;
};

}  // namespace vorn::runtime::apply_nodes
