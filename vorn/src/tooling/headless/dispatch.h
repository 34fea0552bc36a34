#pragma once
// The model-free half of the headless dispatch: the window choice among declared windows, and
// the refusal of options whose subsystems this build does not have yet.
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/erased_window.h"

namespace vorn::tooling {

// Lists, picks and runs one of the declared windows headless (or windowed when its own preset
// options ask for no output). User errors end the run (exit status 2).
std::expected<void, std::string> headless_window(std::vector<windows::AnyWindowSpec> specs,
                                                 std::vector<windows::Display> displays, args::Args options,
                                                 bool accessory);

namespace headless {

// The desktop run of every declared window (the list, the chosen window's index, the options and
// the accessory flag); installed with the desktop support, empty until then.
using DesktopRun = void (*)(std::vector<windows::AnyWindowSpec>, std::size_t, args::Args, bool);
inline DesktopRun desktop_runner = nullptr;

// The declared windows a headless run does not draw, each as the drain of its queued updates
// into a model of its own, so work handed to them through their handles still happens. Filled
// once by the window choice before the chosen window runs.
std::vector<std::function<void()>>& unshown_windows();

}  // namespace headless

}  // namespace vorn::tooling
