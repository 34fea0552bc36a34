#pragma once
// A window host's start settings from its window spec and the developer options, made once
// for every model type.
#include <array>
#include <optional>
#include <string>

#include "vorn/src/app/builder/window_options.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/erased_window.h"
#include "vorn/src/host/window_host/host_core.h"

namespace vorn::window::host {

// The window declaration's own switches, which the builder keeps beside its window options.
struct WindowFlags {
  bool hide_on_close = false;
  bool release_on_hide = false;
  bool launcher = false;
  bool open_at_start = true;
  bool panel = false;
  bool fit_height = false;
};

template <class A>
WindowFlags window_flags(const A& app) {
  return {app.hide_on_close, app.release_on_hide, app.launcher, app.open_at_start, app.panel, app.fit_height};
}

// The size is `--size` when given, else the window's declared size. VORN_WINDOW_CAPTURE names a
// PNG the window's pixels are written to at `--at` seconds (5 by default), after which the window
// closes.
HostSetup setup_for(std::string key, std::string title, std::array<float, 2> size,
                    std::optional<std::array<float, 2>> min_size, const windows::WindowOptions& options,
                    WindowFlags flags, bool primary, const tooling::args::Args& args, windows::StartContext& context);

}  // namespace vorn::window::host
