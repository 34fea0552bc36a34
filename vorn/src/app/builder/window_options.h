#pragma once
// Per-window options the builder copies into each window spec, and the native attributes they
// give a new window.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "sys/window_shell/window_shell.h"

namespace vorn::windows {

struct WindowOptions {
  std::optional<std::array<int32_t, 2>> position;        // physical pixels
  std::optional<std::array<uint32_t, 2>> physical_size;  // replaces the size in points
  std::optional<std::array<float, 2>> min_size;          // points
  std::optional<std::array<float, 2>> max_size;          // points
  bool transparent = false;
  bool borderless = false;
  bool click_through = false;
  bool floating = false;
  bool visible = true;
  bool resizable = true;

  // The shell's attributes for a window titled `title` of `width` by `height` points. The minimum
  // is the option, else `fallback_min`, else 420 by 400, never above the maximum.
  sys::window_shell::WindowAttributes attributes(std::string title, std::optional<std::array<float, 2>> fallback_min,
                                                 bool show, float width, float height) const {
    namespace shell = sys::window_shell;
    shell::WindowAttributes a;
    a.title = std::move(title);
    if (physical_size) a.physical_inner_size = physical_size;
    else a.inner_size = std::array<float, 2>{width, height};
    std::array<float, 2> min = min_size.value_or(fallback_min.value_or(std::array<float, 2>{420, 400}));
    if (max_size) {
      for (int i = 0; i < 2; ++i) {
        if (!std::isnan((*max_size)[i])) min[i] = std::min(min[i], (*max_size)[i]);
      }
    }
    a.min_inner_size = min;
    a.max_inner_size = max_size;
    a.position = position;
    a.resizable = resizable;
    a.enabled_buttons = shell::kButtonClose | shell::kButtonMinimize | (resizable ? shell::kButtonZoom : 0);
    a.transparent = transparent;
    a.decorations = !borderless;
    a.level = floating ? shell::WindowLevel::AlwaysOnTop : shell::WindowLevel::Normal;
    a.visible = show;
    return a;
  }

  friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

}  // namespace vorn::windows
