// window-probe: a small application in a real window (X11) or a memory one, driven by an input
// file, for checking that both give the same frames and pictures.
//
//   window-probe --shell x11|virtual [--input F] [--capture F.png] [developer options]
//
// One line a frame drawn:
//   {"frame":7,"report":"drawn","w":640,"h":400,"scale":1.00,"focused":true,"field":"Ab",
//    "presses":1,"scroll":120.00,"hovered":false}
// ("unchanged" when the frame's pixels equal the one before; sizes in pixels), then
//   {"end":true,"drawn":D,"unchanged":U,"skipped":S,"turns_per_s":T.T,
//    "reported":{"drawn":D,"unchanged":U,"skipped":S}}
// ("reported": the window host's frame reports, where unchanged frames are the ones it did not
// draw for want of anything new to show)
// The run lasts until --at (5 s by default) or half a second after the last input, whichever is
// later; --capture writes the window's picture then. Without --shell the developer options run
// the application as any application (headless with --snap and the other outputs).
#include <cstdio>
#include <string>
#include <vector>

#include "base/src/quoted.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/tools/window-probe/driver.h"
#include "vorn/tools/window-probe/probe_app.h"

int main(int argc, char** argv) {
  vorn::tooling::headless::install<window_probe::Probe>();
  std::optional<window_probe::WindowOptions> windowed;
  window_probe::WindowOptions options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool ours = arg == "--shell" || arg == "--input" || arg == "--capture";
    if (!ours) {
      rest.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "window-probe: %s needs a value\n", vorn::terminal_safe(arg).c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--shell") {
      if (value != "x11" && value != "virtual") {
        std::fprintf(stderr, "window-probe: --shell is x11 or virtual: %s\n", vorn::terminal_safe(value).c_str());
        return 2;
      }
      options.shell = value;
    } else if (arg == "--input") {
      options.input = value;
    } else {
      options.capture = value;
    }
  }
  auto app = window_probe::declare();
  if (options.shell.empty()) {
    if (options.input || options.capture) {
      std::fprintf(stderr, "window-probe: --input and --capture need --shell\n");
      return 2;
    }
    app.args = std::move(rest);
    std::move(app).run();
    return 0;
  }
  auto args = vorn::tooling::args::Args::parse_from(std::move(rest));
  return window_probe::run_windowed(std::move(app), std::move(args), options);
}
