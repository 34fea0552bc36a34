#pragma once
// A window showing every variant of the widget kit and the shared fix pieces, each keyed "kit-…",
// in one palette and one language, for the element lines and pictures of scene-probe.
#include <optional>
#include <string_view>

#include "vorn/src/app/builder/app.h"

namespace wrenly_app::scene_probe {

struct Gallery {
  bool dark = false;
  bool zh = false;
};

// "light", "dark", "zh-light" or "zh-dark"; none for anything else.
std::optional<Gallery> gallery_named(std::string_view name);

vorn::app::App<Gallery> gallery_app(Gallery gallery);

}  // namespace wrenly_app::scene_probe
