#pragma once
// Small reads over the animation store that the paint pass and tooling share.
#include "vorn-motion/src/props.h"

namespace vorn_motion::store { class AnimationStore; }

namespace vorn::runtime::tracks {
// A cubic ease-out of x clamped to [0, 1]; a revealed word fades in along it.
float ease_out(float x);
}  // namespace vorn::runtime::tracks

namespace vorn::runtime::props {
// Whether the node's icon turn or shadows are still moving.
bool paint_pose_springing(const vorn_motion::store::AnimationStore& store, vorn_motion::props::NodeId node);
}  // namespace vorn::runtime::props
