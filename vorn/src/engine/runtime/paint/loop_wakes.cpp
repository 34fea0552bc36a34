/*
 * Decides whether a node's loop needs another frame and when. add_loop_wake first drops nodes that
 * cannot be seen, judging drifting and floating loops by their resting place, then asks for a
 * timed tick, marks a continuous loop as running, or schedules a delayed start. Requests merge
 * into the caller's Wakes, where the earliest wake wins.
 */
#include "vorn/src/engine/runtime/paint/loop_wakes.h"

#include <algorithm>
#include <cmath>

namespace vorn::runtime::loop_wakes {
namespace {

using render::Vec4;
namespace looping = vorn_motion::looping;

// A NaN gives way to the other operand: lo(NaN, 5) is 5, where std::min could return the NaN.
float lo(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float hi(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

bool moving_loop(const looping::LoopSpec& spec) {
  return std::holds_alternative<looping::Drift>(spec.kind) || std::holds_alternative<looping::Float>(spec.kind);
}

// Whether the resting rectangle can be seen: the window grown by the paint overflow, the clip
// taken as it is.
bool resting_on_screen(const Vec4& r, const Node& n) {
  const float m = n.overflow, W = n.window[0], H = n.window[1];
  if (n.turn) {
    const Vec4& s = n.turn->screen_clip;
    const Vec4 i{hi(s[0], n.clip[0]), hi(s[1], n.clip[1]), lo(s[2], n.clip[2]), lo(s[3], n.clip[3])};
    // A turned node has to pass in its unturned space and then by its turned bounding box.
    if (!(r[0] < i[2] + m && r[1] < i[3] + m && i[0] - m < r[2] && i[1] - m < r[3])) return false;
    const Vec4 b = n.turn->bbox(r);
    const Vec4& c = n.turn->clip;
    return b[2] > std::max(c[0], -m) && std::min(c[2], W + m) > b[0] && b[3] > std::max(c[1], -m) &&
           std::min(c[3], H + m) > b[1];
  }
  const Vec4& c = n.clip;
  return r[2] > std::max(c[0], -m) && std::min(c[2], W + m) > r[0] && r[3] > std::max(c[1], -m) &&
         std::min(c[3], H + m) > r[1];
}

void offer(Wakes& out, double wall, double motion) {
  if (!out.wake || out.wake->first > wall) out.wake = {wall, motion};
}

}  // namespace

std::optional<float> tick_rate(const looping::LoopSpec& spec) {
  if (const auto* k = std::get_if<looping::Keyframes>(&spec.kind)) return k->extra;
  return std::nullopt;
}

void add_loop_wake(Wakes& out, const Clock& clock, const Node& n) {
  if (!n.track) return;
  Vec4 r = n.rect;
  if (moving_loop(n.track->spec)) {
    // Takes the current offset out again: 3 points at pixel scale 2 move the rectangle back by 6.
    // Otherwise a loop that carried its node out of view would stop asking for frames.
    const float dx = n.offset[0] * n.pixel_scale, dy = n.offset[1] * n.pixel_scale;
    r = {r[0] - dx, r[1] - dy, r[2] - dx, r[3] - dy};
  }
  const float opacity = std::min(std::max(n.pre_loop_opacity, 0.0f), 1.0f);
  if (!(opacity >= 0.003921569f) || !clock.window_visible || clock.reduced_motion || !resting_on_screen(r, n))
    return;
  const looping::LoopTrack& track = *n.track;
  const double t = n.time, ts = n.time_scale, g = clock.time_scale;
  const std::optional<float> rate = tick_rate(track.spec);
  if (rate && track.active(t)) {
    // A rate of 4 gives 0.25 seconds; NaN and rates below 1 give one second.
    const float interval = 1.0f / (std::isnan(*rate) ? 1.0f : std::max(*rate, 1.0f));
    out.shortest_tick = out.shortest_tick ? std::min(*out.shortest_tick, interval) : interval;
    offer(out, clock.now + double(interval), clock.motion + double(interval) * g);
  } else if (ts > 0 && g > 0) {
    out.loops_running = out.loops_running || track.active(t);
  }
  if (ts > 0 && g > 0 && track.pending_start(t)) {
    // A start 3 seconds ahead in node time, at node scale 2, is 1.5 motion seconds away, and at
    // clock scale 0.5 that is 3 wall seconds. The guard keeps both divisors above zero.
    const double motion = clock.motion + (track.start - t) / ts;
    offer(out, clock.now + (motion - clock.motion) / g, motion);
  }
}

}  // namespace vorn::runtime::loop_wakes
