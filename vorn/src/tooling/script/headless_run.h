#pragma once
// The record of the headless run this process is making: what the script plays, when the run
// starts and ends, and the window frames seen along the way. It is published once, before the
// first frame, and stays for the rest of the process, so that code far from the frame loop (a
// desktop run, a probe) can read what run it is part of.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/tooling/script/script.h"
#include "vorn/src/tooling/script/timeline.h"

namespace vorn::tooling::headless_run {

// One scripted event as the run plays it: where it acts, what it is and when.
struct TimedEvent {
  double t = 0;  // seconds of virtual time
  Target target;
  Kind kind;
  friend bool operator==(const TimedEvent&, const TimedEvent&) = default;
};

// The public form of a scripted event.
TimedEvent timed_event(const Ev& event);

// One window's state at one instant.
struct WindowFrame {
  std::string key;
  double t = 0;
  float x = 0, y = 0;  // from the desk origin, points, not snapped
  float width = 0, height = 0;
  bool visible = false;
  bool focused = false;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// Window frames recorded by whoever looks at the windows during the run; any thread may add.
class FrameLog {
 public:
  void add(WindowFrame frame);
  std::vector<WindowFrame> frames() const;

 private:
  mutable std::mutex lock_;
  std::vector<WindowFrame> frames_;
};

struct HeadlessRun {
  std::vector<TimedEvent> events;  // in script order
  std::optional<std::string> script;
  std::optional<std::string> note;  // not filled by the runs themselves
  std::shared_ptr<FrameLog> frames = std::make_shared<FrameLog>();
  double fps = 60;
  std::array<float, 2> viewport{};  // points
  double start = 0;                 // seconds: start frame x frame duration
  std::uint64_t frame_count = 0;
  double end = 0;  // seconds: end frame x frame duration
  float scale = 2;
};

// The record of a run of `timeline` playing `events`, with a viewport of `viewport` points.
HeadlessRun describe(const std::vector<Ev>& events, std::optional<std::string> script, const headless::Timeline& timeline,
                     std::array<float, 2> viewport, float scale);

// The run of this process; none before a headless run publishes one.
inline std::shared_ptr<const HeadlessRun> RUN;

// Keeps `run` as the process's run record, in place of any earlier one.
void publish(HeadlessRun run);

// Adds a window frame to the published run's log; nothing without a published run.
void record_frame(WindowFrame frame);

}  // namespace vorn::tooling::headless_run
