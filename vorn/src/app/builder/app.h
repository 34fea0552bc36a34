#pragma once
// How an application declares itself to the framework: `App<M>` holds the main window's
// description (`AppSpec`), further windows of other model types, developer presets, window
// options and hooks, and the model's shared cross-thread record. `run` hands it to the headless
// runner or to the event loop.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/quoted.h"
#include "vorn/src/app/builder/app_handle.h"
#include "vorn/src/app/builder/render_hook.h"
#include "vorn/src/app/builder/window_options.h"
#include "vorn/src/text/edit/keys.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/services/gpu_backend/backend.h"
#include "vorn/src/engine/native_menu/state.h"
#include "vorn/src/view/playground/playground.h"
#include "vorn/src/view/shortcuts/parse.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/erased_window.h"
#include "vorn/src/engine/windowing/event_loop.h"
#include "vorn/src/engine/windowing/window_handle.h"

namespace vorn::runtime::cx { class Cx; }

namespace vorn::app { template <class M> struct App; }
namespace vorn::window::event_loop {
template <class M>
std::expected<void, std::string> run(app::App<M> application, tooling::args::Args args);
}  // namespace vorn::window::event_loop

namespace vorn::app {

// A named start state for the developer options and the playground.
template <class M>
struct Scene {
  std::string name;
  std::function<void(M&)> apply;
};

// One model's window: everything the framework needs to build, draw and drive it.
template <class M>
struct AppSpec {
  std::string title;
  std::function<M()> init;
  std::function<el::El(const M&, runtime::cx::Cx&)> view;
  std::vector<Scene<M>> scenes;
  std::vector<std::span<const uint8_t>> fonts;  // embedded font files
  std::string sans;
  std::string mono;
  std::array<float, 2> size{};                                   // points
  std::function<void(M&, Waker)> setup;                          // optional
  std::function<bool(M&, el::tx::Tx&, double)> poll;            // true: the model changed
  std::function<bool(M&, const edit::keys::KeyEvent&, el::tx::Tx&)> on_key;
  std::optional<std::array<float, 2>> min_size;                 // points
};

// Where the window buttons go and whether the window draws its own title bar.
struct Chrome {
  uint8_t kind = 0;  // 0: where the system puts them; 1: at `origin`
  std::array<float, 2> origin{};
  bool traffic_lights = true;
  bool draws_title_bar = false;
  friend bool operator==(const Chrome&, const Chrome&) = default;
};

// A title bar the window draws itself.
struct TitleBar {
  uint8_t kind = 0;
  std::array<float, 2> origin{};
  float height = 0;
  friend bool operator==(const TitleBar&, const TitleBar&) = default;
};

// What the runtime is built from: the model (scene applied), the declaration and the record.
template <class M>
struct Parts {
  M model;
  AppSpec<M> spec;
  std::shared_ptr<Shared<M>> shared;
};

// The headless runner of one model type; until one is installed a headless run stops with
// "headless runner: not built yet".
template <class M>
struct App;
template <class M>
struct WindowSpec;
template <class M>
inline std::function<std::expected<void, std::string>(App<M>, tooling::args::Args)> headless_runner;
// The frame loop alone, for one window the headless window choice picked.
template <class M>
inline std::function<std::expected<void, std::string>(App<M>, tooling::args::Args)> headless_loop;

template <class M>
struct App {
  AppSpec<M> spec;
  std::shared_ptr<Shared<M>> shared = std::make_shared<Shared<M>>();
  std::vector<windows::AnyWindowSpec> windows;
  std::optional<std::vector<std::string>> args;  // preset developer options
  std::optional<std::move_only_function<M()>> model;  // replaces `spec.init` once
  windows::WindowOptions options;
  bool fit_height = false;  // the window's height follows its content, within its minimum and maximum
  Chrome chrome;
  std::optional<TitleBar> title_bar;
  bool panel = false;     // a non-activating overlay panel, never chosen by the Dock reopen
  bool launcher = false;  // created hidden as the loop starts, revealed when first ready
  std::optional<int64_t> level;
  std::optional<uint64_t> collection_behavior;
  std::optional<bool> shadow;
  std::optional<bool> hide_from_capture;
  bool open_at_start = true;
  bool hide_on_close = false;
  // Hiding the window lets go of its native window, surface and renderer until it shows again.
  bool release_on_hide = false;
  std::function<void(M&, el::tx::Tx&)> on_close;
  std::function<void(M&, bool, el::tx::Tx&)> on_focus;
  std::function<bool(M&, bool, el::tx::Tx&)> on_reopen;  // true: handled
  bool accessory = false;  // no Dock icon
  // Hears of every frame of the main window: drawn, unchanged or skipped, with its timings.
  frame::encoded::ReportCallback frame_report;
  // Draws the main window's headless frames instead of the renderer; none in applications.
  std::shared_ptr<RenderHook> render_hook;
  bool standard_menu = false;
  // The component playground the window start attaches; none: the window has no playground.
  std::optional<playground::Playground<M>> declared_playground;

  explicit App(AppSpec<M> s) : spec(std::move(s)) {}
  App(App&&) = default;
  App& operator=(App&&) = default;

  AppHandle<M> handle() const { return AppHandle<M>(shared); }

  // Adds a window of another model type; its handles come back for the application to keep.
  template <class N>
  std::pair<AppHandle<N>, window::handle::WindowHandle> window(WindowSpec<N> spec);

  // Chooses the GPU back end of the process's windows; before the first window's GPU is set up.
  App& gpu_backend(gpu::GpuBackend backend) {
    gpu::backend::choose(backend);
    return *this;
  }

  // Declares the window's component playground.
  App& playground(playground::Playground<M> declaration) {
    declared_playground = std::move(declaration);
    return *this;
  }

  // Declares a menu item; nothing is checked until a window attaches.
  App& menu_item(native_menu::MenuItem<M> item) {
    shared->with_menu([&](native_menu::State<M>& state) { state.add(std::move(item)); });
    return *this;
  }

  // Declares a system-wide shortcut; a text that does not parse is kept with its error.
  App& global_shortcut(std::string_view accelerator, std::function<void(M&, el::tx::Tx&)> handler) {
    shared->shortcuts.declare(shortcuts::parse::Shortcut::from_str(accelerator), std::move(handler));
    return *this;
  }

  // The model (from the factory, else `init`) with the named scene applied, the declaration
  // and the shared record. An unknown scene stops the run ("no scene …; scenes: …", status 2).
  Parts<M> into_parts(const std::optional<std::string>& scene) && {
    M built = model ? std::move (*model)() : spec.init();
    model.reset();
    with_scene(spec, built, scene);
    return Parts<M>{std::move(built), spec, shared};
  }

  // Reads the developer options and runs headless or windowed until the end; a runner's error
  // is printed and ends the process with status 2.
  void run() &&;
};

// Applies the named scene to `model`; no name leaves it alone.
template <class M>
void with_scene(const AppSpec<M>& spec, M& model, const std::optional<std::string>& name) {
  if (!name) return;
  for (const Scene<M>& scene : spec.scenes) {
    if (scene.name == *name) {
      scene.apply(model);
      return;
    }
  }
  std::string names;
  for (const Scene<M>& scene : spec.scenes) {
    if (!names.empty()) names += ", ";
    names += scene.name;
  }
  tooling::args::die("no scene " + vorn::quoted(*name) + "; scenes: " + names);
}

// One declared window: its builder, its key and a copy of the builder's options.
template <class M>
struct WindowSpec {
  App<M> app;
  std::string key;
  windows::WindowOptions options;
  std::optional<std::function<void()>> callback;  // handed to the window host; none here

  static WindowSpec from_app(std::string key, App<M> app) {
    windows::WindowOptions options = app.options;
    return WindowSpec{std::move(app), std::move(key), options, std::nullopt};
  }
};

// Filled by the window host: starts the host of one window (its declaration, its handle, whether
// it is the main window, its options and the loop's context). Without it a window starts no host.
template <class M>
inline std::function<std::unique_ptr<window::AnyHost>(WindowSpec<M>, window::handle::WindowHandle, bool,
                                                      tooling::args::Args, windows::StartContext&)>
    window_start;

// Filled by the desktop run: builds one declared window as a member of the virtual desktop (its
// declaration, its handle, whether it is the main window, the options, whether `--window` chose
// it, and the desktop's pixel scale).
template <class M>
inline std::function<std::shared_ptr<vorn::desktop::window::Member>(WindowSpec<M>, window::handle::WindowHandle, bool,
                                                              tooling::args::Args, bool, float)>
    desktop_member;

// A window spec of model type M behind the model-free interface the event loop uses.
template <class M>
class Erased final : public windows::ErasedWindow {
 public:
  Erased(WindowSpec<M> spec, window::handle::WindowHandle handle, bool secondary)
      : spec_(std::move(spec)), handle_(std::move(handle)), secondary_(secondary) {}

  std::string key() const override { return spec_.key; }
  std::vector<windows::AnyWindowSpec> take_windows() override { return std::exchange(spec_.app.windows, {}); }

  tooling::args::Args resolve_args(tooling::args::Args launch) override {
    if (!spec_.app.args) return launch;
    std::vector<std::string> preset = std::move(*spec_.app.args);
    spec_.app.args.reset();
    return tooling::args::Args::parse_from(std::move(preset));
  }

  std::expected<void, std::string> headless(tooling::args::Args options, float scale) override {
    if (const auto& physical = spec_.app.options.physical_size) {
      options.size = std::array<float, 2>{static_cast<float>((*physical)[0]) / scale,
                                          static_cast<float>((*physical)[1]) / scale};
    }
    if (!headless_loop<M>) return std::unexpected(std::string("headless runner: not built yet"));
    return headless_loop<M>(std::move(spec_.app), std::move(options));
  }

  std::function<void()> unshown() override {
    auto parts = std::make_shared<Parts<M>>(std::move(spec_.app).into_parts(std::nullopt));
    return [parts] {
      parts->shared->drain([&](Update<M>& update) {
        el::tx::Tx tx;
        return update(parts->model, tx);
      });
    };
  }

  std::shared_ptr<vorn::desktop::window::Member> desktop(tooling::args::Args options, bool selected, float scale) override {
    if (!desktop_member<M>) return nullptr;
    return desktop_member<M>(std::move(spec_), handle_, !secondary_, std::move(options), selected, scale);
  }

  std::unique_ptr<window::AnyHost> start(tooling::args::Args options, windows::StartContext& context) override {
    // `--scene` and `--size` belong to the main window, or to the one `--window` names.
    if (secondary_ && options.window != spec_.key) {
      options.scene.reset();
      options.size.reset();
    }
    if (!window_start<M>) return nullptr;
    return window_start<M>(std::move(spec_), handle_, !secondary_, std::move(options), context);
  }

  const WindowSpec<M>& spec() const { return spec_; }

 private:
  WindowSpec<M> spec_;
  window::handle::WindowHandle handle_;
  bool secondary_ = false;
};

template <class M>
template <class N>
std::pair<AppHandle<N>, window::handle::WindowHandle> App<M>::window(WindowSpec<N> spec) {
  window::handle::WindowHandle handle(spec.key);
  AppHandle<N> app_handle = spec.app.handle();
  windows.push_back(std::make_unique<Erased<N>>(std::move(spec), handle, true));
  return {std::move(app_handle), std::move(handle)};
}

template <class M>
void App<M>::run() && {
  using tooling::args::Args;
  // A preset list is parsed in place of the process arguments.
  std::optional<std::vector<std::string>> preset = std::exchange(args, std::nullopt);
  Args options = preset ? Args::parse_from(std::move(*preset)) : Args::parse();
  std::expected<void, std::string> result;
  if (options.wants_headless()) {
    result = headless_runner<M> ? headless_runner<M>(std::move(*this), std::move(options))
                                : std::unexpected(std::string("headless runner: not built yet"));
  } else {
    result = window::event_loop::run(std::move(*this), std::move(options));
  }
  if (!result) tooling::args::die(result.error());
}

}  // namespace vorn::app

namespace vorn::window::event_loop {

// Runs the application's windows: its builder becomes the main window, keyed "main"; the
// windows it added follow when the list of declared windows is flattened.
template <class M>
std::expected<void, std::string> run(app::App<M> application, tooling::args::Args args) {
  const bool accessory = application.accessory;
  SpecBuilder build = [application = std::move(application)](std::vector<windows::Display>) mutable {
    std::vector<windows::AnyWindowSpec> specs;
    window::handle::WindowHandle handle("main");
    specs.push_back(std::make_unique<app::Erased<M>>(app::WindowSpec<M>::from_app("main", std::move(application)),
                                                     std::move(handle), false));
    return specs;
  };
  return run_application(std::move(build), std::move(args), accessory);
}

}  // namespace vorn::window::event_loop
