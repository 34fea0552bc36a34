/*
 * Builds one JSON object by appending pieces to a string, with null for a value that is unknown or
 * that JSON cannot express.
 */
#include <cmath>

#include <fmt/format.h>

#include "base/src/quoted.h"
#include "vorn/src/media/video/video.h"

namespace vorn::video {

namespace {

const char* state_name(Snapshot::State state) {
  switch (state) {
    case Snapshot::State::Loading: return "loading";
    case Snapshot::State::Ready: return "ready";
    case Snapshot::State::Playing: return "playing";
    case Snapshot::State::Ended: return "ended";
    case Snapshot::State::Failed: return "failed";
  }
  return "loading";
}

// JSON has no form for NaN or infinity, so both become null; 1.5 becomes 1.5000.
std::string seconds_json(double v) { return std::isfinite(v) ? fmt::format("{:.4f}", v) : "null"; }

}  // namespace

std::string snapshot_json(const Snapshot& s) {
  std::string out = fmt::format(R"({{"kind":"{}","state":"{}","time":{},"duration":{},"size":)",
                                s.audio ? "audio" : "video", state_name(s.state), seconds_json(s.time),
                                s.duration ? seconds_json(*s.duration) : "null");
  out += s.size ? fmt::format("[{},{}]", s.size->first, s.size->second) : "null";
  out += fmt::format(R"(,"rate":{},"loop":{},"mute":{})", std::isfinite(s.rate) ? fmt::format("{}", s.rate) : "null",
                     s.loop, s.mute);
  // The error is the only free text here, so it alone goes through quoted; the other strings are
  // fixed words.
  if (s.state == Snapshot::State::Failed) out += R"(,"error":)" + quoted(s.error);
  return out + "}";
}

}  // namespace vorn::video
