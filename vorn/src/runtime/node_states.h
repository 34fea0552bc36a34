#pragma once
// Per-node states the runtime keeps by node id for concerns that are built elsewhere (scrolling,
// growth stacks, word reveals). Passes that only read them (the element list, relayout, layout
// reads) see these fields; their owners add the rest.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/runtime/commit/apply_seams.h"
#include "vorn/src/runtime/scroll_bottom/slack.h"

namespace vorn::runtime::types {

// The state of one scroll viewport.
struct ScrollState {
  double offset_x = 0, offset_y = 0;  // points
  std::pair<float, float> shown{};    // the offset as currently drawn
  double range = 0;                   // the largest offset the content allows
  bool stuck = false;                 // held at the end of its range
  bool glide = false;
  uint32_t gesture = 0;  // zero while no gesture acts on the scroll
  float speed = 0;
  bool dragging = false;
  bool flinging = false;
  bool wheel_mark = false;  // a wheel moved the offset since the last scroll step
  // --- kept by apply ---
  float inset = 0;                  // slack below the content while stuck to the end
  std::optional<double> glide_to;   // where a programmatic glide lands
  // --- kept by keeps and reveals ---
  float glide_speed = 0;                 // the glide's velocity, points per second
  std::optional<float> glide_spring;     // the glide spring's duration, when it has one
  bool by_program = false;               // the offset was last set by the program
  bool slack_moving = false;             // the stick-to-bottom slack still moves
  // --- read and written by the paint pass ---
  double range_x = 0;  // the largest horizontal offset
  float shift = 0;     // extra vertical displacement added wherever the offset is painted
  bool landed = false; // held at its bottom with the content settled there
  // --- carried over by apply, stepped by the scroll step ---
  scroll_bottom::Slack slack;
  float stuck_lag = 0;
  bool end_hold = false;  // hold the end once; read and cleared by the scroll step
  std::optional<uint8_t> mode_a, mode_b;

  bool moving() const { return glide || gesture != 0 || speed > 0; }
  bool scrolling() const { return gesture != 0 || dragging || flinging; }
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
