#include "vorn/src/engine/windowing/chrome.h"

#include <algorithm>
#include <cmath>

namespace vorn::window::chrome {

Placement frame_chrome(const Placement& base, const std::optional<TitleBar>& window_bar, const TitlebarSetting& view) {
  if (!window_bar) return base;
  const TitleBar& bar = view.bar ? *view.bar : *window_bar;
  const float height = view.height.value_or(bar.height);
  Placement out;
  out.kind = 1;
  out.shows_buttons = true;
  out.draws_title_bar = true;
  if (bar.kind == 1) out.origin = bar.origin;
  else if (base.kind == 1) out.origin = base.origin;
  else out.origin = {16, std::round(std::max(0.0f, (height - kButtonSide) * 0.5f))};
  return out;
}

}  // namespace vorn::window::chrome
