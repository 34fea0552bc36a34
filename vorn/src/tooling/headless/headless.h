#pragma once
// The headless runner of one model type: `try_headless` takes over a launch whose options ask
// for output without a window, picks its route (several windows, a listing, or the one-window
// frame loop), and `headless_configured` builds the window's runtime as a real window would get
// it and runs the frame loop. `install<M>()` makes `App<M>::run` use them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/app/desktop/displays.h"
#include "vorn/src/app/builder/native_menu_guard.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/model_transaction.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/headless/dispatch.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/html_export.h"
#include "vorn/src/tooling/headless/runtime_for.h"
#include "vorn/src/tooling/headless/loop.h"
#include "vorn/src/tooling/headless/preflight.h"
#include "vorn/src/tooling/script/playground_attach.h"
#include "vorn/src/tooling/headless/stats.h"
#include "vorn/src/tooling/script/script_read.h"

namespace vorn::tooling {

namespace headless {

// Runs one window of the application in the headless frame loop; failures end the run.
// `at_snapshot`, when given, looks at the window's runtime at the snapshot frame.
template <class M>
void headless_configured(app::App<M> app, args::Args args, bool transparent,
                         std::function<void(runtime::Runtime&)> at_snapshot = {}) {
  if (const char* wait = std::getenv("VORN_HEADLESS_WAIT")) {
    char* end = nullptr;
    const double seconds = std::strtod(wait, &end);
    if (end && *end == 0 && end != wait && std::isfinite(seconds) && seconds > 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
  }
  LoopParts parts;
  parts.started = Clock::now();
  if (args.list_scenes) {
    for (const auto& scene : app.spec.scenes) std::printf("%s\n", scene.name.c_str());
    std::fflush(stdout);
    return;
  }
  parts.scale = args.scale.value_or(2.0f);
  parts.viewport = args.size.value_or(app.spec.size);
  check_run(args, parts.viewport, parts.scale);

  parts.script = read_script(args);
  if (parts.script) parts.events = load_script(*parts.script);
  auto timeline = Timeline::of(args, parts.events);
  if (!timeline) args::die(timeline.error());
  if (auto refused = too_many_frames(*timeline)) args::die(*refused);
  parts.timeline = *timeline;

  parts.pixel_width = pixels_of(parts.viewport[0], parts.scale);
  parts.pixel_height = pixels_of(parts.viewport[1], parts.scale);
  parts.writer = std::make_unique<record::Writer>(parts.pixel_width, parts.pixel_height);
  parts.transparent = transparent;
  parts.position = app.options.position;
  parts.fit_height = app.fit_height;
  parts.frame_report = app.frame_report;
  parts.render_hook = app.render_hook;
  parts.min_size = app.options.min_size.value_or(app.spec.min_size.value_or(std::array<float, 2>{0, 0}));
  parts.max_size = app.options.max_size;
  if (args.video) {
    if (auto opened = parts.writer->video(*args.video, parts.timeline.fps); !opened) args::die(opened.error());
  }

  const app::Chrome chrome = app.chrome;
  const std::optional<app::TitleBar> title_bar = app.title_bar;
  auto on_reopen = app.on_reopen;
  auto on_focus = app.on_focus;
  app::AppHandle<M> handle = app.handle();
  // Windows declared beside this one (when it is run directly, not through the window choice)
  // are not drawn, but what is handed to them still happens.
  for (windows::AnyWindowSpec& other : windows::flatten(std::exchange(app.windows, {}))) {
    if (std::function<void()> drain = other->unshown()) unshown_windows().push_back(std::move(drain));
  }
  std::optional<playground::Playground<M>> declared = std::exchange(app.declared_playground, std::nullopt);
  app::Parts<M> model_parts = std::move(app).into_parts(args.scene);
  auto menu_guard = native_menu::Guard<M>::attach(handle, true);
  // Global shortcuts never reach the system from a headless run: scripted presses fire them.
  auto shortcut_guard = shortcuts::service::Guard::attach(model_parts.shared, nullptr, true, 0);
  const bool dark = args.theme != std::optional<std::string>("light");
  parts.state_done = Clock::now();

  std::unique_ptr<runtime::ModelRuntime<M>> rt = windowless_runtime_for(
      model_parts.spec, std::move(model_parts.model), dark, parts.viewport[0], parts.viewport[1], parts.scale);
  playground::attach(*rt, std::move(declared), model_parts.spec, args.playground, args.variant, false);
  parts.runtime_done = Clock::now();
  parts.runtime = rt.get();
  parts.chrome = headless_lights(*rt, chrome, title_bar);

  runtime::ModelRuntime<M>* model_rt = rt.get();
  auto run_update = [model_rt](auto&& update) {
    const bool changed = runtime::run_model_transaction(*model_rt, update);
    if (changed) frame_seam::mark_changed(*model_rt);
    return changed;
  };
  if (on_reopen) {
    parts.reopen = [run_update, on_reopen] {
      run_update([&](M& model, el::tx::Tx& tx) { return on_reopen(model, true, tx); });
    };
  }
  if (on_focus) {
    parts.focus = [run_update, on_focus](bool focused) {
      run_update([&](M& model, el::tx::Tx& tx) {
        on_focus(model, focused, tx);
        return true;
      });
    };
  }
  auto shared = model_parts.shared;
  parts.drain = [shared, run_update, &menu_guard, &shortcut_guard]() -> Drained {
    // Windows the run does not draw first: what they hand on to this window's model arrives in
    // this same drain.
    for (const auto& unshown : unshown_windows()) unshown();
    shortcut_guard.drain();
    menu_guard.drain();
    app::Drained drained = shared->drain([&](app::Update<M>& update) {
      const bool changed = run_update(update);
      menu_guard.drain();
      return changed;
    });
    return Drained{std::move(drained.place), drained.position};
  };
  parts.take_place = [shared] { return shared->take_place(); };
  parts.menu = [handle](const std::string& id) mutable -> std::optional<std::string> {
    auto picked = native_menu::enqueue(handle, id, std::nullopt);
    if (!picked) return picked.error().display();
    return std::nullopt;
  };
  parts.shortcut = [shared](const shortcuts::parse::Shortcut& chord) -> std::optional<std::string> {
    if (auto fired = shared->shortcuts.fire(chord); !fired) return fired.error().display();
    return std::nullopt;
  };
  parts.args = std::move(args);
  parts.at_snapshot = std::move(at_snapshot);
  run_loop(std::move(parts));
}

// The headless dispatch of `App<M>::run`; an error text becomes the launch's failure.
template <class M>
std::expected<void, std::string> try_headless(app::App<M> app, args::Args args) {
  if (args.html) return html::export_page(std::move(app), std::move(args));
  if (!app.windows.empty() || args.desktop) {
    std::vector<windows::AnyWindowSpec> more = std::exchange(app.windows, {});
    std::optional<Json> script = read_script(args);
    std::vector<windows::Display> displays = tooling::desktop(args, script ? &*script : nullptr).displays();
    std::vector<windows::AnyWindowSpec> specs;
    const bool accessory = app.accessory;
    specs.push_back(std::make_unique<app::Erased<M>>(app::WindowSpec<M>::from_app("main", std::move(app)),
                                                     window::handle::WindowHandle("main"), false));
    for (auto& spec : more) specs.push_back(std::move(spec));
    return headless_window(std::move(specs), std::move(displays), std::move(args), accessory);
  }
  if (args.list_windows) {
    std::printf("main\n");
    std::fflush(stdout);
    return {};
  }
  if (args.window && *args.window != "main") args::die("no such window; this app has only 'main'");
  if (const auto& physical = app.options.physical_size) {
    const float scale = args.scale.value_or(2.0f);
    app.spec.size = {static_cast<float>((*physical)[0]) / scale, static_cast<float>((*physical)[1]) / scale};
  }
  const bool transparent = app.options.transparent;
  headless_configured(std::move(app), std::move(args), transparent);
  return {};
}

// Makes `App<M>::run` and the declared windows of model M run headless through this runner.
template <class M>
void install() {
  app::headless_runner<M> = [](app::App<M> app, args::Args args) { return try_headless(std::move(app), std::move(args)); };
  app::headless_loop<M> = [](app::App<M> app, args::Args args) {
    const bool transparent = app.options.transparent;
    headless_configured(std::move(app), std::move(args), transparent);
    return std::expected<void, std::string>{};
  };
}

}  // namespace headless

}  // namespace vorn::tooling
