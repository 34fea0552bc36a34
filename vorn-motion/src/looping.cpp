/*
 * Evaluates looping motions directly from a time: create sets up a track, retime and enabled
 * change it, and the const queries read it without altering it. Place in the cycle comes from
 * start, phase_at_start and the period, while the on/off level comes from amount, whose fade runs
 * independently of that place. Beats branch off in most methods because they play once and end
 * instead of wrapping.
 */
#include "vorn-motion/src/looping.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"

namespace vorn_motion::looping {
namespace {

constexpr float kAmountTolerance = 1.0f / 1024.0f;
constexpr spring::Spring kFade{0.18f, 0.0f};

void check_period(const LoopSpec& spec) {
  if (!(std::isfinite(spec.period) && spec.period > 0.0))
    vorn::fatal("assertion failed: spec.period.is_finite() && spec.period > 0.0");
}

void check_delay(const LoopSpec& spec) {
  if (!(std::isfinite(spec.delay) && spec.delay >= 0.0))
    vorn::fatal("assertion failed: spec.delay.is_finite() && spec.delay >= 0.0");
}

// The fractional part, made non-negative.
double fraction(double x) {
  double f = x - std::trunc(x);
  if (f < 0.0) f += 1.0;
  return f;
}

bool is_beats(const LoopSpec& spec) { return std::holds_alternative<Beats>(spec.kind); }

float keyframe_value(const Keyframes& k, double clock) {
  const float u = static_cast<float>(fraction(clock / k.cycle - k.lag));
  if (k.points.empty()) return 1.0f;
  // The first point at or past u closes the segment; outside the points the nearest end's value
  // holds, with no blend across the wrap. Points (0, 0) and (0.5, 1) give 0.5 at u = 0.25, and two
  // points sharing an x make a step.
  const auto at = std::find_if(k.points.begin(), k.points.end(), [u](const easing::Point& p) { return p.x >= u; });
  if (at == k.points.begin()) return at->y;
  if (at == k.points.end()) return k.points.back().y;
  const easing::Point& a = *(at - 1);
  const easing::Point& b = *at;
  return a.y + (u - a.x) * (b.y - a.y) / std::max(b.x - a.x, 0.000001f);
}

}  // namespace

uint8_t LoopSpec::tag() const {
  if (const auto* drift = std::get_if<Drift>(&kind)) return static_cast<uint8_t>(drift->easing.index());
  // Pulse has index 1 and so tag 4; reordering LoopKind would shift these tags and the cases in
  // sample_at.
  return static_cast<uint8_t>(kind.index() + 3);
}

LoopTrack LoopTrack::create(const LoopSpec& spec, double now) {
  check_period(spec);
  check_delay(spec);
  LoopTrack track;
  track.spec = spec;
  track.start = now + spec.delay;
  track.amount.targets[0] = 1.0f;
  track.amount.eps_pos = kAmountTolerance;
  track.amount.eps_vel = 10.0f * kAmountTolerance;
  return track;
}

void LoopTrack::retime(const LoopSpec& next, double now) {
  check_period(next);
  if (next == spec) return;
  if (is_beats(spec) || is_beats(next)) {
    *this = create(next, now);
    return;
  }
  // Read under the old spec and start, so it must come before both change. With period 2 and start
  // 0, now = 3 gives phase 0.5, and the new period counts on from there.
  phase_at_start = phase(now);
  start = std::isnan(start) ? now : std::max(start, now);
  spec = next;
}

void LoopTrack::enabled(bool on, double now) {
  const float old_target = amount.targets[0];
  float target;
  if (is_beats(spec)) {
    if (on) {
      // Enabling a play that is already on leaves its start alone.
      if (old_target == 0.0f) {  // restart the play
        start = now + spec.delay;
        stopped = false;
      }
      target = 1.0f;
    } else {
      stopped = true;
      target = 0.0f;
    }
  } else {
    target = on ? 1.0f : 0.0f;
  }
  if (target == old_target) return;
  amount.curve = kFade;
  const layer::Sample now_state = amount.layers[0].sample(now);
  // The level is target plus displacement, so the displacement absorbs the change of target.
  // Switching on while a fade-out stands at 0.4 gives 0.4 + 0 - 1 = -0.6, and 1 - 0.6 is still
  // 0.4.
  amount.layers[0] = layer::Layer::start_with(amount.curve, now, now_state.displacement + old_target - target,
                                              now_state.velocity, amount.eps_pos, amount.eps_vel);
  amount.targets[0] = target;
}

double LoopTrack::phase(double t) const {
  if (is_beats(spec)) {
    if (stopped) return 1.0;
    return std::clamp((t - start) / spec.period, 0.0, 1.0);
  }
  return fraction(std::max(t - start, 0.0) / spec.period + phase_at_start);
}

std::optional<value::Vec2> LoopTrack::offset(bool reduced, double t) const {
  easing::Easing curve;
  value::Vec2 from, to;
  if (const auto* f = std::get_if<Float>(&spec.kind)) {
    curve = easing::kEaseInOut;
    from = f->from;
    to = f->to;
  } else if (const auto* d = std::get_if<Drift>(&spec.kind)) {
    curve = d->easing;
    from = d->from;
    to = d->to;
  } else {
    return std::nullopt;
  }
  // Reduced motion rests at the midpoint, bypassing the easing. The level scales the whole offset,
  // so a disabled loop settles at zero, not at `from`.
  const float u = reduced ? 0.5f : easing::eval(curve, static_cast<float>(phase(t)));
  const float level = amount_at(t);
  return value::Vec2{(from.x + (to.x - from.x) * u) * level, (from.y + (to.y - from.y) * u) * level};
}

sequence::Beat LoopTrack::beat_at(bool reduced, double t) const {
  const sequence::Sequence& beats = std::get<Beats>(spec.kind).beats;
  if (beats.beats.empty()) vorn::fatal("a sequence needs at least one beat");
  // The last beat's `at` is the sequence's length: if it is 4 and the period 2, half a second in
  // samples at 1.
  const double total = beats.beats.back().at;
  const double g = (reduced || stopped) ? total : std::min(std::max((t - start) / spec.period, 0.0), 1.0) * total;
  return beats.sample(g);
}

float LoopTrack::sample_at(bool reduced, double t, double clock) const {
  switch (spec.kind.index()) {
    case 1: {  // Pulse
      const Pulse& pulse = std::get<Pulse>(spec.kind);
      if (reduced) return pulse.from;
      const double p = phase(t);
      // A triangle wave: p = 0.25 and p = 0.75 both give 0.5, with the peak of 1 at p = 0.5.
      const double w = p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
      const float eased = easing::kEaseInOut.eval_with_slope(static_cast<float>(w)).value;
      return pulse.from + amount_at(t) * eased * (pulse.to - pulse.from);
    }
    case 2: {  // Keyframes
      const Keyframes& k = std::get<Keyframes>(spec.kind);
      return reduced ? k.rest_value : keyframe_value(k, clock);
    }
    case 3: return beat_at(reduced, t).value;
    case 4: return reduced ? 0.0f : static_cast<float>(phase(t) * 6.2831855f);  // Spin, radians
    default: return 1.0f;  // Drift and Float move, they have no number
  }
}

std::optional<sequence::Beat> LoopTrack::pose(bool reduced, double t) const {
  if (!is_beats(spec)) return std::nullopt;
  return beat_at(reduced, t);
}

bool LoopTrack::active(double t) const {
  if (is_beats(spec)) return !stopped && start <= t && t < start + spec.period;
  if (amount.targets[0] > 0.0f && t >= start) return true;
  const layer::Layer& fade = amount.layers[0];
  // Once switched off, the loop stays active until its fade settles.
  return !fade.resting() && t < fade.end;
}

bool LoopTrack::pending_start(double t) const {
  if (stopped || !(amount.targets[0] > 0.0f)) return false;
  return start > t;
}

void LoopTrack::shift(double dt) {
  // Phase depends on t - start, so phase_at_start needs no change.
  start += dt;
  for (layer::Layer& l : amount.layers) {
    l.start += dt;
    l.end += dt;
  }
}

}  // namespace vorn_motion::looping
