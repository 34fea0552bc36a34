#pragma once
// A text flight: a run of text appearing to travel from the element it leaves to the element it
// lands on across a commit. The departing glyphs are captured while still on screen; for the
// length of the flight they fade out while the landing text's own glyphs fade in, both drawn
// inside one rectangle moving from the departure to the landing place. The runtime keeps the
// flights in progress; capturing and drawing them is the runtime's paint work.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn-motion/src/layer.h"
#include "vorn-motion/src/value.h"
#include "vorn/src/render/renderer/instance.h"

namespace vorn::flight {

using Rect = vorn_motion::value::Rect;  // x, y, width, height in points
using Clip = std::array<float, 4>;      // x0, y0, x1, y1 in points

// The flight's own spring: critically damped over 0.32 s. Under reduced motion the flight is a
// 0.15 s linear cross-fade instead.
inline constexpr float kFlightSeconds = 0.32f;
inline constexpr double kReducedSeconds = 0.15;

// The landing text's glyph instances as last built (device pixels at the landing box, before the
// per-frame mapping). A frame reuses them while the layout, the inputs they were built from and
// the atlas slots they sample all stay the same; anything else rebuilds them.
struct LandingGlyphs {
  std::weak_ptr<const void> layout;                   // the text layout they come from
  std::array<uint32_t, 8> inputs{};                   // glyph origin, colour, colour mode, smoothing
  uint64_t atlas_generation = 0;                      // a reused atlas slot invalidates them
  std::vector<render::Instance> glyphs;
  std::vector<std::pair<uint16_t, uint64_t>> drawn;  // glyph area per atlas page, marked each frame
  bool reusable = false;
};

struct TextFlight {
  std::string source;                  // departing selector
  std::string target;                  // landing selector
  std::vector<render::Instance> glyphs;  // departing glyphs as captured, device pixels
  vorn_motion::layer::Layer spring;    // progress from 0 to 1, as a displacement from 1
  Rect from;                           // departing text at capture
  Clip from_clip{};                    // the part of it visible at capture
  Rect to;                             // landing text, rewritten by `measure`
  double started = 0;                  // motion-clock seconds at capture
  Rect rect;                           // the flying rectangle, written by `measure`
  Clip clip{};                         // the current clip, kept by the frame step
  float scale = 1;                     // device pixels per point at capture
  float alpha_out = 1;                 // departing alpha, kept by the frame step
  float alpha_in = 0;                  // landing alpha, kept by the frame step
  LandingGlyphs landing;               // kept by the frame step

  TextFlight(std::string source, std::string target, const Rect& from, const Clip& from_clip,
             std::vector<render::Instance> glyphs, float scale, double now);

  // Whether the flight leaves / lands on the node at `path` with key `key`.
  bool departs(std::string_view path, std::optional<std::string_view> key) const;
  bool lands(std::string_view path, std::optional<std::string_view> key) const;

  // How far the flight has come, in [0, 1].
  float progress(bool reduced, double now) const;
  // Takes the landing rectangle and moves `rect`; returns whether the flight is over and a time
  // (the spring's settle time, or under reduced motion the unclamped share of the cross-fade).
  std::pair<bool, double> measure(const Rect& landing, bool reduced, double now);
  // Departing and landing alpha. A landing text of a different height swaps over quickly so the
  // two never read as one blurred line.
  std::pair<float, float> alphas(const Rect& landing, bool reduced, double now) const;
};

// What `transformed` does to a glyph, with the parts every glyph of one frame shares (the width
// ratio, the clip and the packed fade in device pixels) worked out once.
class Mapping {
 public:
  Mapping(const Rect& from, const Rect& to, const Clip& clip, const std::array<float, 4>& fade, float scale,
          float alpha);
  void apply(render::Instance& glyph) const;
  // `glyphs`, mapped, appended to `out`.
  void append(std::span<const render::Instance> glyphs, std::vector<render::Instance>& out) const;

 private:
  float from_x_, from_y_, to_x_, to_y_, k_, scale_, alpha_;
  render::Vec4 clip_;
  render::Words fade_;
};

// `glyph` (device pixels) mapped from the rectangle `from` into `to` (points), scaled uniformly by
// the width ratio; its colour times `alpha`, clipped to `clip` (points) with soft edges `fade`
// (left, top, right, bottom, points).
render::Instance transformed(const render::Instance& glyph, const Rect& from, const Rect& to, const Clip& clip,
                             const std::array<float, 4>& fade, float scale, float alpha);

}  // namespace vorn::flight
