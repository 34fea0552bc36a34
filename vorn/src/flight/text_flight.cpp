/*
 * Moves a run of glyphs from one element's place to another's while the old text fades out and the
 * new one fades in. Time comes from a spring or, with reduced motion, from the plain share of
 * elapsed time, and progress() turns either into one number from 0 to 1. measure() takes the
 * landing place afresh on each call and recomputes the current rectangle from it, so a landing
 * element may move during the flight.
 */
#include "vorn/src/flight/text_flight.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/spring.h"
#include "vorn/src/flight/selects.h"

namespace vorn::flight {

namespace {

// Within 1/1024 of landing and slower than 10/1024 per second counts as landed.
constexpr float kValueTolerance = 1.0f / 1024;
constexpr float kVelocityTolerance = 10.0f / 1024;

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }
float clamp01f(float v) { return std::clamp(v, 0.0f, 1.0f); }

double fade_share(double started, double now) { return (now - started) / kReducedSeconds; }

}  // namespace

TextFlight::TextFlight(std::string source_, std::string target_, const Rect& from_, const Clip& from_clip_,
                       std::vector<render::Instance> glyphs_, float scale_, double now)
    : source(std::move(source_)),
      target(std::move(target_)),
      glyphs(std::move(glyphs_)),
      // Progress runs from 0 to 1: a displacement of -1 from the target 1, at rest.
      spring(vorn_motion::layer::Layer::spring(vorn_motion::spring::Spring::smooth(kFlightSeconds, 0), now, -1.0f,
                                               0.0f, kValueTolerance, kVelocityTolerance)),
      from(from_),
      from_clip(from_clip_),
      to(from_),
      started(now),
      rect(from_),
      clip(from_clip_),
      scale(scale_) {}

bool TextFlight::departs(std::string_view path, std::optional<std::string_view> key) const {
  return selects(source, path, key);
}

bool TextFlight::lands(std::string_view path, std::optional<std::string_view> key) const {
  return selects(target, path, key);
}

float TextFlight::progress(bool reduced, double now) const {
  if (reduced) return clamp01(fade_share(started, now));
  // Displacement starts at -1, so the sum starts at 0; the clamp cuts off any overshoot of the
  // spring.
  return clamp01f(1.0f + spring.sample(now).displacement);  // the sample is 0 once settled
}

std::pair<bool, double> TextFlight::measure(const Rect& landing, bool reduced, double now) {
  to = landing;
  if (reduced) {
    rect = to;
    const double share = fade_share(started, now);
    // The second number depends on the mode: here it is the unclamped share of the fade, below it
    // is the time at which the spring settles.
    return {clamp01(share) >= 0.99999997f, share};
  }
  const float p = progress(false, now);
  rect = {from.x + p * (to.x - from.x), from.y + p * (to.y - from.y), from.width + p * (to.width - from.width),
          from.height + p * (to.height - from.height)};
  const double settles = spring.end;  // negative infinity while the spring is idle
  return {now >= settles, settles};
}

std::pair<float, float> TextFlight::alphas(const Rect& landing, bool reduced, double now) const {
  const float p = progress(reduced, now);
  if (reduced) return {1 - p, p};
  // With heights more than 2 apart the old text is gone at p = 0.25 and the new one is full at
  // 0.4; otherwise those points are 0.4 and 0.5.
  if (std::abs(landing.height - from.height) > 2) return {clamp01f(1 - 4 * p), clamp01f((p - 0.1f) / 0.3f)};
  return {clamp01f(1 - p / 0.4f), clamp01f(2 * p)};
}

render::Instance transformed(const render::Instance& glyph, const Rect& from, const Rect& to, const Clip& clip,
                             const std::array<float, 4>& fade, float scale, float alpha) {
  render::Instance out = glyph;
  // The width ratio scales both axes, so glyphs keep their proportions. With from.x 10, width 100,
  // to.x 50, width 200 and scale 2, a glyph at pixel 40 is at point 20 and lands at point 70,
  // pixel 140.
  const float k = to.width / std::max(from.width, 0.01f);
  out.rect[0] = ((glyph.rect[0] / scale - from.x) * k + to.x) * scale;
  out.rect[1] = ((glyph.rect[1] / scale - from.y) * k + to.y) * scale;
  out.rect[2] = glyph.rect[2] * k;
  out.rect[3] = glyph.rect[3] * k;
  // The atlas keeps the glyph's raster size: the shader samples it stretched.
  out.uv[2] = glyph.rect[2];
  out.uv[3] = glyph.rect[3];
  for (float& c : out.fill) c *= alpha;
  out.clip = {clip[0] * scale, clip[1] * scale, clip[2] * scale, clip[3] * scale};
  const render::Vec4 widths = {fade[0] * scale, fade[1] * scale, fade[2] * scale, fade[3] * scale};
  out.fade = render::pack_fade(widths, out.clip, out.clip);
  return out;
}

}  // namespace vorn::flight
