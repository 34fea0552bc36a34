#pragma once
// The motion trace: a JSON Lines file telling, frame by frame, where each traced element is, how
// opaque and large it is, which tracks the frame sampled, which layout targets moved and why the
// runtime was animating. Only differences are written: an element's row when its rounded state
// changed, a declaration when its name or labels changed.
//
// Headless runs open it on the virtual clock and feed it after every rendered frame; a windowed
// run opens it on the wall clock and may hold each line back until its present time is known.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/src/fx_hash.h"
#include "base/src/output_file.h"
#include "vorn-motion/src/trace/channels.h"
#include "vorn/src/services/frame_timing/present_time.h"
#include "vorn/src/services/frame_timing/surface_stats.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling::trace {

// What a caller knows of a frame's presentation; headless and desktop runs pass it empty.
struct FrameTiming {
  std::optional<double> target_ms;        // target presentation time on the trace clock
  std::optional<std::uint64_t> drawable;  // the drawable the frame was presented with
  bool continues = false;                 // false: the present chain restarts at this frame
};

class Trace {
 public:
  // Starts the file as every tool output is written (a temporary beside `path`, renamed over it
  // when the trace closes whole) and writes the header. A path that may not be written (a
  // missing folder, or a link, device, pipe or folder at the path) ends the process with one
  // line naming it and status 2.
  static std::unique_ptr<Trace> open_clock(const std::string& path, std::string_view clock, float width, float height,
                                           double hz, float scale);
  static std::unique_ptr<Trace> open(const std::string& path, float width, float height, double hz, float scale);
  // Closes the trace if `close` has not: a failed trace is removed.
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Writes (or queues, with a present recorder) the line of one frame at `t_ms` on the trace
  // clock that took `cpu_ms` of work.
  void frame_timed(runtime::Runtime& rt, const FrameTiming& timing, double t_ms, double cpu_ms);
  // The id of an element path: 1, 2, 3, ... in the order paths are first met, never reused.
  std::uint32_t id(std::string_view path);

  // Holds each later line until its present is reported by `source` (times from `start`).
  void record_presents(frame::present_time::Source& source, frame::Instant start);
  // The window surface's statistics, and the application's own line, printed when the trace goes.
  void record_surface(std::shared_ptr<frame::surface_stats::SurfaceStats> stats,
                      std::function<std::string()> app_stats);
  // Waits at most `timeout` for outstanding presents, then writes every queued line.
  void settle_presents(std::chrono::milliseconds timeout);

  // Writes out what the file buffer holds.
  void flush();
  // Prints the surface statistics when recorded and, with a present recorder, settles it and
  // prints the present summary; then puts the file in place. False when the trace failed (it is
  // then removed, never left cut short at the path). Later calls return the same answer.
  bool close();
  // A write or flush failed: the trace is cut short, so the run must not end as a success. The
  // failure was reported once on standard error.
  bool failed() const { return failure_.has_value(); }

  bool all = false;  // elements without a key or trace name are traced too

 private:
  struct State {
    std::array<long long, 6> values{};  // x, y, width, height, opacity, radius (rounded, scaled)
    std::uint32_t flags = 0;
    std::array<long long, 4> visible{};
    friend bool operator==(const State&, const State&) = default;
  };
  struct Declared {
    std::string name, cls, host;
    friend bool operator==(const Declared&, const Declared&) = default;
  };

  // An element's two channels and the values last sampled into them.
  struct Channels {
    std::string scale_name, blur_name;
    bool sampled = false;
    float scale = 0, blur = 0;
  };

  // What a frame's element rows are made of, apart from what only an apply or a running
  // animation changes: the drawn boxes, what the paint pass handed down to each node, scroll
  // offsets and the window's switches.
  struct StillInputs {
    uint64_t generation = 0;
    size_t nodes = 0;
    bool all = false, instant = false, reduced = false, animating = true;
    float pixel_scale = 0;
    std::array<float, 2> viewport{};
    std::vector<std::array<float, 4>> drawn;
    std::vector<float> handed_down;
    std::vector<double> scrolls;
    friend bool operator==(const StillInputs&, const StillInputs&) = default;
  };

  Trace(std::string path, vorn::OutputTemporary output, std::FILE* file);
  // True when this frame and the one before applied nothing, animated nothing and left every
  // element's inputs alone: no element row, declaration, gone id or retarget can differ.
  bool still_since_last(const runtime::Runtime& rt);
  void element_rows(runtime::Runtime& rt, std::string& m, std::string& e, std::string& gone, std::string& sc,
                    std::string& ai, std::string& retarget);
  void write_line(const std::string& line);
  void note_failure(std::string_view error);
  void print_present_summary();

  std::string path_;
  std::optional<vorn::OutputTemporary> output_;  // until the trace is closed
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::optional<frame::present_time::Presents> presents_;
  std::shared_ptr<frame::surface_stats::SurfaceStats> surface_;
  std::function<std::string()> app_stats_;
  vorn_motion::trace::TraceChannels channels_;
  FxHashMap<std::string, std::uint32_t> ids_;
  FxHashMap<std::uint32_t, Declared> declared_;
  FxHashMap<std::uint32_t, State> last_;
  FxHashMap<std::uint32_t, std::array<long long, 2>> scroll_;
  FxHashMap<std::uint32_t, Channels> channel_names_;
  FxHashMap<std::uint32_t, std::array<long long, 7>> retarget_;
  std::optional<std::string> failure_;
  StillInputs inputs_, next_inputs_;
  bool has_inputs_ = false;
  // The scene's sampling error as of the last frame that was not still.
  uint32_t sampled_edges_ = 0;
  float sampled_error_ = 0;
};

}  // namespace vorn::tooling::trace
