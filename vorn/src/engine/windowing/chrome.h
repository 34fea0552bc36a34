#pragma once
// Where a window's three buttons go when it draws its own title bar: at the title bar's own
// spot, else at the window's, else 16 points in and centred in the bar's height.
#include <array>
#include <cstdint>
#include <optional>

namespace vorn::window::chrome {

// The standard buttons are 14 points square, 23 points apart.
inline constexpr float kButtonSide = 14;

struct Placement {
  uint8_t kind = 0;  // 0: where the system puts them; 1: at `origin`
  std::array<float, 2> origin{};  // the first button's, points from the window's top-left
  bool shows_buttons = true;
  bool draws_title_bar = false;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct TitleBar {
  uint8_t kind = 0;  // 1: its buttons at `origin`
  std::array<float, 2> origin{};
  float height = 0;
  friend bool operator==(const TitleBar&, const TitleBar&) = default;
};

// What the view asked of its title bar: a bar of its own and a height in place of the bar's.
struct TitlebarSetting {
  std::optional<TitleBar> bar;
  std::optional<float> height;
};

// The buttons' placement: `base` for a window without a drawn title bar.
Placement frame_chrome(const Placement& base, const std::optional<TitleBar>& window_bar, const TitlebarSetting& view);

}  // namespace vorn::window::chrome
