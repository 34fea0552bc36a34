// The rewind tape: delta-coded frames, vanishing and returning tracks, the bounded window, and
// replay from the folded start state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "vorn/src/core/rewind/replay.h"
#include "vorn/src/core/rewind/rewind.h"

namespace vorn::rewind {
namespace {

using tape::Tape;
using tape::Values;
using vorn_motion::props::NodeId;

// With no first name, the path in the middle becomes the track's name. The last entry serves only
// when the path is empty too.
const tape::TrackName kNamed{nullptr, "list/row", "row"};

// Copies the stream into a vector so that it can be compared with a literal list of words.
std::vector<uint32_t> words(const Tape& t) { return {t.stream.begin(), t.stream.end()}; }

// Records one frame with the given samples.
void record(Tape& t, double time, const std::vector<std::pair<uint64_t, Values>>& samples) {
  // Samples belong between begin and end. A track that is not sampled before end counts as gone
  // from that frame.
  t.begin(time, 400, 300);
  for (const auto& [id, values] : samples) t.sample(NodeId{id}, values, kNamed);
  t.end();
}

// The first four values are scaled by 100 and the fifth by 1000: 0.125 becomes 12.5 and rounds to
// 13, and 0.5 becomes 500. 3e7 would become 3e9, beyond int32, so it stops at the limit. NaN
// becomes 0.
TEST(Quantize, HundredthsAndThousandthsRoundedAwayFromZeroAndSaturated) {
  EXPECT_EQ(tape::quantize({0.125f, -0.125f, 3e7f, -3e7f}, 0.5f), (Values{13, -13, 2147483647, -2147483648, 500}));
  EXPECT_EQ(tape::quantize({NAN, 1.0f, 0, 0}, NAN), (Values{0, 100, 0, 0, 0}));
}

TEST(Tape, StillElementsCostNothingAndMovesWriteOnlyChangedValues) {
  Tape t(10, 1 << 20);
  record(t, 0, {{7, {1, 2, 3, 4, 1000}}});
  // A record opens with track * 32 + mask, where each of the five low bits announces one value.
  // Track 0 with all five gives 31, followed by the values.
  EXPECT_EQ(words(t), (std::vector<uint32_t>{31, 1, 2, 3, 4, 1000}));
  record(t, 1, {{7, {1, 2, 3, 4, 1000}}});
  EXPECT_EQ(t.marks.back().word_count, 0u);
  record(t, 2, {{7, {9, 2, 3, 4, 1000}}});
  // One header word and the single value that changed.
  EXPECT_EQ(t.marks.back().word_count, 2u);
  EXPECT_EQ(t.stream[6], 1u);  // mask 1, track 0
  EXPECT_EQ(t.stream[7], 9u);
  EXPECT_EQ(t.track_names, (std::vector<std::string>{"list/row"}));
}

TEST(Tape, VanishedTracksAreMarkedAndComeBackInFull) {
  Tape t(10, 1 << 20);
  record(t, 0, {{1, {1, 1, 1, 1, 1}}, {2, {2, 2, 2, 2, 2}}});
  record(t, 1, {{1, {1, 1, 1, 1, 1}}});  // 2 is gone
  EXPECT_EQ(t.marks.back().word_count, 1u);
  EXPECT_EQ(t.stream.back(), 1u * 32);  // track 1, mask 0
  record(t, 2, {{1, {1, 1, 1, 1, 1}}, {2, {2, 2, 2, 2, 2}}});
  // Six words although the values equal those from before the gap: a returning track is written in
  // full, as header 1 * 32 + 31 = 63 and five values.
  EXPECT_EQ(t.marks.back().word_count, 6u);
  EXPECT_EQ(t.stream[t.stream.size() - 6], 31u + 32);
}

TEST(Tape, OneSamplePerTrackAndFrameAndNamesFromTheElement) {
  Tape t(10, 1 << 20);
  t.begin(0, 10, 10);
  t.sample(NodeId{1}, {1, 1, 1, 1, 1}, {"title", "page/title", "title"});
  // A second sample of the same node in one frame is ignored, both its values and its name.
  t.sample(NodeId{1}, {5, 5, 5, 5, 5}, kNamed);
  t.sample(NodeId{2}, {1, 1, 1, 1, 1}, {nullptr, "", "key"});
  t.end();
  EXPECT_EQ(t.last_values[0], (Values{1, 1, 1, 1, 1}));
  EXPECT_EQ(t.track_names, (std::vector<std::string>{"title", "key"}));
  // Five bytes for "title" and three for "key".
  EXPECT_EQ(t.name_bytes, 8u);
  EXPECT_EQ(t.stream.size(), 12u);
}

TEST(Tape, FrameNumbersSkipZeroWhenTheyWrap) {
  Tape t(10, 1 << 20);
  record(t, 0, {{1, {1, 1, 1, 1, 1}}});
  // Puts the tape at the last frame number, with track 0 stamped as sampled in it, so that the
  // next begin has to wrap.
  t.frame = std::numeric_limits<uint32_t>::max();
  t.stamps[0] = t.frame;
  t.begin(1, 10, 10);
  EXPECT_EQ(t.frame, 1u);
  t.sample(NodeId{1}, {1, 1, 1, 1, 1}, kNamed);  // not "the previous frame" across the wrap: full
  t.end();
  EXPECT_EQ(t.marks.back().word_count, 6u);
}

TEST(Tape, KeepsTheWindowFoldsTheRestIntoTheStartStateAndNeverDropsTheNewestFrame) {
  Tape t(2.0, 1 << 20);
  // 181 frames at 60 per second span 3 seconds, so about the first second must leave the 2-second
  // window.
  for (int frame = 0; frame <= 180; ++frame)
    record(t, frame / 60.0, {{1, {frame, 0, 100, 100, 1000}}, {2, {0, frame / 2, 50, 50, 500}}});
  EXPECT_NEAR(t.frame_time - t.marks.front().when, 2.0, 1.0 / 60 + 1e-9);
  // The start state is each track just before the oldest frame kept.
  const int oldest = int(std::lround(t.marks.front().when * 60));
  // Track 0 stores the frame number as its first value, which shows directly that the last frame
  // folded in was oldest - 1.
  EXPECT_EQ(t.start_state[0], (Values{oldest - 1, 0, 100, 100, 1000}));
  EXPECT_EQ(t.start_state[1], (Values{0, (oldest - 1) / 2, 50, 50, 500}));

  t.budget = 0;  // nothing fits: all but the newest frame go
  // Node 2 is left out, so the one remaining frame must also carry its disappearance; the replay
  // below then finds no value for it.
  record(t, 3.1, {{1, {7, 0, 100, 100, 1000}}});
  EXPECT_EQ(t.marks.size(), 1u);
  Replay replay(t);
  ASSERT_TRUE(replay.next());
  EXPECT_EQ(replay.state()[0], (Values{7, 0, 100, 100, 1000}));
  EXPECT_FALSE(replay.state()[1].has_value());
  EXPECT_FALSE(replay.next());
}

TEST(TapeDeath, ARecordCutShortStops) {
  // The header 31 promises five values but only two follow.
  std::deque<uint32_t> stream = {31, 1, 2};
  std::vector<std::optional<Values>> state;
  EXPECT_DEATH(tape::apply_record(stream, 0, stream.size(), state), "out of bounds access");
}

// Whatever the window and budget, replaying the tape gives every retained frame exactly what
// was sampled in it: each present track with its values, every other track absent.
TEST(Replay, RebuildsEveryRetainedFrameExactly) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(20);
  for (int run = 0; run < 40; ++run) {
    const double window = std::uniform_real_distribution<double>(0.05, 1.5)(rng);
    // Small budgets, down to 0, force frames out well before the time window would.
    const size_t budget = std::uniform_int_distribution<size_t>(0, 6000)(rng);
    const uint32_t tracks = std::uniform_int_distribution<uint32_t>(1, 12)(rng);
    const Rewind handle(Tape(window, budget));
    std::vector<std::vector<std::optional<Values>>> truth;  // per recorded frame, per track
    std::vector<std::optional<Values>> current(tracks);
    const int frames = std::uniform_int_distribution<int>(1, 150)(rng);
    for (int f = 0; f < frames; ++f) {
      // The guard lives for one pass of the loop, so the tape is unlocked between frames and again
      // before the lock taken after the loop.
      auto tape = handle.lock();
      tape->begin(f / 60.0, 400, 300);
      std::vector<std::optional<Values>> sampled(tracks);
      for (uint32_t track = 0; track < tracks; ++track) {
        if (rng() % 5 == 0) continue;  // absent this frame
        // current outlives absent frames, so a track can return with the very values it left with,
        // and the tape must still bring it back.
        Values v = current[track].value_or(Values{int32_t(rng() % 1000), 0, 10, 10, 1000});
        for (int32_t& x : v)
          if (rng() % 3 == 0) x += int32_t(rng() % 7) - 3;
        current[track] = v;
        sampled[track] = v;
        // Ids start at 100 so that an id mistaken for a track number cannot pass by chance.
        tape->sample(NodeId{track + 100}, v, {nullptr, "n/" + std::to_string(track), std::nullopt});
      }
      tape->end();
      truth.push_back(std::move(sampled));
    }
    const auto tape = handle.lock();
    // Tracks are numbered in order of first sight; map truth (by id order) onto them.
    std::vector<uint32_t> track_of(tracks, UINT32_MAX);
    // A node that was never sampled has no track and keeps UINT32_MAX, which the comparison below
    // treats as absent.
    for (uint32_t track = 0; track < tracks; ++track)
      if (const auto it = tape->track_of.find(NodeId{track + 100}); it != tape->track_of.end()) track_of[track] = it->second;
    Replay replay(*tape);
    // Index of the oldest retained frame: with 150 frames recorded and 90 marks left, replay
    // starts at truth[60].
    size_t frame = truth.size() - tape->marks.size();
    for (; replay.next(); ++frame) {
      SCOPED_TRACE(testing::Message() << "run " << run << " frame " << frame);
      EXPECT_EQ(replay.when(), frame / 60.0);
      for (uint32_t track = 0; track < tracks; ++track) {
        const std::optional<Values> replayed =
            track_of[track] == UINT32_MAX ? std::nullopt : replay.state()[track_of[track]];
        ASSERT_EQ(replayed, truth[frame][track]);
      }
    }
    // The replay must reach the newest recorded frame and stop there.
    EXPECT_EQ(frame, truth.size());
    EXPECT_GE(tape->marks.size(), 1u);
  }
}

}  // namespace
}  // namespace vorn::rewind
