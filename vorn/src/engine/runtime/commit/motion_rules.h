#pragma once
// What every property step of apply shares: the animation specs a node moves with, the flags
// that make a property land at once, and the two ways a property reaches the value the node
// now asks for (`snap_or_animate` for numbers, `commit_paint` for colours).
#include <cstdint>
#include <optional>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"

namespace vorn::el::tx { class Tx; }
namespace vorn_motion::scene { class Scene; }

namespace vorn::runtime::motion_rules {

using vorn_motion::props::NodeId;
using vorn_motion::props::PropId;

// Value kinds passed with each property: they choose settle tolerances and the reduced-motion
// treatment of the track.
inline constexpr uint8_t kKindOffset = 0, kKindScale = 1, kKindAngle = 2, kKindFraction = 3, kKindBlur = 4,
                         kKindColor = 5, kKindRadius = 6;

// A spring as a curve: the instant marker (duration 1e-6, bounce 0) is the instant curve.
vorn_motion::curve::Anim curve_of(const vorn_motion::spring::Spring& spring);

// The four specs a node's properties animate with.
struct Specs {
  vorn_motion::spring::Spring motion;  // the transaction's spring, else the node's
  vorn_motion::spring::Spring paint;   // the transaction's paint spring, else the node's
  vorn_motion::spring::Spring quick;   // a quicker paint spring: half as long, at least 0.1 s
  vorn_motion::curve::Anim commit_curve;  // the transaction's curve, else the motion spring's
};
Specs specs_for(const el::tx::Tx& tx, const vorn_motion::spring::Spring& own);

// Per-node reasons for a property to land at once.
struct Flags {
  bool instant_node = false;       // the commit snaps, or the node is still
  bool snap_unseen = false;        // an unseen entry without a flight name or queued travel
  bool transform_instant = false;  // also: new, coming back from an exit, or reduced motion
  bool paint_instant = false;      // the commit snaps, or an unseen entry without a flight name
  bool first_mount = false;        // not in the scene when the commit began
};
struct FlagInputs {
  bool snap_all = false;
  bool still = false;
  bool unseen_entry = false;
  bool named = false;          // the node has a flight name
  bool travel_queued = false;  // the node has a queued layout travel
  bool was_present = false;
  bool was_exiting = false;
  bool reduced_motion = false;
};
Flags flags_for(const FlagInputs& in);

// Sets one f32 property at once (`snap`), or animates it toward `target`; a property without a
// track first starts at `from`. Nothing happens while it already heads to `target`.
void snap_or_animate(vorn_motion::scene::Scene& scene, NodeId node, PropId prop, uint8_t kind, bool snap,
                     const std::optional<vorn_motion::curve::Anim>& curve, float target, float from, float duration,
                     float bounce);

// The colour rule lives with the paint tracks.
using paint_tracks::commit_paint;

// Removes a property's track, so the paint pass falls back to the node's own value.
void remove_track(vorn_motion::scene::Scene& scene, NodeId node, PropId prop);

}  // namespace vorn::runtime::motion_rules
