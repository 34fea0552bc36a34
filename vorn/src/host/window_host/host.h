#pragma once
// The window host of one model type: a thin layer over `HostCore` that builds the runtime from
// the window spec and runs the model's callbacks. `install<M>()` makes windows of model M start
// hosts (the event loop's `window_start` seam).
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/app/builder/native_menu_guard.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/model_transaction.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/tooling/script/playground_attach.h"
#include "vorn/src/host/window_host/host_core.h"
#include "vorn/src/host/window_host/host_setup.h"

namespace vorn::window {

template <class M>
class Host final : public host::HostCore {
 public:
  Host(app::WindowSpec<M> spec, const tooling::args::Args& options, host::HostSetup setup)
      : HostCore(std::move(setup)),
        on_close_(std::move(spec.app.on_close)),
        on_focus_(std::move(spec.app.on_focus)),
        on_reopen_(std::move(spec.app.on_reopen)),
        handle_(spec.app.handle()),
        declared_(std::exchange(spec.app.declared_playground, std::nullopt)),
        parts_(std::move(spec.app).into_parts(options.scene)),
        dark_(options.theme != std::optional<std::string>("light")),
        story_(options.playground),
        variant_(options.variant) {}

 protected:
  runtime::Runtime& build_runtime(float width, float height, float scale, std::function<void()> live_waker) override {
    menu_guard_.emplace(native_menu::Guard<M>::attach(handle_, false));
    // The model's workers wake the window through its handle.
    auto waker = std::make_shared<const std::function<void()>>([handle = handle_]() mutable { handle.wake(); });
    shortcut_guard_.emplace(shortcuts::service::Guard::attach(parts_.shared, waker, false, 0));
    rt_ = tooling::runtime_for(parts_.spec, std::move(parts_.model), dark_, std::move(waker), width, height, scale);
    rt_->set_live_waker(std::move(live_waker));
    playground::attach(*rt_, std::move(declared_), parts_.spec, std::move(story_), std::move(variant_), true);
    return *rt_;
  }

  app::Drained drain_app() override {
    if (menu_guard_) menu_guard_->drain();
    if (shortcut_guard_) shortcut_guard_->drain();
    return parts_.shared->drain([&](app::Update<M>& update) {
      const bool changed = run([&](M& model, el::tx::Tx& tx) { return update(model, tx); });
      if (menu_guard_) menu_guard_->drain();
      return changed;
    });
  }

  void focus_changed(bool focused) override {
    if (!on_focus_) return;
    run([&](M& model, el::tx::Tx& tx) {
      on_focus_(model, focused, tx);
      return true;
    });
  }

  void close_requested() override {
    if (!on_close_) return;
    run([&](M& model, el::tx::Tx& tx) {
      on_close_(model, tx);
      return true;
    });
  }

  bool model_reopen(bool visible) override {
    if (!on_reopen_) return false;
    bool handled = false;
    run([&](M& model, el::tx::Tx& tx) {
      handled = on_reopen_(model, visible, tx);
      return true;
    });
    return handled;
  }

  void connect_app(std::function<void()> waker) override { parts_.shared->connect(std::move(waker)); }

 private:
  template <class F>
  bool run(F&& body) {
    const bool changed = runtime::run_model_transaction(*rt_, std::forward<F>(body));
    if (changed) tooling::headless::frame_seam::mark_changed(*rt_);
    return changed;
  }

  std::function<void(M&, el::tx::Tx&)> on_close_;
  std::function<void(M&, bool, el::tx::Tx&)> on_focus_;
  std::function<bool(M&, bool, el::tx::Tx&)> on_reopen_;
  app::AppHandle<M> handle_;
  std::optional<playground::Playground<M>> declared_;  // attached when the runtime is built
  app::Parts<M> parts_;
  bool dark_ = true;
  std::optional<tooling::args::Playground> story_;
  std::optional<std::string> variant_;
  std::optional<native_menu::Guard<M>> menu_guard_;
  std::optional<shortcuts::service::Guard> shortcut_guard_;
  std::unique_ptr<runtime::ModelRuntime<M>> rt_;
};

namespace host {

// Makes the windows of model M start a window host in the event loop.
template <class M>
void install() {
  app::window_start<M> = [](app::WindowSpec<M> spec, handle::WindowHandle, bool primary, tooling::args::Args options,
                            windows::StartContext& context) -> std::unique_ptr<AnyHost> {
    if (spec.app.args) {
      std::vector<std::string> preset = std::move(*spec.app.args);
      spec.app.args.reset();
      options = tooling::args::Args::parse_from(std::move(preset));
    }
    HostSetup setup = setup_for(spec.key, spec.app.spec.title, spec.app.spec.size, spec.app.spec.min_size,
                                spec.options, window_flags(spec.app), primary, options, context);
    setup.frame_report = spec.app.frame_report;
    return std::make_unique<Host<M>>(std::move(spec), options, std::move(setup));
  };
}

}  // namespace host

}  // namespace vorn::window
