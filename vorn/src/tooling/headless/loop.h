#pragma once
// The headless frame loop once the window's runtime exists: virtual time advancing one frame
// duration per frame, the script replayed at the frame its time reaches, every frame drawn
// offscreen, the captured ones read back and written, and the run's reports. The generic
// set-up (model, scene, runtime) lives in headless.h; everything here is model-free.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/view/shortcuts/parse.h"

#include "vorn/src/app/builder/place_request.h"
#include "vorn/src/app/builder/render_hook.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/tooling/headless/chrome.h"
#include "vorn/src/tooling/headless/writer.h"
#include "vorn/src/tooling/script/script.h"
#include "vorn/src/tooling/script/timeline.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::tooling::headless {

using Clock = std::chrono::steady_clock;

// What the application queued for its window, taken by a drain.
struct Drained {
  std::optional<windows::PlaceRequest> place;
  std::optional<std::array<std::int32_t, 2>> position;  // a move of the window, device pixels
};

// What the generic set-up hands over.
struct LoopParts {
  args::Args args;
  runtime::Runtime* runtime = nullptr;
  std::vector<Ev> events;
  std::optional<Json> script;
  Timeline timeline;
  float scale = 2;
  std::array<float, 2> viewport{};
  std::uint32_t pixel_width = 0, pixel_height = 0;
  Chrome chrome;
  std::unique_ptr<record::Writer> writer;
  // The builder's window options a host copies into the window: a see-through surface, and the
  // declared position in device pixels (the window's origin on the virtual desktop).
  bool transparent = false;
  std::optional<std::array<std::int32_t, 2>> position;
  // A window whose height follows its content, kept within the window's minimum and maximum
  // size in points (a bound that is not a number does not act).
  bool fit_height = false;
  std::array<float, 2> min_size{0, 0};
  std::optional<std::array<float, 2>> max_size;
  // The model-typed operations: the reopen and focus handlers, the drain of the
  // application's queued updates (returns the queued placement and move), the placement asked
  // this frame, and a scripted menu pick (an error text on failure).
  std::function<void()> reopen;
  std::function<void(bool)> focus;  // the application's window-focus handler (empty without one)
  std::function<Drained()> drain;
  std::function<std::optional<windows::PlaceRequest>()> take_place;
  std::function<std::optional<std::string>(const std::string&)> menu;
  // A scripted global-shortcut press through the simulated shortcut service (an error text when
  // no declaration has the chord: reported, and the run goes on).
  std::function<std::optional<std::string>(const shortcuts::parse::Shortcut&)> shortcut;
  // The window's frame-report callback, when the application declared one: it hears of every
  // frame, presented at its virtual time.
  frame::encoded::ReportCallback frame_report;
  // Draws the frames instead of the renderer, when the application declared one.
  std::shared_ptr<app::RenderHook> render_hook;
  // A tool's look at the snapshot frame once it is drawn (before any snapshot is written), with or
  // without --snap.
  std::function<void(runtime::Runtime&)> at_snapshot;
  // Wall-clock marks of the set-up, for the first-pixels report.
  Clock::time_point started, state_done, runtime_done;
};

// Pixel size of a side in points at `scale`: rounded half away from zero, saturated.
std::uint32_t pixels_of(float points, float scale);

// Runs the loop to its end and writes every output; failures end the run (exit status 2).
void run_loop(LoopParts parts);

}  // namespace vorn::tooling::headless
