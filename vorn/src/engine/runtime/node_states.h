#pragma once
// Per-node states the runtime keeps by node id for concerns that are built elsewhere (scrolling,
// growth stacks, word reveals). Passes that only read them (the element list, relayout, layout
// reads) see these fields; their owners add the rest.
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/spring.h"
#include "vorn/src/engine/runtime/commit/apply_seams.h"
#include "vorn/src/engine/runtime/scroll/bottom/slack.h"

namespace vorn::runtime::types {

// The state of one scroll viewport. Offsets live here and nowhere else: layout places a
// viewport's children unshifted, and paint, accessibility and layout reads take the offsets from
// this record. Offsets in points, velocities in points per second.
struct ScrollState {
  std::optional<double> glide_target_y;  // none: the vertical glide aims at the bottom
  std::optional<double> growth_end;      // the content end while the stack grows
  std::optional<float> glide_velocity_y;  // present exactly while a vertical glide runs
  scroll_bottom::Slack slack;
  std::optional<float> glide_velocity_x;  // present exactly while a horizontal glide runs
  double offset_x = 0;  // kept in [0, max_x]
  double max_x = 0;     // never negative
  double glide_target_x = 0;
  float velocity_x = 0;  // fling momentum
  double offset_y = 0;  // kept in [0, max_y]
  double max_y = 0;     // never negative
  uint64_t reported_watcher = 0;
  std::optional<std::pair<double, double>> reported_position;
  float painted_offset = 0;  // the vertical offset the paint pass last drew, slack included
  float painted_offset_x = 0;
  std::optional<vorn_motion::spring::Spring> glide_spring;  // none: 0.32 s without bounce
  float velocity_y = 0;
  bool stuck = false;        // pinned to the bottom of a stick-to-bottom viewport
  bool input_moved = false;  // a wheel, fling or request moved it since the last step
  bool moving = false;       // in motion during the last step
  bool moved_since_report = false;
  bool easing_to_end = false;    // the step itself started the vertical glide toward the end
  bool user_holds_end = false;   // the user moved it while its stack grew
  bool following_growth = false;  // painted at its content end
  std::optional<bool> reported_at_end;
  std::optional<bool> reported_more_below;
  uint8_t jump_mark = 0;  // a request jumped it; counts as layout motion for hit tests

  // The stick-to-bottom slack: how far the painted content still trails its pinned end.
  float slack_amount() const { return slack.track.current; }
  // Anything on this viewport still moves: momentum, a glide or the slack.
  bool in_motion() const {
    return moving || std::fabs(velocity_y) > 1 || std::fabs(velocity_x) > 1 || glide_velocity_y || glide_velocity_x ||
           slack.track.current > 0 || slack.stepping;
  }
};

// A growth stack: a column whose rows appear, grow, shrink and leave while the user reads. Apply
// keeps one per stack across commits.
struct Stack {
  std::vector<vorn_motion::props::NodeId> rows;  // order after the last apply, leaving rows included
  content_slide::ContentSlides slides;
  FxHashMap<vorn_motion::props::NodeId, double> leaving;  // rows gone from the tree, kept until then
  FxHashMap<vorn_motion::props::NodeId, float> offsets;   // row top below the stack's top
  FxHashMap<vorn_motion::props::NodeId, float> pending;   // heights held while a width change settles
  row_reorder::Reorder reorder;
  // Motion-clock seconds: until the first, heights wait in `pending`; until the second,
  // streaming rows may shrink.
  std::pair<double, double> settle{0, 0};
  float viewport_w = 0, viewport_h = 0;
  float lead = 0;  // the stack's top to its first row's top
  float tail = 0;  // space below the last row
  float gap = 0;
  float width = 0;
  float grown = 0;  // what the rows grew by; the growth step adds, the scroll step takes
  bool growing = false;  // a row still grows, or heights are pending
  bool moving = false;   // a row still moves, or heights are pending
};

// The word-by-word reveal schedule of a text node: scheduled word offsets (bytes) with the time
// each shows, and the stamp of the text it was made for.
struct RevealState {
  std::vector<std::pair<uint32_t, double>> words;
  uint64_t text_stamp = 0;
  size_t scheduled = 0;  // bytes of the text already scheduled, or shown without a reveal
  float fade = 0;        // seconds each word takes to fade in
};

}  // namespace vorn::runtime::types
