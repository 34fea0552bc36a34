#pragma once
// Reading a tape back: each retained frame rebuilt from `start_state` by replaying the stream.
#include <cstddef>
#include <optional>
#include <vector>

#include "vorn/src/core/rewind/tape.h"

namespace vorn::rewind {

class Replay {
 public:
  // Reads `tape`, which must not change while the replay lives (hold its lock).
  explicit Replay(const tape::Tape& tape);

  // Moves to the next retained frame, oldest first; false after the newest.
  bool next();
  // The current frame's time, and every track's state after it (none: not drawn).
  double when() const;
  const std::vector<std::optional<tape::Values>>& state() const { return state_; }

 private:
  const tape::Tape& tape_;
  std::vector<std::optional<tape::Values>> state_;
  size_t mark_ = 0;  // marks replayed so far
  size_t word_ = 0;  // stream words replayed so far
};

}  // namespace vorn::rewind
