#pragma once
// A text flight: a run of glyphs flying from a departing element to a landing element between
// two commits. The runtime keeps the flights in progress; the flight work fills in their glyphs.
#include <string>

namespace vorn::flight {

struct TextFlight {
  std::string departing;  // key path of the element the text leaves
  std::string landing;    // key path of the element it lands in
  double started = 0;     // motion-clock seconds
};

}  // namespace vorn::flight
