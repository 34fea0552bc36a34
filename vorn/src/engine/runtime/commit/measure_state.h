#pragma once
// What the last measure pass's view read and set that outlives the pass (commit/measure.cpp,
// layout_read_ops.cpp): the layout reads and their answers, the paint defaults and title bar it
// set through its context, and the focused single-line inputs' scroll offsets.
#include <optional>
#include <string>

#include "base/src/fx_hash.h"
#include "vorn/src/core/layout_read/layout_read.h"
#include "vorn/src/core/titlebar/titlebar.h"
#include "vorn/src/engine/runtime/cx.h"

namespace vorn::runtime::measure_state {

struct MeasureState {
  layout_read::LayoutSeen layout_seen;
  cx::PaintDefaults paint_defaults;  // what the last commit's view set through its context
  std::optional<titlebar::TitlebarSet> titlebar_set;
  FxHashMap<std::string, float> single_line_scrolls;  // focused single-line inputs' offsets, points
};

}  // namespace vorn::runtime::measure_state
