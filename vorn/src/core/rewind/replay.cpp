/*
 * Replays the tape one mark at a time, applying that frame's words to a state that starts as a
 * copy of the tape's start_state.
 */
#include "vorn/src/core/rewind/replay.h"

namespace vorn::rewind {

Replay::Replay(const tape::Tape& tape) : tape_(tape), state_(tape.start_state) {
  state_.resize(tape.track_names.size());
}

bool Replay::next() {
  if (mark_ >= tape_.marks.size()) return false;
  const size_t end = word_ + tape_.marks[mark_].word_count;
  while (word_ < end) word_ = tape::apply_record(tape_.stream, word_, end, state_);
  ++mark_;
  return true;
}

// Before the first next() no mark has been replayed, so the tape's own frame_time stands in.
double Replay::when() const { return mark_ == 0 ? tape_.frame_time : tape_.marks[mark_ - 1].when; }

}  // namespace vorn::rewind
