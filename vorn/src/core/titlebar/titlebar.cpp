/*
 * Resolves the title-bar style in force, tells single from double presses and works out where the
 * buttons sit in a run without a window. Both press methods share one pending press, so a first
 * press on a drag region and a second on the empty band can pair up. headless_chrome stores the
 * resulting insets and reports whether they changed.
 */
#include "vorn/src/core/titlebar/titlebar.h"

#include <algorithm>
#include <cmath>

namespace vorn::titlebar {

namespace {
// The system's close button when nothing places it, and the buttons' pitch and size.
constexpr float kSystemX = 7, kStep = 23, kSize = 14;
// The first button's distance from the leading edge when the runner places them itself.
constexpr float kPlacedX = 16, kButtonHeight = 14;
constexpr float kDoubleSlop = 4;

bool is_double(const std::optional<Titlebar::Press>& pending, double now, float x, float y, double interval) {
  return pending && now - pending->time <= interval && std::fabs(x - pending->x) <= kDoubleSlop &&
         std::fabs(y - pending->y) <= kDoubleSlop;
}
}  // namespace

TitlebarStyle TitlebarSet::over(TitlebarStyle base) const {
  TitlebarStyle e = style.value_or(base);
  if (height) e.height = *height;
  return e;
}

// Room up to the last button's right edge: 7 + 46 + 14 = 67 points at the system's place, 16 + 46
// + 14 = 76 with x at 16. Kind 2 falls through to the system's 67.
float LightsPlacement::titlebar_inset() const {
  if (kind == 0 && !flags[0]) return 0;
  if (kind == 1) return x + 2 * kStep + kSize;
  return kSystemX + 2 * kStep + kSize;
}

bool Titlebar::press_region(double now, float x, float y, double interval) {
  if (is_double(pending, now, x, y, interval)) {
    // Forgetting the pair makes a third quick press count as a first one again.
    pending.reset();
    outcome = PressOutcome::TitlebarAction;
    return false;
  }
  pending = Press{now, x, y};
  outcome = PressOutcome::Drag;
  return true;
}

void Titlebar::press_empty(double now, float x, float y, double interval) {
  if (!(y < empty_height)) return;
  if (is_double(pending, now, x, y, interval)) {
    pending.reset();
    outcome = PressOutcome::TitlebarAction;
    return;
  }
  pending = Press{now, x, y};
}

Titlebar::Headless Titlebar::headless_chrome(LightsPlacement asked, TitlebarStyle window_style, bool hidden,
                                             float& leading) {
  Headless out;
  ChromeInsets wanted;
  if (hidden || window_style.lights == 2) {
    requested = LightsPlacement{};
    out.placement = asked;
    wanted.values = {hidden ? 0.0f : asked.titlebar_inset(), 0, 0};
  } else {
    requested = asked;
    style = window_style;
    const TitlebarStyle e = set.over(window_style);
    std::array<float, 2> at;
    // The style's own position goes first, then the asked one; otherwise the buttons are centred
    // in the band, so a height of 40 puts them at (40 - 14) / 2 = 13.
    if (e.lights == 1) at = {e.x, e.y};
    else if (asked.kind == 1) at = {asked.x, asked.y};
    else at = {kPlacedX, std::round(std::max((e.height - kButtonHeight) / 2, 0.0f))};
    out.placement = LightsPlacement{1, at[0], at[1], {1, 1}};
    wanted.values = {out.placement.titlebar_inset(), 0, e.height};
  }
  if (leading != wanted.values[0]) {
    leading = wanted.values[0];
    out.changed = true;
  }
  if (insets != wanted) {
    insets = wanted;
    out.changed = true;
  }
  return out;
}

}  // namespace vorn::titlebar
