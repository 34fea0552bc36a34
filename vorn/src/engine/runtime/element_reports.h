#pragma once
// What the reports to the application last said (visible.cpp, layout_read_ops.cpp): the
// drawn-layout and visibility reports after each paint, and the rectangle reports after each
// layout, so the application hears about changes only.
#include <array>
#include <cstdint>
#include <optional>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/engine/runtime/visible.h"

namespace vorn::runtime::element_reports {

struct ElementReports {
  bool layout_watched = false;             // some committed node watches its drawn layout or visibility
  visible::Memories memories;              // what the drawn-layout and visibility reports last said
  std::optional<visible::Band> visible_band;  // stands in for the viewport in the visibility test
  bool queued = false;                     // a report action was queued this frame
  // Rectangle reports: the window's place on the screen, and per reporting node the layout and
  // screen rectangles last reported.
  std::array<float, 2> window_origin{};
  uint32_t layout_only_commits = 0;
  FxHashMap<vorn_motion::props::NodeId, std::array<float, 4>> layout_reported;
  FxHashMap<vorn_motion::props::NodeId, std::array<float, 4>> screen_reported;
};

}  // namespace vorn::runtime::element_reports
