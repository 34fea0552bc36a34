#pragma once
// What the runtime and the interaction tracker hand each other: the names an interaction goes by,
// the note a handled action adds, the record of a closed interaction and the one sent when it was
// slow. The tracker makes the names and the finished records; the runtime only reads a finished
// record's slow flag and cause and passes its measurement through.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/services/input_facts/time.h"

namespace vorn::runtime::interaction_timing {

// A name out of the tracker's name table: a shared text and its hash, so that every interaction
// with the same name shares one text and is keyed without comparing texts.
struct Name {
  std::shared_ptr<const std::string> text;
  uint64_t hash = 0;

  std::string_view view() const { return text ? std::string_view(*text) : std::string_view(); }
  friend bool operator==(const Name& a, const Name& b) { return a.view() == b.view(); }
  friend bool operator==(const Name& a, std::string_view b) { return a.view() == b; }
};

// Interaction classes: the highest class of an interaction's notes names it.
inline constexpr uint8_t kHoverLike = 1, kContinuous = 2, kDiscrete = 3;

// One handled action, as the tracker is told of it.
struct Note {
  Name route;    // the screen, and the open modal's root when there is one
  Name control;  // the element that took the action, or the window
  const char* action = "";
  uint8_t klass = 0;
};

// Why a slow interaction was slow.
inline constexpr uint8_t kCauseCpu = 0, kCauseBlocked = 1, kCauseSchedulerWait = 2, kCauseQueued = 3;
inline constexpr uint8_t kNoCause = 255;

// What the tracker measured for one closed interaction.
struct Measured {
  Note note;
  std::optional<double> cpu_ms;  // thread CPU time of the update, when the clock was read
  input::time::Instant input_at, work_start, built_at, submitted_at, presented_at;
  std::array<double, 6> phases{};  // milliseconds: view, commit, layout, text, paint, apply
  double handler_ms = 0;
  uint32_t commits = 0;
  uint32_t shaped = 0;   // text layouts shaped in the frame
  uint16_t reasons = 0;  // commit-reason bits
};

// A closed interaction as the tracker hands it back.
struct Finished {
  Measured measured;
  bool slow = false;  // slow, and within the tracker's budget of reports: it is to be sent
  uint8_t cause = kNoCause;
};

// A slow interaction as it is sent: the measurement, what the window held when it closed, and the
// keyed subtrees it rebuilt most.
struct Slow {
  Measured measured;
  uint64_t nodes = 0;
  uint64_t reused_nodes = 0;
  std::vector<std::pair<Name, size_t>> rebuilt;  // at most three, largest first
  uint8_t cause = kCauseQueued;
};

}  // namespace vorn::runtime::interaction_timing
