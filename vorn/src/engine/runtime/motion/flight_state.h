#pragma once
// The flights between commits (motion/flights.cpp, paint/text_flights.cpp): the named elements
// matched across commits and the glyphs the text flights are drawn with.
#include <vector>

#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/engine/runtime/motion/flights.h"

namespace vorn::runtime::flight_state {

struct FlightState {
  flights::MatchedIds matched_ids;
  std::vector<text::atlas::GlyphQuad> glyphs;  // scratch, reused by every capture and draw
};

}  // namespace vorn::runtime::flight_state
