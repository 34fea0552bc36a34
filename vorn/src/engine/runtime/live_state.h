#pragma once
// The runtime side of cross-thread live values (live_latch.cpp): the wake the sources notify, the
// token subscriptions are held under, the subscriptions themselves and the latch's own marks.
#include <memory>
#include <vector>

#include "vorn/src/core/live_values/live_bound.h"

namespace vorn::live { struct Wake; struct Subscription; }

namespace vorn::runtime::live_state {

struct LiveState {
  std::shared_ptr<live::Wake> wake;
  std::shared_ptr<const live::Token> token = std::make_shared<const live::Token>();
  std::vector<std::shared_ptr<live::Subscription>> subscriptions;
  bool pending = false;         // a ramp still moves, or a latch is owed
  bool publish_frames = false;  // publish node frames into their handlers' live sources
};

}  // namespace vorn::runtime::live_state
