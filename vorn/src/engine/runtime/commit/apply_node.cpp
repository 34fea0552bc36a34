/*
 * Turns facts gathered about one node into its entry, its layout travel and whether it shows off
 * its place, without touching the scene. `NodeLoop::place` runs `decide_presence` first and feeds
 * its `node_still`, `keep_layers` and `pinned` to `decide_travel`, whose curves `displaced` then
 * tests.
 */
#include "vorn/src/engine/runtime/commit/apply_node.h"

#include "vorn/src/engine/runtime/commit/motion_rules.h"

namespace vorn::runtime::apply_node {

using vorn_motion::scene::LayoutAnim;

Presence decide_presence(const PresenceIn& in) {
  Presence p;
  if (in.snap_all) {
    p.parent_still = p.node_still = p.pinned = true;
    p.keep_layers = in.no_layout_motion;
  } else {
    p.parent_still = in.parent_still;
    if (in.row || in.no_layout_motion || in.is_list || in.still) {
      p.node_still = in.still;
      p.keep_layers = in.no_layout_motion;
      p.pinned = true;
    } else {
      p.pinned = in.ratio_changed;
    }
  }
  p.entering = !in.present || in.exiting;
  if (!p.entering) return p;

  // The default transition fades in, so it is never `enter_neutral`; a row without its own
  // transition folds without that test. A node returning from its exit never folds.
  if (in.row || (in.entry_mode == 2 && in.parent_inserted)) {
    if (in.has_transition) {
      p.fold = in.enter_neutral && !in.exiting && !in.reduced_motion;
    } else {
      p.fold = !in.exiting && !in.reduced_motion;
    }
  }
  // The node's own still flag does not stop its entry; its parent's does, and `snap_all` sets that
  // too.
  if (p.parent_still || p.fold || in.quiet) {
    p.animate = false;
  } else if (in.unseen && *in.unseen) {
    p.animate = in.named;  // nobody sees it arrive, unless it flies in by name
  } else {
    p.animate = true;
  }
  return p;
}

Travel decide_travel(const TravelIn& in) {
  Travel t;
  if (in.has_parent) {
    t.stack_like = in.is_list || in.parent_has_growth;
  } else {
    t.stack_like = in.is_list;
  }
  if (!t.stack_like) t.stack_like = in.entry_mode == 2 && !in.ratio_changed;
  t.frame_idle = in.moving_only && !in.travel_queued && !in.frame_running;

  if (in.unseen && !in.named && !in.travel_queued) {
    t.snap_unseen = true;
    return t;  // the empty record
  }
  if (t.stack_like && !in.node_still && !in.keep_layers && !t.frame_idle) {
    // A row's vertical motion belongs to its growth track and content slides. A reordered row
    // jumped by `reorder_jump` (new place minus old): displaced back by as much, it starts where
    // it was drawn and glides to its new place.
    t.slide_amount = in.travel_queued ? 0.0f : -in.reorder_jump;
    t.anim.x = in.commit_curve;
    if (!in.tx_spring && in.width_leads) t.anim = t.anim.width_leads();
    return t;
  }
  // `decide_presence` sets `node_still` and `keep_layers` only together with `pinned`, so a
  // stack-like row refused above also stops here and never gets a vertical curve.
  if (in.pinned || t.frame_idle) return t;
  t.anim.x = t.anim.y = in.commit_curve;
  if (!in.tx_spring) {
    // Size springs win over `width_leads`, and a transaction spring overrides both.
    if (in.size_springs) {
      t.anim.sizes = LayoutAnim::Sizes{motion_rules::curve_of(in.size_springs->first),
                                       motion_rules::curve_of(in.size_springs->second)};
    } else if (in.width_leads) {
      t.anim = t.anim.width_leads();
    }
  }
  return t;
}

bool inert(const vorn_motion::curve::Anim& c) {
  return std::holds_alternative<vorn_motion::curve::Instant>(c.curve) && c.velocity.index() == 0 && c.token == 0 &&
         c.delay == 0 && c.layering == vorn_motion::curve::Layering::Auto;
}

bool displaced(const std::optional<std::array<float, 4>>& shown, const vorn_motion::value::Rect& laid,
               const LayoutAnim& anim) {
  // Only the left and top edges count, compared exactly: shown {10, 20, 110, 60} against a box at
  // 10, 20 that is 200 wide is not displaced.
  if (!shown) return false;
  const bool off_x = !inert(anim.x) && (*shown)[0] != laid.x;
  const bool off_y = !inert(anim.y) && (*shown)[1] != laid.y;
  return off_x || off_y;
}

}  // namespace vorn::runtime::apply_node
