#pragma once
// The probe's window run: the application in a real or memory window, driven by its input file,
// one line a frame on standard output and the resting picture captured at the end.
#include <optional>
#include <string>

#include "vorn/src/core/dev_options/args.h"
#include "vorn/tools/window-probe/probe_app.h"

namespace window_probe {

struct WindowOptions {
  std::string shell;  // "x11" or "virtual"
  std::optional<std::string> input, capture;
};

// Exit status: 0, or 2 after one line on standard error.
int run_windowed(vorn::app::App<Probe> app, vorn::tooling::args::Args args, const WindowOptions& options);

}  // namespace window_probe
