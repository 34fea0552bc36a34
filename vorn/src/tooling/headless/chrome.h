#pragma once
// The three window buttons of a title bar (close, minimise, zoom) in a headless frame: where
// they sit, how much leading room the title bar keeps for them, and drawing them into captured
// pixels so a reviewer sees whether content collides with them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn::tooling {

struct LightRect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(LightRect, LightRect) = default;
};

struct Chrome {
  std::optional<std::array<float, 2>> spot;  // the close button's origin, when the window places them
  bool shown = false;                        // the system places them

  float titlebar_inset() const;
  // Close, minimise and zoom; none without traffic lights.
  std::optional<std::array<LightRect, 3>> traffic_light_rects() const;
};

}  // namespace vorn::tooling

namespace vorn::runtime { class Runtime; }
namespace vorn::app {
struct Chrome;
struct TitleBar;
}  // namespace vorn::app

namespace vorn::tooling {

// The window buttons of a run without a window, as the runtime places them from the builder's
// chrome (where the buttons are asked to sit) and the window's own title bar; the runtime keeps
// the chrome insets that placement leaves.
Chrome headless_lights(runtime::Runtime& runtime, const app::Chrome& chrome, const std::optional<app::TitleBar>& bar);

// A rectangle as the chrome check prints it: "[7.0, 6.0, 14.0, 14.0]" (two decimals at most).
std::string rect_text(float x, float y, float w, float h);

}  // namespace vorn::tooling

namespace vorn::tooling::headless {

// Paints the buttons and a one-pixel outline 4 points around them into RGBA pixels in place;
// alpha is left alone and pixels outside the frame are skipped.
void paint_traffic_lights(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          const std::array<LightRect, 3>& rects, float scale);

}  // namespace vorn::tooling::headless
