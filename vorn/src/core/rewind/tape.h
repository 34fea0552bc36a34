#pragma once
// The rewind tape records, frame by frame, where every named element of a window was drawn and
// how opaque it was, so tooling can scrub back through the last seconds of motion.
//
// It keeps a bounded window of history (by time and by a memory estimate) as a stream of 32-bit
// words. Each record starts with a header word: the low five bits a mask, the rest the track
// number (header = mask | track * 32). For every set bit i (0 x, 1 y, 2 width, 3 height,
// 4 opacity) one word with the track's new value follows; a mask of 0 says the track vanished.
// Only changed values are written, so a resting element costs nothing after its first frame.
// History that falls out of the window is folded into `start_state`, so the stream can always
// be replayed from its first word.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/props.h"

namespace vorn::rewind::tape {

using vorn_motion::props::NodeId;

// x, y, width, height in hundredths of a point, opacity in thousandths.
using Values = std::array<int32_t, 5>;

inline constexpr uint32_t kFullMask = 31;

// Hundredths and thousandths, rounded half away from zero, saturating; NaN gives 0.
Values quantize(const std::array<float, 4>& rect, float opacity);

struct Mark {
  double when = 0;          // the frame's time, seconds
  uint32_t word_count = 0;  // words the frame wrote
};

// What names a track on first sight: the motion-trace name, else the key path, else the key.
struct TrackName {
  const char* trace_name = nullptr;
  std::string_view path;
  std::optional<std::string_view> key;
};

class Tape {
 public:
  // Keeps at least the newest frame, and older ones while they are at most `window` seconds
  // older than it and the memory estimate stays within `budget` bytes.
  Tape(double window, size_t budget) : window(window), budget(budget) {}

  void begin(double time, float width, float height);
  // One sample per track and frame; a second one in the same frame is ignored.
  void sample(NodeId id, const Values& values, const TrackName& element);
  // Closes the frame: records vanished tracks and trims. Returns the marks kept and the
  // frame's time.
  std::pair<size_t, double> end();

  // The memory estimate the budget bounds.
  size_t estimate() const;

  bool recording = false;
  double frame_time = 0;
  size_t frame_start = 0;
  std::vector<std::string> track_names;
  std::vector<Values> last_values;
  std::vector<uint32_t> stamps;  // the frame of the track's last sample; 0 never
  std::vector<uint32_t> sampled_before, sampled_now;
  std::deque<Mark> marks;      // oldest first, one per recorded frame
  std::deque<uint32_t> stream;  // oldest first
  std::vector<std::optional<Values>> start_state;  // each track just before the stream's first word
  FxHashMap<NodeId, uint32_t> track_of;
  double window;
  size_t budget;
  std::array<float, 2> viewport{};
  size_t name_bytes = 0;
  uint32_t frame = 0;  // never 0 once recording has begun
  bool suspended = false;  // while set, the runtime records nothing

 private:
  void drop_oldest_frame();
};

// Applies one record starting at `stream[at]` to `state` (indexed by track) and returns the
// index just after it. A record running past `end` is a broken invariant.
size_t apply_record(const std::deque<uint32_t>& stream, size_t at, size_t end,
                    std::vector<std::optional<Values>>& state);

}  // namespace vorn::rewind::tape
