/*
 * Places the three window buttons of a headless frame and draws them into its pixels.
 * headless_lights asks the runtime for a placement and reduces it to a Chrome, which is either an
 * explicit origin, the system position or no buttons. From that state come the title bar's inset
 * and the button rectangles in points; paint_traffic_lights scales such rectangles to pixels,
 * blends the discs and then tints an outline around them.
 */
#include "vorn/src/tooling/headless/chrome.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tooling {

namespace {
constexpr float kSize = 14, kStep = 23;
constexpr std::array<float, 2> kSystemOrigin = {7, 6};
}  // namespace

// The inset ends at the right edge of the third button: 7 + 2 x 23 + 14 = 67 at the system
// position. An explicit origin wins over the shown flag.
float Chrome::titlebar_inset() const {
  if (spot) return (*spot)[0] + 2 * kStep + kSize;
  return shown ? kSystemOrigin[0] + 2 * kStep + kSize : 0;
}

std::optional<std::array<LightRect, 3>> Chrome::traffic_light_rects() const {
  if (!spot && !shown) return std::nullopt;
  const auto [x, y] = spot ? *spot : kSystemOrigin;
  return std::array<LightRect, 3>{LightRect{x, y, kSize, kSize}, LightRect{x + kStep, y, kSize, kSize},
                                  LightRect{x + 2 * kStep, y, kSize, kSize}};
}

Chrome headless_lights(runtime::Runtime& rt, const app::Chrome& chrome, const std::optional<app::TitleBar>& bar) {
  titlebar::LightsPlacement requested;
  // An origin is requested just when the buttons are wanted and the builder chose kind 1;
  // otherwise kind 0 goes out and the flags carry the visibility.
  requested.kind = chrome.traffic_lights && chrome.kind == 1 ? 1 : 0;
  requested.x = chrome.origin[0];
  requested.y = chrome.origin[1];
  const uint8_t shown = chrome.traffic_lights ? 1 : 0;
  requested.flags = {shown, shown};
  titlebar::TitlebarStyle style;
  if (bar) style = {bar->kind, bar->origin[0], bar->origin[1], bar->height};
  const titlebar::LightsPlacement placed = rt.headless_chrome(requested, style, false);
  Chrome out;
  // The runtime's answer decides, not the request, so the origin is read back from the placement.
  if (placed.kind == 1) out.spot = std::array<float, 2>{placed.x, placed.y};
  else out.shown = placed.kind == 0 && placed.flags[0];
  return out;
}

std::string rect_text(float x, float y, float w, float h) {
  auto one = [](float v) {
    const double rounded = std::round(double(v) * 100) / 100;
    std::string text = fmt::format("{}", rounded);
    // Whole numbers get a decimal, so 7 prints as 7.0. The letters e and n exclude exponents, inf
    // and nan, where a suffix would make no sense.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
  };
  return fmt::format("[{}, {}, {}, {}]", one(x), one(y), one(w), one(h));
}

}  // namespace vorn::tooling

namespace vorn::tooling::headless {

namespace {

// Toward zero, saturated to the 64-bit range (NaN gives 0).
std::int64_t trunc64(float v) {
  if (!(v == v)) return 0;
  if (v >= 9.2233720e18f) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

constexpr std::array<std::array<float, 3>, 3> kColours = {{{255, 95, 87}, {254, 188, 46}, {40, 200, 64}}};

}  // namespace

void paint_traffic_lights(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          const std::array<LightRect, 3>& rects, float scale) {
  // Coordinates stay signed and 64 bits wide, so that negative positions can be rejected before
  // they become an index. The buffer must hold width x height x 4 bytes.
  auto inside = [&](std::int64_t c, std::int64_t l) { return c >= 0 && l >= 0 && c < width && l < height; };
  auto at = [&](std::int64_t c, std::int64_t l) { return pixels.data() + (std::size_t(l) * width + std::size_t(c)) * 4; };
  for (std::size_t i = 0; i < 3; ++i) {
    const LightRect& r = rects[i];
    // A 14-point button at (7, 6) with scale 2 has its centre at (28, 26) and a radius of 14
    // pixels.
    const float cx = (r.x + r.w / 2) * scale, cy = (r.y + r.h / 2) * scale, radius = (r.w / 2) * scale;
    // Only rows and columns inside the frame are walked, however far the circle reaches.
    const std::int64_t top = std::max<std::int64_t>(trunc64(cy - radius - 1), 0);
    const std::int64_t bottom = std::min<std::int64_t>(trunc64(cy + radius + 1), std::int64_t(height) - 1);
    const std::int64_t left = std::max<std::int64_t>(trunc64(cx - radius - 1), 0);
    const std::int64_t right = std::min<std::int64_t>(trunc64(cx + radius + 1), std::int64_t(width) - 1);
    for (std::int64_t l = top; l <= bottom; ++l) {
      for (std::int64_t c = left; c <= right; ++c) {
        if (!inside(c, l)) continue;
        const float dx = float(c) + 0.5f - cx, dy = float(l) + 0.5f - cy;
        // Coverage is measured from the pixel's centre: half a pixel inside the rim gives 1, on
        // the rim 0.5, half a pixel outside 0. This smooths the edge.
        const float k = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
        if (k <= 0) continue;
        std::uint8_t* p = at(c, l);
        for (int ch = 0; ch < 3; ++ch) p[ch] = channel(kColours[i][ch] * k + float(p[ch]) * (1 - k));
      }
    }
  }
  const float f = 1.0f - 0.8f;
  // Keeps a fifth of the old colour, so the content shows through: a white pixel becomes (51, 211,
  // 255).
  auto tint = [&](std::int64_t c, std::int64_t l) {
    if (!inside(c, l)) return;
    std::uint8_t* p = at(c, l);
    p[0] = channel(float(p[0]) * f);
    p[1] = channel(float(p[1]) * f + 160);
    p[2] = channel(float(p[2]) * f + 204);
  };
  const LightRect& close = rects[0];
  const LightRect& zoom = rects[2];
  // With the system position and scale 2, the outline spans columns 6 to 142 and rows 4 to 48.
  const std::int64_t x0 = trunc64((close.x - 4) * scale), x1 = trunc64((zoom.x + zoom.w + 4) * scale);
  const std::int64_t y0 = trunc64((close.y - 4) * scale), y1 = trunc64((zoom.y + zoom.h + 4) * scale);
  const std::int64_t c_end = std::min<std::int64_t>(x1, std::int64_t(width) - 1);
  const std::int64_t l_end = std::min<std::int64_t>(y1, std::int64_t(height) - 1);
  // Clamping limits the running coordinate, so a huge rectangle costs no more than the frame's
  // size. The fixed coordinate is left unclamped: an edge outside the frame is dropped by tint
  // instead of being drawn along the border.
  for (std::int64_t c = std::max<std::int64_t>(x0, 0); c <= c_end; ++c) tint(c, y0), tint(c, y1);
  for (std::int64_t l = std::max<std::int64_t>(y0, 0); l <= l_end; ++l) tint(x0, l), tint(x1, l);
}

}  // namespace vorn::tooling::headless
