#pragma once
// The stick-to-bottom slack of a scroll viewport: how far the painted content still trails its
// pinned end while a stack grows under it. The per-frame scroll step moves it; a commit only
// lands it again when the viewport it was made for changed.
#include <cstdint>
#include <optional>
#include <utility>

#include "vorn/src/view/el/growth.h"

namespace vorn::runtime::scroll_bottom {

struct Slack {
  growth::GrowTrack track;  // its current size is the slack amount
  double since = 0;         // motion-clock time of the stack's last growth
  float width = 0, height = 0;  // the viewport size the slack was landed for
  // The viewport's presented top and bottom as last seen, behind a tag.
  uint32_t last_tag = 0;
  std::optional<std::pair<float, float>> last;
  float accumulator = 0;  // unspent time of the fixed growth substeps
  bool stepping = false;
  bool changed = false;
  bool geometry_mark = false;

  // A slack at rest for a viewport of this size. Used on a fresh slack; `land` keeps what a
  // resting slack keeps.
  static Slack landed(float width, float height) {
    Slack s;
    s.land(width, height);
    return s;
  }
  // Puts this slack at rest for a viewport of this size: the track at size 0 (its other settings
  // kept), the accumulator and marks cleared; `since` and the last presented edges kept.
  void land(float w, float h) {
    track.current = track.velocity = track.target = 0;
    width = w;
    height = h;
    last_tag = 0;
    accumulator = 0;
    stepping = changed = geometry_mark = false;
  }
};

}  // namespace vorn::runtime::scroll_bottom
