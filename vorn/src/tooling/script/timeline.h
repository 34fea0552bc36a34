#pragma once
// The frames of a headless run: its rate, the first frame written, how many are written, the
// frame of the snapshot, and the last frame the loop must reach. Script marks name instants.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/tooling/script/script.h"

namespace vorn::tooling::headless {

struct Timeline {
  double fps = 60;  // at least 1
  double dt = 1.0 / 60;
  uint64_t start_frame = 0;
  uint64_t frames = 0;  // 0: nothing written (a snapshot only)
  uint64_t at_frame = 0;
  uint64_t last_frame = 0;

  // `events` is the script's time-ordered list (empty without a script). The error is the text
  // of a mark reference that names no mark.
  static std::expected<Timeline, std::string> of(const args::Args& args, const std::vector<Ev>& events);

  friend bool operator==(const Timeline&, const Timeline&) = default;
};

// The time of a mark reference ("intro", "intro+0.5", "intro-5").
std::expected<double, std::string> resolve_mark(const std::string& reference, const std::vector<Ev>& events);

}  // namespace vorn::tooling::headless
