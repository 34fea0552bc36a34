// A window's first frame: a launcher is shown only once a frame of it is presented, so it never
// shows empty or stale; the window counts as ready then, or a second after opening at the latest,
// and a launcher whose frame does not come within two seconds says so in its launch status.
#include <chrono>
#include <cstdio>
#include <utility>

#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/host/window_host/host_core.h"
#include "vorn/src/services/platform/ready_signal.h"

namespace vorn::window::host {

void HostCore::check_first_frame(Instant now) {
  if (!win_ || !first_.check_at || now < *first_.check_at) return;
  if (now < first_.give_up_at) {
    first_.check_at = now + std::chrono::milliseconds(16);
    dirty_ = true;
    return;
  }
  first_.check_at.reset();
  if (first_frame_complete_) {
    // The frame is there after all: the reveal that waited for it happens now.
    first_.presented = true;
    if (std::exchange(first_.reveal_requested, false)) show();
    return;
  }
  // Nothing shows: the window stays hidden until a frame of it is presented.
  launch_status_->set(kFirstFrameNotReady);
  std::fprintf(stderr, "vorn: %s: %s\n", setup_.key.c_str(), kFirstFrameNotReady);
}

void HostCore::follow_first_frame(Instant now) {
  if (!win_) return;
  if (first_.presented && (!first_.ready || first_.reveal_requested)) {
    const bool reveal = std::exchange(first_.reveal_requested, false);
    first_.check_at.reset();
    launch_status_->set(std::nullopt);
    first_.ready = true;
    if (!std::exchange(first_.done, true)) platform::ready_signal::ready();
    if (reveal) reveal_launcher(now);
  } else if (first_.ready_due(now)) {
    // No frame came within a second of opening: the window counts as ready all the same.
    first_.done = true;
    platform::ready_signal::ready();
  }
}

void HostCore::follow_turn(Instant now) {
  check_first_frame(now);
  follow_first_frame(now);
}

void HostCore::reveal_launcher(Instant now) {
  if (!win_) return;
  // Work the frame drawn ahead does not show yet (an update, queued input, a commit since it was
  // presented) makes it stale: the reveal waits for the next.
  const bool busy = rt_->stale() || rt_->commits.count != presented_commits_;
  if (first_.request_reveal(busy, win_->visible, now)) {
    show();
    return;
  }
  dirty_ = true;
}

}  // namespace vorn::window::host
