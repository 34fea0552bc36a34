// The runtime's side of the title bar: presses on title-bar areas, whose outcome the window host
// reads after each press, and the chrome of runs without a window.
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {
titlebar_press::Outcome outcome_of(titlebar::PressOutcome outcome) {
  switch (outcome) {
    case titlebar::PressOutcome::Drag: return titlebar_press::Outcome::WindowDrag;
    case titlebar::PressOutcome::TitlebarAction: return titlebar_press::Outcome::DoubleClick;
    case titlebar::PressOutcome::Nothing: break;
  }
  return titlebar_press::Outcome::None;
}
}  // namespace

void Runtime::press_region(double now, float x, float y, double interval) {
  window.titlebar.outcome = titlebar::PressOutcome::Nothing;
  window.titlebar.press_region(now, x, y, interval);
  window.titlebar_outcome = outcome_of(window.titlebar.outcome);
}

void Runtime::press_empty(double now, float x, float y, double interval) {
  // The band in which an empty press counts is the drawn title bar's.
  window.titlebar.empty_height = window.title_inset;
  window.titlebar.outcome = titlebar::PressOutcome::Nothing;
  window.titlebar.press_empty(now, x, y, interval);
  window.titlebar_outcome = outcome_of(window.titlebar.outcome);
}

titlebar::LightsPlacement Runtime::headless_chrome(titlebar::LightsPlacement requested, titlebar::TitlebarStyle style,
                                                   bool hidden) {
  const titlebar::Titlebar::Headless out = window.titlebar.headless_chrome(requested, style, hidden, window.leading_inset);
  if (out.changed) app.dirty = true;
  return out.placement;
}

}  // namespace vorn::runtime
