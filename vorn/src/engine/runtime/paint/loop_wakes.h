#pragma once
// Loop wakes: how a node's looping animation keeps the frame clock running. A continuous loop
// on a node that can be seen asks for the next frame; a tick loop (keyframes on the runtime
// clock with a tick rate) asks for a wake at its next tick; a loop waiting for its delayed start
// asks for a wake at the start. Hidden nodes and hidden windows ask for nothing.
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "vorn-motion/src/looping.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::runtime::loop_wakes {

// What the walk's loops asked for this frame.
struct Wakes {
  std::optional<std::pair<double, double>> wake;  // (wall time, motion time), earliest
  bool loops_running = false;
  std::optional<float> shortest_tick;  // seconds
};

struct Clock {
  double now = 0;          // runtime clock
  double motion = 0;       // motion clock at the start of the pass (T0)
  float time_scale = 1;    // g
  bool window_visible = true;
  bool reduced_motion = false;
};

// A turn in force over the node: its bounding-box map and its clip.
struct TurnView {
  std::function<render::Vec4(const render::Vec4&)> bbox;
  render::Vec4 clip = render::UNCLIPPED;
  render::Vec4 screen_clip = render::UNCLIPPED;  // the inherited screen clip
};

struct Node {
  render::Vec4 rect{};  // x0, y0, x1, y1 in device pixels
  std::array<float, 2> offset{};  // the node's current "offset" value, points
  float pixel_scale = 1;
  float overflow = 0;  // paint overflow, device pixels
  render::Vec4 clip = render::UNCLIPPED;  // after the exit mask
  std::array<float, 2> window{};          // W, H in device pixels
  std::optional<TurnView> turn;
  float pre_loop_opacity = 1;
  double time = 0;        // the node's local time
  float time_scale = 1;   // the node's own time scale
  const vorn_motion::looping::LoopTrack* track = nullptr;
};

// The tick rate of a tick loop, none for every other kind. Keyframes carry theirs in `extra`.
std::optional<float> tick_rate(const vorn_motion::looping::LoopSpec& spec);

// Adds what node `n`'s loop asks for to `out`.
void add_loop_wake(Wakes& out, const Clock& clock, const Node& n);

}  // namespace vorn::runtime::loop_wakes
