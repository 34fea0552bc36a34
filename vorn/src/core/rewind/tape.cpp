/*
 * Records each frame as changes against the one before, in a stream of words that apply_record can
 * play back. A frame runs begin, then sample for each drawn element, then end, which notes what
 * vanished, closes the frame with a mark and trims old frames. Trimming folds the dropped words
 * into start_state, so the remaining changes keep their base.
 */
#include "vorn/src/core/rewind/tape.h"

#include <cmath>
#include <limits>

#include "base/src/fatal.h"

namespace vorn::rewind::tape {

namespace {

// The limits are tested before the cast because converting an out-of-range double or NaN to
// int32_t is undefined.
int32_t saturate(double scaled) {
  if (std::isnan(scaled)) return 0;
  const double r = std::round(scaled);
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

std::string name_of(const TrackName& element) {
  if (element.trace_name) return element.trace_name;
  if (!element.path.empty()) return std::string(element.path);
  return element.key ? std::string(*element.key) : std::string();
}

}  // namespace

Values quantize(const std::array<float, 4>& rect, float opacity) {
  // In single precision, as the drawn values are: 0.125 * 100 is exactly 12.5 and rounds to 13.
  return {saturate(rect[0] * 100.0f), saturate(rect[1] * 100.0f), saturate(rect[2] * 100.0f),
          saturate(rect[3] * 100.0f), saturate(opacity * 1000.0f)};
}

void Tape::begin(double time, float width, float height) {
  frame = frame == std::numeric_limits<uint32_t>::max() ? 1 : frame + 1;  // 0 means "never"
  viewport = {width, height};
  recording = true;
  frame_time = time;
  frame_start = stream.size();
  sampled_now.clear();
}

void Tape::sample(NodeId id, const Values& values, const TrackName& element) {
  // A track number indexes track_names, last_values, stamps and start_state alike, so all four
  // grow together. The name from the first sample stays.
  auto [it, fresh] = track_of.try_emplace(id, uint32_t(track_names.size()));
  const uint32_t track = it->second;
  if (fresh) {
    track_names.push_back(name_of(element));
    name_bytes += track_names.back().size();
    last_values.push_back({});
    stamps.push_back(0);
    start_state.emplace_back();
  }
  uint32_t& stamp = stamps[track];
  // The first sample of a track in a frame wins; later ones are ignored.
  if (stamp == frame) return;
  // A track that skipped a frame was recorded as vanished, which cleared its replayed state, so it
  // needs all five values again.
  const bool continues = stamp != 0 && stamp == frame - 1;
  stamp = frame;
  sampled_now.push_back(track);

  uint32_t mask = kFullMask;
  if (continues) {
    mask = 0;
    for (uint32_t i = 0; i < 5; ++i)
      if (values[i] != last_values[track][i]) mask |= 1u << i;
    if (mask == 0) return;
  }
  // The low five bits say which values follow and the rest is the track: track 3 with only opacity
  // changed gives 3 * 32 + 16 = 112, then one value.
  stream.push_back(mask | track * 32);
  for (uint32_t i = 0; i < 5; ++i)
    if (mask & (1u << i)) stream.push_back(uint32_t(values[i]));
  last_values[track] = values;
}

std::pair<size_t, double> Tape::end() {
  if (!recording) return {marks.size(), frame_time};
  recording = false;
  // These words must precede the mark, whose word count has to cover them. A header with no value
  // bits means the track is gone.
  for (uint32_t track : sampled_before)
    if (stamps[track] != frame) stream.push_back(track * 32);  // vanished
  std::swap(sampled_before, sampled_now);
  sampled_now.clear();
  marks.push_back({frame_time, uint32_t(stream.size() - frame_start)});
  // The newest frame always stays. Names and tracks are not given back when frames go, so the
  // estimate alone might never fall within the budget.
  while (marks.size() > 1 && (marks.front().when < frame_time - window || estimate() > budget))
    drop_oldest_frame();
  return {marks.size(), frame_time};
}

size_t Tape::estimate() const {
  return 16 * marks.size() + 4 * stream.size() + name_bytes + 80 * track_names.size();
}

void Tape::drop_oldest_frame() {
  const size_t words = marks.front().word_count;
  marks.pop_front();
  // This must run before the erase: if x was written in the dropped frame and only y in the next,
  // start_state is where x survives.
  for (size_t at = 0; at < words;) at = apply_record(stream, at, words, start_state);
  stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(words));
}

size_t apply_record(const std::deque<uint32_t>& stream, size_t at, size_t end,
                    std::vector<std::optional<Values>>& state) {
  // `end` is the end of the frame's words, so a record cannot read values from the next frame.
  if (at >= end || end > stream.size()) fatal("out of bounds access");
  const uint32_t header = stream[at++];
  const uint32_t mask = header & kFullMask;
  const uint32_t track = header / 32;
  if (track >= state.size()) state.resize(track + 1);
  if (mask == 0) {
    state[track].reset();
    return at;
  }
  // An absent track starts from zeros, which its first record overwrites in full.
  Values values = state[track].value_or(Values{});
  for (uint32_t i = 0; i < 5; ++i) {
    if (!(mask & (1u << i))) continue;
    if (at >= end) fatal("out of bounds access");
    values[i] = int32_t(stream[at++]);
  }
  state[track] = values;
  return at;
}

}  // namespace vorn::rewind::tape
