#pragma once
// What carries motion from one frame and one commit to the next (motion/, commit/apply_growth.cpp):
// the motion scene, the per-node growth, stack, reveal and loop tracks, the growth rows' held
// insides, and the rewind tape that records every motion step.
#include <optional>
#include <string>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/looping.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/core/rewind/rewind.h"
#include "vorn/src/view/el/growth.h"
#include "vorn/src/engine/runtime/node_states.h"

namespace vorn::runtime::motion_continuity {

struct MotionContinuity {
  vorn_motion::scene::Scene scene;
  FxHashMap<vorn_motion::props::NodeId, growth::GrowTrack> grow_tracks;
  FxHashMap<vorn_motion::props::NodeId, types::Stack> stacks;
  FxHashMap<vorn_motion::props::NodeId, types::RevealState> reveal_states;
  float growth_carry = 0;
  // Growth row to the key path of the node inside it that stays put while the row's content is
  // lifted (a stuck header the row folds under). Apply sets it when it folds a row, the paint
  // pass drops rows no longer lifted, and the growth step and end takeover find by it the keeps
  // whose `inner` path names that node.
  FxHashMap<vorn_motion::props::NodeId, std::string> keep_keys;
  FxHashMap<vorn_motion::props::NodeId, vorn_motion::looping::LoopTrack> loop_tracks;
  // The rewind tape a transaction handed in; while set, every motion step records a frame.
  std::optional<rewind::Rewind> tape;
  double reveal_end = 0;  // the latest word appearance scheduled, on the motion clock
};

}  // namespace vorn::runtime::motion_continuity
