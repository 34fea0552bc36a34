#pragma once
// The word reveal of a streaming text: each scheduled word fades in from its own start time.
#include <cstdint>

#include "vorn/src/engine/runtime/node_states.h"

namespace vorn::runtime::paint_content {

struct Reveal {
  const types::RevealState* state = nullptr;  // none: everything shows
  double node_time = 0;                       // the node's own clock
  float duration = 0;                         // seconds a word takes to fade in

  // How far the byte at `offset` shows: 1 past the schedule's reach; before its word's start 0
  // without a fade, else easing out over the duration.
  float alpha(uint32_t offset) const;
};

}  // namespace vorn::runtime::paint_content
