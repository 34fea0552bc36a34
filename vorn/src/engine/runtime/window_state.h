#pragma once
// The window's own settings as the runtime keeps them: appearance, scale and viewport, the
// accents, the title and its bar, and what the host writes before each frame. The view binding
// (app_binding.h) is the application's side; this is the window's.
#include <array>
#include <cstdint>

#include "vorn/src/core/color/color.h"
#include "vorn/src/core/titlebar/titlebar.h"
#include "vorn/src/engine/runtime/input/pointer_record.h"
#include "vorn/src/engine/runtime/system_settings.h"
#include "vorn/src/engine/runtime/window_requests.h"

namespace vorn::runtime {

// Linear RGBA accents: light, dark (sRGB #007AFF and #0A84FF), then both at half alpha.
inline constexpr std::array<color::Color, 4> kAccents{{
    {0.0f, 0.194618f, 1.0f, 1.0f},
    {0.003035f, 0.230740f, 1.0f, 1.0f},
    {0.0f, 0.194618f, 1.0f, 0.5f},
    {0.003035f, 0.230740f, 1.0f, 0.5f},
}};

}  // namespace vorn::runtime

namespace vorn::runtime::window_state {

struct WindowState {
  bool dark = false;  // the system appearance is dark
  float pixel_scale = 1;
  std::array<float, 2> viewport{};  // width and height in points
  bool theme_dark = false;          // the theme in force
  float title_inset = 0;            // height reserved by a drawn title bar
  std::array<color::Color, 4> accent = kAccents;
  system_settings::ScrollBarHost scroll_bars;
  window_requests::Title title;
  bool fit_height = false;  // the window's height follows its content
  // Written by the window host before each frame: no window-frame animation runs and no request
  // waits. A request latched while it holds is marked as started at rest, so the host starts its
  // animation at the frame's own time rather than half a refresh back.
  bool frame_idle = true;
  bool frame_request_at_rest = false;  // read and cleared by the host
  bool motion_pref = false;            // the reduced-motion preference the window was given
  bool visible = true;                 // the host keeps the live wake's flag in step
  uint8_t text_rendering = 0;          // glyph weighting in force: 0 off, 1 on
  double double_click_interval = 0.5;  // the system's, seconds
  // What a press on the drawn title bar asks of the host (frame/titlebar.cpp).
  titlebar_press::Outcome titlebar_outcome = titlebar_press::Outcome::None;
  // The title-bar record (frame/titlebar.cpp): presses, the view's overrides and the insets.
  titlebar::Titlebar titlebar;
  float leading_inset = 0;  // the layout's copy of the leading chrome inset
};

}  // namespace vorn::runtime::window_state
