#pragma once
// Per-node states the runtime keeps by node id for concerns that are built elsewhere (scrolling,
// growth stacks, word reveals). Passes that only read them (the element list, relayout, layout
// reads) see these fields; their owners add the rest.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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
  // --- kept by apply ---
  float inset = 0;                  // slack below the content while stuck to the end
  std::optional<double> glide_to;   // where a programmatic glide lands

  bool moving() const { return glide || gesture != 0 || speed > 0; }
  bool scrolling() const { return gesture != 0 || dragging || flinging; }
};

// A growth stack: rows whose extents grow in place.
struct Stack {
  bool moving = false;
};

// The word-by-word reveal schedule of a text node: scheduled word offsets (bytes) with the time
// each shows, and the stamp of the text it was made for.
struct RevealState {
  std::vector<std::pair<uint32_t, double>> words;
  uint64_t text_stamp = 0;
};

}  // namespace vorn::runtime::types
