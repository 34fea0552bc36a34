#pragma once
// Text flights in the frame: capturing the departing glyphs before a commit and drawing every
// flight after the paint list is built. Geometry helpers shared by both.
#include <array>
#include <cmath>

#include "vorn/src/view/text_flight/text_flight.h"

namespace vorn::runtime::text_flights {

using Bounds = std::array<float, 4>;  // x0, y0, x1, y1

// The part of `box` (x, y, width, height) inside `clip` and the `viewport`, all in points; a NaN
// clip edge leaves the box's. Left/top never below 0.
Bounds visible_part(const std::array<float, 4>& box, const Bounds& clip, std::array<float, 2> viewport);

// `v` on the 1/64-device-pixel grid (halves away from zero).
float snap64(float v, float scale);

// The flying rectangle settled and snapped: sizes within 1/64 device pixel of the landing box take
// its value, so a landed flight draws exactly like the static text.
flight::Rect settle_and_snap(flight::Rect rect, const flight::Rect& landing, float scale);

// The departure clip mapped into the flying rectangle, opening toward the whole viewport by `p`.
flight::Clip opening_clip(const flight::TextFlight& f, float p, std::array<float, 2> viewport);

}  // namespace vorn::runtime::text_flights
