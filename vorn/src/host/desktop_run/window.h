#pragma once
// One declared window of model M on the virtual desktop: its runtime and everything a native
// window host would keep beside it (its frame, visibility and stacking hints, close, hide and
// reopen behaviour, the requests the application queued for it, its renderer).
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/app/builder/native_menu_guard.h"
#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/app/desktop/displays.h"
#include "vorn/src/host/desktop_run/member.h"
#include "vorn/src/host/desktop_run/window_render.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/core/live_values/live.h"
#include "vorn/src/services/platform/reopen.h"
#include "vorn/src/engine/runtime/action.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/model_transaction.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/tooling/headless/size_follow.h"
#include "vorn/src/tooling/script/playground_attach.h"
#include "vorn/src/tooling/headless/synthetic_input.h"
#include "vorn/src/tooling/trace/trace.h"
#include "vorn/src/tooling/trace/tree.h"

namespace vorn::desktop::window {

// The instant `t` seconds into a run on virtual time.
inline frame::Instant virtual_instant(double t) {
  return frame::Instant{} + std::chrono::duration_cast<frame::Instant::duration>(std::chrono::duration<double>(t));
}

// What a window's declaration says of it on the desktop.
struct Declared {
  std::string key;
  Rect frame;                                              // size from the declaration; origin set by `start`
  std::optional<std::array<std::int32_t, 2>> position;    // opening point, device pixels
  std::optional<std::array<std::uint32_t, 2>> pixel_size;  // converted with the opening display's scale
  float radius = 10;
  bool keep = false;       // a close only hides it
  bool launcher = false;   // a show also asks for keyboard focus
  bool excluded = false;   // never offered to a reopen
  bool main = false;
  bool shadow = true;
  bool click_through = false;
  bool on_top = false;
  bool visible = true;
  // Where the view's animated size requests stop, in points (a bound that is not a number
  // holds nothing on its axis).
  std::array<float, 2> min_size{0, 0};
  std::optional<std::array<float, 2>> max_size;
};

// A window request: open, show, hide or close.
enum class Request : std::uint8_t { Open, Show, Hide, Close };

// The message a hidden window's file dialog is refused with.
inline constexpr const char* kHiddenDialog = "cannot open a file dialog while the window is hidden";

template <class M>
class Window final : public Member {
 public:
  Window(std::unique_ptr<runtime::ModelRuntime<M>> runtime, app::AppHandle<M> handle,
         std::optional<vorn::window::handle::WindowHandle> window_handle, Declared declared,
         std::function<void(M&, el::tx::Tx&)> on_close, std::function<bool(M&, bool, el::tx::Tx&)> on_reopen,
         std::function<void(M&, bool, el::tx::Tx&)> on_focus, std::shared_ptr<app::RenderHook> render_hook = nullptr)
      : rt_(std::move(runtime)),
        handle_(std::move(handle)),
        menu_guard_(native_menu::Guard<M>::attach(handle_, true)),
        // Global shortcuts never reach the system from a headless run: scripted presses fire them.
        shortcut_guard_(shortcuts::service::Guard::attach(handle_.weak().lock(), nullptr, true, 0)),
        window_handle_(std::move(window_handle)),
        d_(std::move(declared)),
        on_close_(std::move(on_close)),
        on_reopen_(std::move(on_reopen)),
        on_focus_(std::move(on_focus)),
        hook_(std::move(render_hook)),
        size_(d_.min_size, d_.max_size) {
    rt_->window.visible = d_.visible;
    rt_->output.custom_render = hook_ != nullptr;
  }

  // ---- the member's operations ----

  std::string key() const override { return d_.key; }
  Rect frame() const override { return d_.frame; }
  bool visible() const override { return d_.visible; }
  bool click_through() const override { return d_.click_through; }
  bool on_top() const override { return d_.on_top; }
  float radius() const override { return d_.radius; }
  bool shadow() const override { return d_.shadow; }
  std::uint32_t features() const override { return hook_ ? hook_->features() : 0; }

  void start(const displays::VirtualDesktop& desktop) override {
    std::optional<displays::PixelPoint> at;
    if (d_.position) at = displays::PixelPoint{(*d_.position)[0], (*d_.position)[1]};
    float width = d_.frame.width, height = d_.frame.height;
    if (d_.pixel_size) {
      const double scale = desktop.display_at(at).scale;
      width = static_cast<float>(double((*d_.pixel_size)[0]) / scale);
      height = static_cast<float>(double((*d_.pixel_size)[1]) / scale);
    }
    const displays::Placed opened = desktop.open_at(at, width, height);
    d_.frame = {opened.x, opened.y, opened.width, opened.height};
    tell_frame();
  }

  void trace_on() override {
    rt_->tracing.names.emplace();
    rt_->motion.scene.store.retargets.emplace();
  }

  Raise drain(const displays::VirtualDesktop& desktop, double t) override {
    Raise out;
    shortcut_guard_.drain();
    menu_guard_.drain();
    app::Drained drained = handle_.shared().drain([&](app::Update<M>& update) {
      const bool changed = run([&](M& model, el::tx::Tx& tx) { return update(model, tx); });
      menu_guard_.drain();
      return changed;
    });
    if (drained.position) {
      const auto at = desktop.to_points((*drained.position)[0], (*drained.position)[1]);
      d_.frame.x = at[0];
      d_.frame.y = at[1];
      tooling::headless::frame_seam::set_window_origin(*rt_, at[0], at[1]);
    }
    if (drained.place) place(*drained.place, desktop, t);
    if (drained.window) request(*drained.window == app::WindowRequest::Open ? Request::Open : Request::Show, out);
    // What the handle queued for an event loop wakes nothing here: the drain above already ran.
    if (window_handle_) window_handle_->take_headless();
    settle();
    return out;
  }

  bool pending() const override {
    return handle_.shared().window_pending() || rt_->turn.latched.close.has_value() ||
           (window_handle_ && window_handle_->headless_pending());
  }

  bool stale() const override {
    return rt_->app.dirty || rt_->app.layout_dirty || !rt_->frame_input.actions.empty() || rt_->text->families_behind();
  }

  // The window's size follows an animated request before the step, as a window host moves its
  // frame before it draws; a request the step makes starts its way at the step's own time.
  bool advance(double interval) override {
    now_ += interval;
    size_.take(*rt_, now_);
    bool sized = false;
    if (const std::optional<std::array<float, 2>> size = size_.at(now_, rt_->window.viewport, rt_->window.pixel_scale)) {
      d_.frame.width = (*size)[0];
      d_.frame.height = (*size)[1];
      tooling::headless::frame_seam::change_viewport(*rt_, d_.frame.width, d_.frame.height, rt_->window.pixel_scale);
      sized = true;
    }
    const bool drew = tooling::headless::frame_seam::frame_step(*rt_, clock_, virtual_instant(now_), interval);
    size_.take(*rt_, now_);
    return drew || sized || size_.running() || (hook_ && hook_->animating());
  }

  void focus(bool focused) override {
    if (on_focus_) {
      run([&](M& model, el::tx::Tx& tx) {
        on_focus_(model, focused, tx);
        return true;
      });
    }
    tooling::headless::frame_seam::window_focus(*rt_, focused);
  }

  void input(const tooling::Kind& kind, float x, float y) override {
    if (const auto* focused = std::get_if<tooling::kind::Focus>(&kind)) {
      focus(focused->focused);
      return;
    }
    if (std::holds_alternative<tooling::kind::Resize>(kind)) return;  // the desk sizes windows
    tooling::deliver(*rt_, tooling::Ev{tooling::target::Point{x, y}, kind, 0}, {x, y});
  }

  void leave() override { rt_->pointer_leave(); }
  std::optional<std::array<float, 2>> find(const std::string& key) override {
    return tooling::headless::frame_seam::find(*rt_, key);
  }
  std::optional<std::array<float, 2>> pointer() override { return tooling::headless::frame_seam::pointer(*rt_); }

  std::optional<std::string> shortcut(const shortcuts::parse::Shortcut& chord) override {
    if (auto fired = handle_.shared().shortcuts.fire(chord); !fired) return fired.error().display();
    return std::nullopt;
  }

  platform::reopen::Candidate reopen_candidate() const override {
    return {hidden_stamp_, !closed_ && !d_.excluded, d_.visible, false, d_.main};
  }

  bool reopen_hook(bool visible_windows) override {
    if (!on_reopen_ || closed_) return false;
    bool handled = false;
    run([&](M& model, el::tx::Tx& tx) {
      handled = on_reopen_(model, visible_windows, tx);
      return true;
    });
    return handled;
  }

  Raise reopen() override {
    Raise out;
    request(Request::Open, out);
    return out;
  }

  std::optional<std::string> menu(const std::string& id) override {
    if (auto picked = native_menu::enqueue(handle_, id, std::nullopt); !picked) return picked.error().display();
    return std::nullopt;
  }

  bool popup_open() override { return !rt_->turn.latched.popups.empty(); }
  std::optional<std::string> resolve_popup(const std::optional<std::string>& pick) override {
    return tooling::headless::frame_seam::resolve_popup(*rt_, pick);
  }
  bool file_dialog_open() override { return rt_->turn.latched.file_dialog.has_value(); }
  std::optional<std::string> resolve_file_dialog(const std::optional<std::string>& path) override {
    if (auto done = rt_->resolve_file_dialog(path); !done) return done.error();
    return std::nullopt;
  }

  void render(render::Gpu& gpu, composite::Slot& slot, std::uint32_t width, std::uint32_t height, double interval,
              double wall_ms) override {
    render_window(*rt_, drawing_, gpu, slot, width, height, hook_.get(), interval, wall_ms);
  }

  Shade backdrop_dark() override {
    const std::optional<bool> dark = runtime::elements::backdrop_dark(*rt_);
    if (!dark) return Shade::Undecided;
    return *dark ? Shade::Dark : Shade::Light;
  }

  nlohmann::ordered_json tree(double t) override {
    nlohmann::ordered_json out = tooling::trace::tree_json(*rt_, t);
    if (placed_) out["placed"] = *placed_;
    return out;
  }

  void trace(tooling::trace::Trace& trace, double t_ms, double frame_ms) override {
    trace.frame_timed(*rt_, {}, t_ms, frame_ms);
  }

  std::optional<nlohmann::json> summary() override {
    if (!hook_) return std::nullopt;
    std::optional<std::string> text = hook_->summary();
    if (!text) return std::nullopt;
    return nlohmann::json(std::move(*text));
  }

  // ---- the window's own operations ----

  // Applies a window request, setting the flags the desk acts on.
  void request(Request r, Raise& out) {
    switch (r) {
      case Request::Open:
        if (closed_) return;
        show();
        out.raise = out.activate = true;
        return;
      case Request::Show:
        if (closed_) return;
        show();
        out.raise = true;
        out.activate = out.activate || d_.launcher;
        return;
      case Request::Hide:
        if (d_.visible) hide();
        return;
      case Request::Close:
        close();
        return;
    }
  }

  // Resolves a placement on the desktop, prints its line and moves the window there.
  void place(const windows::PlaceRequest& request, const displays::VirtualDesktop& desktop, double t) {
    const displays::Placed p = desktop.place(request, d_.frame.width, d_.frame.height);
    nlohmann::ordered_json record;
    record["t"] = t;
    record["window"] = d_.key;
    record["display"] = p.display;
    record["frame"] = {p.x, p.y, p.width, p.height};
    std::printf("vorn-placed %s\n", record.dump().c_str());
    std::fflush(stdout);
    placed_ = std::move(record);
    d_.position.reset();
    d_.frame = {p.x, p.y, p.width, p.height};
    tell_frame();
  }

  void close() {
    if (!d_.visible && d_.keep) return;
    if (on_close_) {
      run([&](M& model, el::tx::Tx& tx) {
        on_close_(model, tx);
        return true;
      });
    }
    if (d_.visible) hide();
    if (d_.keep) return;
    rt_->cancel_popups();
    rt_->cancel_file_dialogs();
    closed_ = true;
  }

  bool closed() const { return closed_; }
  std::optional<std::uint64_t> hidden_stamp() const { return hidden_stamp_; }
  const std::optional<nlohmann::ordered_json>& placed() const { return placed_; }
  runtime::ModelRuntime<M>& runtime() { return *rt_; }

 private:
  // Runs `body` on the model in a transaction whose requests the runtime takes up.
  template <class F>
  bool run(F&& body) {
    const bool changed = runtime::run_model_transaction(*rt_, std::forward<F>(body));
    tooling::headless::frame_seam::mark_changed(*rt_);
    return changed;
  }

  // The runtime hears of the frame's size and, when it moved, of its origin.
  void tell_frame() {
    tooling::headless::frame_seam::change_viewport(*rt_, d_.frame.width, d_.frame.height, rt_->window.pixel_scale);
    if (rt_->reports.window_origin != std::array<float, 2>{d_.frame.x, d_.frame.y}) {
      tooling::headless::frame_seam::set_window_origin(*rt_, d_.frame.x, d_.frame.y);
    }
  }

  void show() {
    if (d_.visible) return;
    if (!d_.launcher) tooling::headless::frame_seam::mark_changed(*rt_);
    d_.visible = true;
    if (rt_->live_values.wake) rt_->live_values.wake->set_visible(true);
    rt_->window.visible = true;
  }

  void hide() {
    hidden_stamp_ = platform::reopen::stamp_hide();
    rt_->cancel_popups();
    rt_->cancel_file_dialogs();
    rt_->cancel_pointer();
    d_.visible = false;
    if (rt_->live_values.wake) rt_->live_values.wake->set_visible(false);
    rt_->window.visible = false;
  }

  // Close requests handlers left, in at most 8 passes: a close closes now, a quit is dropped
  // (the desktop run ends on its own). A hidden window answers no pop-up menu or dialog.
  void settle() {
    for (int pass = 0; pass < 8; ++pass) {
      const std::optional<bool> asked = std::exchange(rt_->turn.latched.close, std::nullopt);
      if (asked == false) close();
      if (d_.visible) {
        rt_->open_popup_headless();
      } else {
        rt_->cancel_popups();
        rt_->refuse_file_dialog(kHiddenDialog);
      }
      if (!rt_->turn.latched.close) return;
    }
  }

  std::unique_ptr<runtime::ModelRuntime<M>> rt_;
  app::AppHandle<M> handle_;
  native_menu::Guard<M> menu_guard_;
  shortcuts::service::Guard shortcut_guard_;
  std::optional<vorn::window::handle::WindowHandle> window_handle_;
  Declared d_;
  std::function<void(M&, el::tx::Tx&)> on_close_;
  std::function<bool(M&, bool, el::tx::Tx&)> on_reopen_;
  std::function<void(M&, bool, el::tx::Tx&)> on_focus_;
  std::shared_ptr<app::RenderHook> hook_;  // draws the window's frames in place of its paint list
  tooling::headless::SizeFollow size_;     // the window's size on its way to a request
  std::optional<std::uint64_t> hidden_stamp_;
  std::optional<nlohmann::ordered_json> placed_;
  WindowRenderer drawing_;
  // The window's own virtual clock: every window advances by the same steps.
  frame::clock::FrameClock clock_{virtual_instant(0)};
  double now_ = 0;
  bool closed_ = false;
};

// Every window of a desktop run shares one clipboard: a copy in one window pastes in another.
inline std::shared_ptr<clipboard::MemoryClipboard>& shared_clipboard() {
  static std::shared_ptr<clipboard::MemoryClipboard> board = std::make_shared<clipboard::MemoryClipboard>();
  return board;
}

// Builds the desktop member of one declared window at the desktop's pixel scale. `--scene`
// belongs to the main window or the one `--window` selected; `--size` is the output's on a
// desktop, so every window opens at its declared size.
template <class M>
std::unique_ptr<Member> make_window(app::WindowSpec<M> spec, vorn::window::handle::WindowHandle window_handle,
                                    bool main, tooling::args::Args options, bool selected, float scale) {
  if (!selected && !main) options.scene.reset();
  app::App<M>& a = spec.app;
  Declared d;
  d.key = spec.key;
  d.frame = {0, 0, a.spec.size[0], a.spec.size[1]};
  d.position = spec.options.position;
  d.pixel_size = spec.options.physical_size;
  d.radius = spec.options.transparent || spec.options.borderless ? 0 : 10;
  d.keep = a.hide_on_close;
  d.launcher = a.launcher;
  d.excluded = a.panel;
  d.main = main;
  d.shadow = a.shadow.value_or(true);
  d.click_through = spec.options.click_through;
  d.on_top = spec.options.floating;
  d.visible = spec.options.visible && a.open_at_start;
  d.min_size = spec.options.min_size.value_or(a.spec.min_size.value_or(std::array<float, 2>{0, 0}));
  d.max_size = spec.options.max_size;
  std::shared_ptr<app::RenderHook> render_hook = a.render_hook;
  auto on_close = a.on_close;
  auto on_reopen = a.on_reopen;
  auto on_focus = a.on_focus;
  app::AppHandle<M> handle = a.handle();
  const bool dark = options.theme != std::optional<std::string>("light");
  std::optional<playground::Playground<M>> declared = std::exchange(a.declared_playground, std::nullopt);
  app::Parts<M> parts = std::move(a).into_parts(options.scene);
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto rt = tooling::runtime_for(parts.spec, std::move(parts.model), dark, idle, d.frame.width, d.frame.height, scale);
  playground::attach(*rt, std::move(declared), parts.spec, options.playground, options.variant, false);
  // A transparent window clears to nothing, so the desktop shows where it draws nothing.
  tooling::headless::frame_seam::set_transparent(*rt, spec.options.transparent);
  rt->platform.memory_clipboard = shared_clipboard();
  return std::make_unique<Window<M>>(std::move(rt), std::move(handle), std::move(window_handle), std::move(d),
                                     std::move(on_close), std::move(on_reopen), std::move(on_focus),
                                     std::move(render_hook));
}

}  // namespace vorn::desktop::window
