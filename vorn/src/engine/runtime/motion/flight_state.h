#pragma once
// What travels between commits (motion/flights.cpp, paint/text_flights.cpp, scroll/sticky.cpp,
// commit/apply_match.cpp): the launched and matched elements in flight, the text flights, the
// scroll keeps and reveals followed after each paint, and the glyphs the text flights are
// drawn with.
#include <string>
#include <utility>
#include <vector>

#include "base/src/rc.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/view/text_flight/text_flight.h"
#include "vorn/src/engine/runtime/motion/flights.h"
#include "vorn/src/engine/runtime/scroll/sticky/keep.h"

namespace vorn::runtime::flight_state {

struct FlightState {
  // The launched-element list: every node in flight between commits (matched or launched) with
  // the layout rectangle its flight last aimed at. Flying nodes paint above everything and are
  // never unmounted unseen.
  flights::LaunchedList travel_rects;
  std::vector<sticky::Keep> keeps;
  std::vector<sticky::Reveal> reveals;
  flights::Launches launches;
  std::vector<flight::TextFlight> text;
  // The named elements of the last apply that had names, in tree order.
  std::vector<std::pair<Rc<std::string>, vorn_motion::props::NodeId>> matched;
  flights::MatchedIds matched_ids;
  std::vector<text::atlas::GlyphQuad> glyphs;  // scratch, reused by every capture and draw
};

}  // namespace vorn::runtime::flight_state
