/*
 * Computes where a flight's rectangle is, how visible its two texts are, and how captured glyphs
 * are moved into a rectangle. Progress comes from a spring, or from elapsed time under reduced
 * motion, and both `measure` and `alphas` are derived from it. `Mapping` then applies a rectangle,
 * clip and alpha to glyph instances, converting between points and device pixels.
 */
#include "vorn/src/view/text_flight/text_flight.h"

#include <algorithm>
#include <cmath>

#include "vorn-motion/src/spring.h"
#include "vorn/src/view/text_flight/selects.h"

namespace vorn::flight {

namespace {

// Within 1/1024 of landing and slower than 10/1024 per second counts as landed.
constexpr float kValueTolerance = 1.0f / 1024;
constexpr float kVelocityTolerance = 10.0f / 1024;

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }
float clamp01f(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Not clamped: 0.075 s after the start gives 0.5, and the value goes on past 1 once the fade is
// over.
double fade_share(double started, double now) { return (now - started) / kReducedSeconds; }

}  // namespace

// `to` and `rect` start at the departure rectangle, so the flight has a valid place before the
// first `measure`.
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
  // A displacement of -1 gives 0 and -0.25 gives 0.75.
  return clamp01f(1.0f + spring.sample(now).displacement);  // the sample is 0 once settled
}

std::pair<bool, double> TextFlight::measure(const Rect& landing, bool reduced, double now) {
  to = landing;
  if (reduced) {
    // Reduced motion has no travel: the rectangle sits at the landing place from the first call.
    rect = to;
    const double share = fade_share(started, now);
    return {clamp01(share) >= 0.99999997f, share};
  }
  const float p = progress(false, now);
  // Always interpolated from the fixed `from`, so a landing place that changes midway shifts
  // `rect` by the share p of the change without restarting the spring.
  rect = {from.x + p * (to.x - from.x), from.y + p * (to.y - from.y), from.width + p * (to.width - from.width),
          from.height + p * (to.height - from.height)};
  const double settles = spring.end;  // negative infinity while the spring is idle
  // An idle spring's negative infinity makes this true at once, so such a flight counts as over.
  return {now >= settles, settles};
}

std::pair<float, float> TextFlight::alphas(const Rect& landing, bool reduced, double now) const {
  const float p = progress(reduced, now);
  if (reduced) return {1 - p, p};
  // At p = 0.2 this gives 0.2 and about 0.33; the departing text is gone at 0.25 and the landing
  // text full at 0.4.
  if (std::abs(landing.height - from.height) > 2) return {clamp01f(1 - 4 * p), clamp01f((p - 0.1f) / 0.3f)};
  // At p = 0.2 this gives 0.5 and 0.4; the departing text is gone at 0.4 and the landing text full
  // at 0.5.
  return {clamp01f(1 - p / 0.4f), clamp01f(2 * p)};
}

Mapping::Mapping(const Rect& from, const Rect& to, const Clip& clip, const std::array<float, 4>& fade, float scale,
                 float alpha)
    : from_x_(from.x),
      from_y_(from.y),
      to_x_(to.x),
      to_y_(to.y),
      k_(to.width / std::max(from.width, 0.01f)),
      scale_(scale),
      alpha_(alpha),
      clip_{clip[0] * scale, clip[1] * scale, clip[2] * scale, clip[3] * scale} {
  const render::Vec4 widths = {fade[0] * scale, fade[1] * scale, fade[2] * scale, fade[3] * scale};
  // Needs `clip_` already in device pixels, as the widths are.
  fade_ = render::pack_fade(widths, clip_, clip_);
}

// Works in place and compounds if repeated, so each captured glyph must be mapped from a fresh
// copy. With scale 2, `from.x` 10, `to.x` 30 and ratio 1.5, a glyph at pixel 40 goes to ((20 - 10)
// * 1.5 + 30) * 2 = 90.
void Mapping::apply(render::Instance& g) const {
  const float w = g.rect[2], h = g.rect[3];
  g.rect[0] = ((g.rect[0] / scale_ - from_x_) * k_ + to_x_) * scale_;
  g.rect[1] = ((g.rect[1] / scale_ - from_y_) * k_ + to_y_) * scale_;
  g.rect[2] = w * k_;
  g.rect[3] = h * k_;
  // The atlas keeps the glyph's raster size: the shader samples it stretched.
  g.uv[2] = w;
  g.uv[3] = h;
  for (float& c : g.fill) c *= alpha_;
  g.clip = clip_;
  g.fade = fade_;
}

void Mapping::append(std::span<const render::Instance> glyphs, std::vector<render::Instance>& out) const {
  const size_t first = out.size();
  // `glyphs` must not view `out` itself, since the insert may move its storage.
  out.insert(out.end(), glyphs.begin(), glyphs.end());
  for (size_t i = first; i < out.size(); ++i) apply(out[i]);
}

render::Instance transformed(const render::Instance& glyph, const Rect& from, const Rect& to, const Clip& clip,
                             const std::array<float, 4>& fade, float scale, float alpha) {
  render::Instance out = glyph;
  Mapping(from, to, clip, fade, scale, alpha).apply(out);
  return out;
}

}  // namespace vorn::flight
