#include "vorn/src/engine/runtime/commit/motion_rules.h"

#include <algorithm>

#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::runtime::motion_rules {

using vorn_motion::curve::Anim;
using vorn_motion::spring::Spring;

Anim curve_of(const Spring& spring) {
  Anim anim;
  if (vorn_motion::transition::is_instant(spring)) {
    anim.curve = vorn_motion::curve::Instant{};
  } else {
    anim.curve = spring;
  }
  return anim;
}

Specs specs_for(const el::tx::Tx& tx, const Spring& own) {
  Specs s;
  s.motion = tx.spring.value_or(own);
  s.paint = tx.paint_spring.value_or(own);
  s.quick = Spring::smooth(std::max(0.5f * s.paint.duration, 0.1f), s.paint.bounce);
  s.commit_curve = tx.curve ? *tx.curve : curve_of(s.motion);
  return s;
}

Flags flags_for(const FlagInputs& in) {
  Flags f;
  f.instant_node = in.snap_all || in.still;
  f.snap_unseen = in.unseen_entry && !in.named && !in.travel_queued;
  f.first_mount = !in.was_present;
  f.transform_instant = f.instant_node || !in.was_present || in.was_exiting || in.reduced_motion;
  f.paint_instant = in.snap_all || (in.unseen_entry && !in.named);
  return f;
}

void snap_or_animate(vorn_motion::scene::Scene& scene, NodeId node, PropId prop, uint8_t kind, bool snap,
                     const std::optional<Anim>& curve, float target, float from, float duration, float bounce) {
  if (snap) {
    scene.set<float>(node, prop, kind, target);
    return;
  }
  if (const auto heading = vorn_motion::store::target<float>(scene.store, node, prop); heading && *heading == target) {
    return;  // already on its way there
  }
  if (!scene.store.find(node, prop)) scene.set<float>(node, prop, kind, from);
  scene.animate<float>(node, prop, kind, target, curve ? *curve : curve_of(Spring{duration, bounce}));
}

void remove_track(vorn_motion::scene::Scene& scene, NodeId node, PropId prop) {
  const auto track = scene.store.find(node, prop);
  if (!track) return;
  scene.store.unlink_node(node, *track);
  scene.store.free_track(*track);
}

}  // namespace vorn::runtime::motion_rules
