#pragma once
// The per-node decisions of apply for a node that is not skipped: how it enters (or whether it
// is already there), how its change of layout travels, and whether it shows away from its new
// place. Each takes the few facts it needs, so the rules read on their own.
#include <cstdint>
#include <optional>
#include <utility>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/scene/layout_anim.h"
#include "vorn-motion/src/spring.h"
#include "vorn-motion/src/value.h"

namespace vorn::runtime::apply_node {

// --- presence ---------------------------------------------------------------------------------
struct PresenceIn {
  bool snap_all = false;
  bool parent_still = false;     // the parent's still flag (false without a parent)
  bool still = false;            // the node's own still flag
  bool quiet = false;            // mounted without an enter animation by its virtual list
  bool row = false;              // a list row, or a child of a growth stack
  bool is_list = false;          // the node is a virtual list
  bool no_layout_motion = false;  // the transaction's flag
  bool ratio_changed = false;    // the node's pixel ratio changed since the last frame
  bool reduced_motion = false;
  bool present = false;  // in the scene before this apply
  bool exiting = false;  // ... and leaving it
  bool has_transition = false;  // the node carries its own transition
  bool enter_neutral = false;   // ... and its enter effect changes nothing
  bool named = false;           // the node has a flight name
  std::optional<bool> unseen;   // its unseen-entry flag, when flags were computed
  uint8_t entry_mode = 0;
  bool parent_inserted = false;  // the parent was inserted in this apply
};
struct Presence {
  bool parent_still = false;
  bool node_still = false;
  bool keep_layers = false;
  bool pinned = false;
  bool entering = false;  // absent, or leaving: inserted again
  bool fold = false;      // a growth row whose height growth plays its entry
  bool animate = false;   // the insert plays the enter transition
};
Presence decide_presence(const PresenceIn& in);

// --- travel -----------------------------------------------------------------------------------
struct TravelIn {
  bool has_parent = false;
  bool is_list = false;
  bool parent_has_growth = false;
  uint8_t entry_mode = 0;
  bool ratio_changed = false;
  bool moving_only = false;     // the transaction's flag
  bool travel_queued = false;   // the node has an entry in `travel_rects`
  bool frame_running = false;   // its frame property has a running track
  bool unseen = false;          // its unseen-entry flag is set
  bool named = false;
  bool node_still = false, keep_layers = false, pinned = false;
  vorn_motion::curve::Anim commit_curve;
  bool tx_spring = false;  // the transaction carries a spring
  bool width_leads = false;
  std::optional<std::pair<vorn_motion::spring::Spring, vorn_motion::spring::Spring>> size_springs;
  float reorder_jump = 0;  // how far a reordered row jumped
};
struct Travel {
  bool stack_like = false;
  bool frame_idle = false;
  bool snap_unseen = false;
  float slide_amount = 0;
  vorn_motion::scene::LayoutAnim anim;
};
Travel decide_travel(const TravelIn& in);

// --- drawn place -----------------------------------------------------------------------------
// A curve that moves nothing: instant, with no velocity rule, token, delay or layering.
bool inert(const vorn_motion::curve::Anim& curve);
// Whether the node shows away from its new layout on an axis its travel animates: `shown` is
// the frame's animation target, else its current value.
bool displaced(const std::optional<std::array<float, 4>>& shown_edges, const vorn_motion::value::Rect& laid,
               const vorn_motion::scene::LayoutAnim& anim);

}  // namespace vorn::runtime::apply_node
