#pragma once
// The window chrome a view can read and ask for: the title-bar style with the view's overrides
// over the window's own, the chrome insets the window buttons leave, and the tracking of presses
// on title-bar areas (a drag moves the window, a double press runs the desktop's title-bar action).
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

namespace vorn::titlebar {

// The window chrome insets in points: leading (the window buttons' room), trailing, top (the
// title-bar band).
struct ChromeInsets {
  std::array<float, 3> values{};
  // Their exact bit patterns, for keys that must change with any inset.
  std::array<uint32_t, 3> bits() const {
    return {std::bit_cast<uint32_t>(values[0]), std::bit_cast<uint32_t>(values[1]),
            std::bit_cast<uint32_t>(values[2])};
  }
  friend bool operator==(const ChromeInsets&, const ChromeInsets&) = default;
};

// How a window's title bar is laid out.
struct TitlebarStyle {
  // 0: the window buttons where the desktop puts them; 1: at (x, y); 2: no style (the standard
  // title bar).
  uint32_t lights = 2;
  float x = 0, y = 0;  // the close button's top-left corner in points, with `lights` 1
  float height = 0;    // the title-bar band's height in points
  friend bool operator==(const TitlebarStyle&, const TitlebarStyle&) = default;
};

// Title-bar settings a view asks for, over the window's own style.
struct TitlebarSet {
  std::optional<float> height;
  std::optional<TitlebarStyle> style;  // never one of `lights` 2
  // The style in force: the view's style or `base`, with the view's height when it gives one.
  TitlebarStyle over(TitlebarStyle base) const;
  friend bool operator==(const TitlebarSet&, const TitlebarSet&) = default;
};

// Where the window buttons are asked to sit in a run without a window.
struct LightsPlacement {
  uint8_t kind = 2;  // 0 the system's position, 1 at (x, y), 2 none
  float x = 0, y = 0;
  std::array<uint8_t, 2> flags{};  // flags[0]: the buttons show
  // The leading room the buttons take: close, minimise and zoom 46 points apart from the first
  // to the last, 14 points wide.
  float titlebar_inset() const;
  friend bool operator==(const LightsPlacement&, const LightsPlacement&) = default;
};

// What the last press on a title-bar area asks of the window.
enum class PressOutcome : uint8_t { Drag = 0, TitlebarAction = 1, Nothing = 2 };

// A window's title-bar record.
struct Titlebar {
  struct Press {
    double time = 0;
    float x = 0, y = 0;
  };
  std::optional<Press> pending;  // a first press that a second may make a double press
  TitlebarSet set;
  LightsPlacement requested;  // kind 2: none recorded
  TitlebarStyle style;
  float empty_height = 0;  // the top band in which a press on no element counts
  ChromeInsets insets;
  PressOutcome outcome = PressOutcome::Nothing;

  // A press on a window-drag region: true for a first press (which drags), false for a double one.
  bool press_region(double now, float x, float y, double interval);
  // A press on no element: only inside the top band; a single one does not drag.
  void press_empty(double now, float x, float y, double interval);

  // The window-button placement a run without a window shows for `requested` in a window of
  // `style`, recording the insets; `leading` is the layout's copy of the leading inset. Returns
  // whether the record or `leading` changed.
  struct Headless {
    LightsPlacement placement;
    bool changed = false;
  };
  Headless headless_chrome(LightsPlacement requested, TitlebarStyle window_style, bool hidden, float& leading);
};

}  // namespace vorn::titlebar
