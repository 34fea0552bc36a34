#pragma once
// The model-free part of a window host: the native window and its surface, the GPU and the
// renderer, the frame road (input, the frame turn, present), pacing, the first frame, closing,
// hiding and terminating. `Host<M>` (host.h) adds only what needs the model type: building the
// runtime, running the model's callbacks and draining its shared record.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sys/window_shell/shell.h"
#include "vorn/src/text/edit/ime.h"
#include "vorn/src/window/a11y_bridge/bridge.h"
#include "vorn/src/app/builder/app_handle.h"
#include "vorn/src/window/clipboard_client/client.h"
#include "vorn/src/services/frame_timing/clock.h"
#include "vorn/src/services/frame_timing/display_link.h"
#include "vorn/src/services/frame_timing/present_time.h"
#include "vorn/src/services/frame_timing/surface_stats.h"
#include "vorn/src/services/cursor/os_cursor.h"
#include "vorn/src/services/input_facts/fn_key.h"
#include "vorn/src/services/input_facts/secure_input.h"
#include "vorn/src/window/file_dialog/file_dialog.h"
#include "vorn/src/services/platform/native_help.h"
#include "vorn/src/services/platform/panel.h"
#include "vorn/src/services/platform/place_request.h"
#include "vorn/src/window/popup_menu/presenter.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/engine/windowing/any_host.h"
#include "vorn/src/engine/windowing/erased_window.h"
#include "vorn/src/engine/windowing/first_frame.h"
#include "vorn/src/engine/windowing/presented.h"
#include "vorn/src/services/platform/window_shape.h"
#include "vorn/src/services/system_material/materials.h"
#include "vorn/src/engine/windowing/frame_anim.h"
#include "vorn/src/engine/windowing/frame_request.h"
#include "vorn/src/host/window_host/menu_keys.h"
#include "vorn/src/engine/windowing/pacing.h"
#include "vorn/src/engine/windowing/win.h"

namespace vorn::runtime { class Runtime; }
namespace vorn::render { class Renderer; }
namespace vorn::tooling::trace { class Trace; }

namespace vorn::window::host {

namespace shell = sys::window_shell;
using Instant = shell::Instant;

// The frame period while something moves, until the window's monitor tells its own.
inline constexpr auto kFramePeriod = std::chrono::nanoseconds(16'667'000);
// The longest the first frame waits for the device before it is left incomplete and retried.
inline constexpr auto kFirstFrameWait = std::chrono::seconds(2);
// How often a panel fade the desktop blends steps its alpha.
inline constexpr auto kFadeStep = std::chrono::milliseconds(16);

// Waits until `done` answers true, calling `poll` between asks, but not past `deadline` on the
// clock `now`; false when it gave up.
// The shell's input-method event as the edit model takes it.
edit::ime::Ime ime_event(const shell::WindowEvent& e);

bool wait_for_device(const std::function<bool()>& done, const std::function<void()>& poll, Instant deadline,
                     const std::function<Instant()>& now);

// The shell pass runs again while its handlers leave a close or minimize asked, this many times
// at most: handlers that keep asking cannot hold the loop.
inline constexpr int kShellPasses = 8;
// Runs `pass` until it answers that nothing is asked any more, or `kShellPasses` times; returns
// how many times it ran.
int run_shell_passes(const std::function<bool()>& pass);

// Where a placement puts a window: its outer top-left corner in physical pixels of the whole
// screen, and its size in points.
struct Placement {
  int32_t x = 0, y = 0;
  float width = 0, height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};
// The placement of a window of `width` by `height` points among `monitors` (primary first); the
// origin with no monitor.
Placement placement_on(const windows::PlaceRequest& request, const std::vector<shell::Monitor>& monitors, float width,
                       float height);

// Why a window's launch went wrong, for whoever launched it; shared with other threads.
class LaunchStatus {
 public:
  void set(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::optional<std::string> text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
};

// The launch status a launcher whose first frame never came is left with.
inline constexpr const char* kFirstFrameNotReady = "launcher first frame was not ready within two seconds";

// What a host is started with, taken from the window spec and the developer options.
struct HostSetup {
  std::string key;
  size_t index = 0;
  bool primary = false;
  std::shared_ptr<EventLoopProxy> proxy;
  shell::WindowAttributes attributes;  // the size in points is replaced once the scale is known
  std::array<float, 2> size{};          // points
  std::optional<float> scale;           // the developer options' scale, else the shell's
  bool transparent = false;
  bool click_through = false;  // clicks pass through the window to what lies below it
  bool hide_on_close = false;
  // Hiding lets go of the native window, its surface and its renderer; the next open or show
  // makes them again.
  bool release_on_hide = false;
  bool launcher = false;
  bool open_at_start = true;
  bool panel = false;
  bool fit_height = false;  // the window's height follows its content
  // The developer options' appearance ("dark" or "light" hold whatever the desktop prefers) and
  // the window's own scroll-bar visibility, which replaces the desktop's.
  std::optional<std::string> theme;
  std::optional<uint8_t> scroll_bars;
  // Draws the frame at this many seconds after the first, writes the window's pixels to this PNG
  // and closes the window (checks that a window shows what a headless run draws).
  std::optional<std::string> capture;
  double capture_at = 5;
  // `--native` runs: a wall-clock motion trace of the window's frames with their present times
  // (`trace_all` traces unkeyed elements too), and a stop after `frames` drawn frames.
  std::optional<std::string> trace;
  bool trace_all = false;
  std::optional<uint64_t> frames;
  // Hears of each frame of the window: drawn, unchanged (a frame the display or a timer asked
  // for that had nothing new to show, not drawn) or skipped (no drawable).
  vorn::frame::encoded::ReportCallback frame_report;
  // What the run provides the window: drops, drags out, accessibility, pop-up menus (none:
  // nothing of them).
  std::shared_ptr<const Services> services;
};

class HostCore : public AnyHost {
 public:
  explicit HostCore(HostSetup setup);
  ~HostCore() override;

  // AnyHost.
  void new_events(Loop& loop, shell::StartCause cause) override;
  std::optional<Instant> wake_deadline() const override;
  void resumed(Loop& loop) override;
  void user_event(Loop& loop, WakeEvent event) override;
  bool owns(shell::WindowId id) const override;
  void window_event(Loop& loop, shell::WindowId id, const shell::WindowEvent& event) override;
  bool about_to_wait(Loop& loop) override;
  bool finished() const override { return finished_; }
  void terminate(Loop& loop) override;
  void cancel_menus() override;
  bool keeps_loop() const override { return setup_.primary && !finished_; }
  ReopenCandidate reopen_candidate() const override;
  bool reopen_hook(bool visible) override;
  void apply_pending(Loop& loop) override;
  void reopen(Loop& loop) override;

  // The window's pieces, for tests and probes that drive a host without the event loop.
  // Creates the window on `shell` (hidden for a launcher); false with the reason printed.
  bool create(shell::Shell& shell, Instant now);
  // One event as the window delivered it.
  void handle(const shell::WindowEvent& event, Instant now);
  // Draws a frame when one is due at `now` (input arrived, something moves, a timer is due, or
  // `force`); true when a frame was presented.
  bool draw(Instant now, bool force = false);
  // The first frame's checks and readiness, as the loop's turn runs them: a driver without the
  // event loop calls it each turn, or the deadlines they answer stay due and its waits return
  // at once.
  void follow_turn(Instant now);
  // Asks for a new size in points, as a window-frame request does; a non-finite side keeps the
  // current one.
  void request_size(double width, double height);
  // Takes the runtime's window-frame request: the content size it asks for, kept within the
  // window's limits, and the frame it gives the window on its screen. With `allow` the window
  // moves there through a window-frame animation (a jump without a curve) that the next frames
  // sample from time `t`, seconds on the runtime's clock; without, it is set at once.
  void take_frame_request(bool allow, double t);
  // Whether a window-frame animation (or jump) is pending.
  bool frame_animating() const { return frame_anim_.has_value(); }
  const std::optional<window::frame::FrameAnim>& frame_anim() const { return frame_anim_; }
  // Acts on what the model's handlers asked of the window since the last time: close (or quit),
  // minimize, maximize, full screen, a new frame while the window is hidden or covered, pop-up
  // menus and file dialogs.
  void shell_pass(Loop* loop);
  // Tests: how many rounds the last shell pass ran.
  int last_shell_passes() const { return last_shell_passes_; }
  // The frame clock's display link: runs while something moves on a shown window.
  const frame_timing::display_link::DisplayLink* display_link() const { return link_.get(); }

  const std::optional<win::Win>& window() const { return win_; }
  runtime::Runtime* runtime() const { return rt_; }
  uint32_t pixel_width() const { return width_; }
  uint32_t pixel_height() const { return height_; }
  float scale() const { return scale_; }
  pacing::Duration frame_period() const { return frame_period_; }
  bool focused() const { return focused_; }
  bool terminated() const { return terminated_; }
  bool first_frame_complete() const { return first_frame_complete_; }
  // The first frame's reveal and readiness, the last settled frame, the surface's launch
  // latency, the window's material views and its shadow, for tests.
  const win::FirstFrame& first_frame() const { return first_; }
  const presented::Presented& kept_frame() const { return kept_; }
  bool resting() const { return resting_; }
  const win::LaunchDrawables& launch_drawables() const { return launch_; }
  const system_material::macos::Materials& materials() const { return materials_; }
  const std::optional<platform::native::window_shape::Shadow>& shadow() const { return shadow_; }
  const std::shared_ptr<LaunchStatus>& launch_status() const { return launch_status_; }
  uint64_t presents() const { return presents_; }
  uint64_t clipboard_flushes() const { return clipboard_flushes_; }
  const sys::native_ui::RecordingToolTipView& tool_tips() const { return *tool_tips_; }
  // The Fn key's changes the window's key-flag monitor recorded since the last time, into the
  // runtime in order as physical Fn presses and releases. Runs before the loop waits and as the
  // window hides.
  void fn_key();
  // Tests: secure keyboard entry over this service instead of the platform's.
  void use_secure_entry(std::unique_ptr<sys::keyboard::SecureEventApi> api);
  bool secure_entry() const { return secure_->held(); }
  uint32_t modifiers() const { return modifiers_; }
  // Tests: the device wait of the first frame, in place of the GPU's own.
  std::function<bool()> device_done = [] { return true; };
  std::function<Instant()> clock = [] { return shell::Clock::now(); };

 protected:
  // The model's part. `build_runtime` makes the runtime at the window's size and scale; the
  // others run the model's callbacks in a transaction and answer whether the view changed.
  virtual runtime::Runtime& build_runtime(float width, float height, float scale, std::function<void()> live_waker) = 0;
  virtual app::Drained drain_app() = 0;
  virtual void focus_changed(bool focused) = 0;
  virtual void close_requested() = 0;
  virtual bool model_reopen(bool visible) = 0;
  virtual void connect_app(std::function<void()> waker) = 0;

  const HostSetup& setup() const { return setup_; }

 private:
  void start_runtime(float scale);
  // A window that fits its content opens at its content's height (within its bounds).
  void fit_to_content();
  // Secure keyboard entry on exactly while the shown, uncovered window has the keys and its
  // focused input is a password field.
  void follow_secure_entry();
  // Runs the model's queued updates and acts on the window requests that came with them; asks for
  // a frame unless the drain was quiet. `woken`: the app waker fired.
  void drain(Loop& loop, bool woken);
  // Before the loop sleeps, for a window not on screen: its file dialogs are refused, and the
  // input queued for it (keys, focus, dropped files, dialogs' answers) is handled in a frame step
  // of no time, although no frame is drawn.
  void take_hidden_input(Loop& loop);
  // A hidden window's wake: its timers and the model's poll run without a frame, then the shell
  // pass acts on what they asked.
  void poll_hidden(Loop& loop, const app::Drained& drained);
  // Before a window that fits its content is shown: new content is measured and laid out, and
  // the window takes the size it asks for, so it opens at that size; true when it was built.
  bool build_for_show();
  void close(Loop* loop);
  void terminate_once();
  void show();
  void hide();
  // Before a panel looks at the pointer: the native records take the server's screens, the
  // window's frame and the pointer with its buttons.
  void follow_server();
  // A panel's alpha, click-through and pointer watch, as its presentation left them, on the real
  // window.
  // `first`: the window server's first grouping the panel's show or hide may have added.
  void present_panel(std::size_t first);
  // Steps a panel fade the desktop shows (FadeSteps) on to `now` (the host's clock, as it started).
  void step_fade(Instant now);
  // Lets go of the native window with its surface, GPU and renderer (the host and its runtime stay).
  void release_window();
  // The native window and what draws into it, gone; the runtime is left alone.
  void drop_window();
  // Puts the window where the pending placement says, among the server's monitors.
  void apply_placement();
  void set_position(std::array<int32_t, 2> at);
  // Runs the display link while something moves on a shown window, and stops it otherwise.
  void follow_motion();
  void resize_to(uint32_t width, uint32_t height);
  // The window's outer size in pixels: its content and the window manager's frame around it.
  std::array<uint32_t, 2> outer_pixels() const;
  // The content's size in pixels of a window whose frame is `width` by `height` points.
  std::array<uint32_t, 2> inner_pixels(float width, float height) const;
  // The frame size (points) of a window whose content is `content` points.
  window::frame::Size outer_size(const window::frame::Size& content) const;
  // The top-left corner of the window's content on the screen, points; none without a window or
  // a position.
  std::optional<std::array<float, 2>> content_origin() const;
  // The window's frame (the window manager's around its content) and its screen's visible frame,
  // in points; none without a window, a position or a screen.
  struct ScreenGeometry {
    window::frame::Rect frame, visible;
  };
  std::optional<ScreenGeometry> geometry() const;
  // The window content's screen origin (points) into the runtime; true when what it reports changed.
  bool follow_origin();
  // Sets the window's frame (points, the window manager's frame counted) on the server and gives
  // the surface and runtime the content's size.
  void set_frame(const window::frame::Rect& rect);
  // Moves the window along its frame animation to time `t`; the animation ends at its target.
  void step_frame_anim(double t);
  // Ends a frame animation where it was going.
  void land_frame();
  // A key of the shell into the runtime: raw-key handlers see the physical key first, then the
  // menu bar's key equivalents, the elements' key handlers and the menu's fallback; true when the
  // runtime wants a frame for it.
  bool key_input(const shell::WindowEvent& e);
  bool key_released(const shell::WindowEvent& e);
  // What the input method did, into the focused input's composition; true when the runtime
  // wants a frame for it.
  bool ime_input(const shell::WindowEvent& e);
  // A key press into the runtime, as typed (`typed`, with its physical key) or as a menu item sent
  // it; with a fallback (what a menu item left) it runs when no element takes the key.
  bool route_key(edit::keys::KeyEvent key, std::optional<runtime::physical_dispatch::Unhandled> fallback,
                 const shell::WindowEvent* typed);
  bool follow_blend();
  void after_present(Instant now);
  // Shows a launcher at once when its frame drawn ahead is complete and current; otherwise it is
  // drawn off screen first and shown once that frame is presented.
  void reveal_launcher(Instant now);
  // Before the loop waits: a presented first frame makes the window ready (announced once) and
  // carries out a reveal that waited for it; without one the window is ready a second after
  // opening all the same.
  void follow_first_frame(Instant now);
  // The loop's new turn: the first frame's 16 ms checks until its two seconds are up.
  void check_first_frame(Instant now);
  // The runtime's next timer on the window's clock.
  std::optional<Instant> wall_wake() const;
  // The shadow's machine and its present log, for a see-through window whose shape casts one.
  void make_shadow();
  // The window's platform state after a frame: input-method permission and area, the cursor, the
  // tool tips, the application icon and the clipboard's pending writes.
  void sync_platform();
  // The desktop's appearance into the runtime: the theme the shell reports (when given), the
  // accent, reduced motion and the scroll bars; a frame is marked when one differs.
  void follow_desktop(std::optional<bool> shell_dark);
  // What a press on the title bar asked of the window: a drag, or the desktop's double-click action.
  void titlebar_press();
  // The file drop steps that arrived since the last turn, into the runtime.
  void take_drops();
  // Hands a drag-out the pointer began to the platform's drag source, with a picture of the
  // element when the drag brings none; its outcome comes back to the runtime on the main thread.
  void start_drag_out();
  void write_capture();
  // Opens the trace on the first drawn frame, writes each frame's line and ends a run whose
  // frame count is reached. `began` is when the frame's work started.
  void trace_frame(Instant now, Instant began, uint64_t serial);
  std::function<void()> app_waker() const;

  HostSetup setup_;
  runtime::Runtime* rt_ = nullptr;
  shell::Shell* shell_ = nullptr;
  std::optional<win::Win> win_;
  std::optional<render::Gpu> gpu_;
  std::unique_ptr<render::Renderer> renderer_;
  bool renderer_srgb_ = false;
  clipboard::Client clipboard_;
  vorn::frame::clock::FrameClock clock_;
  std::optional<Instant> origin_;  // the frame clock's zero: the first frame
  double last_t_ = 0;
  float scale_ = 1;
  uint32_t width_ = 0, height_ = 0;
  bool started_ = false, finished_ = false, terminated_ = false;
  std::optional<uint64_t> hidden_at_;  // the stamp of the last hide of the shown window
  bool dirty_ = true;       // input, an update or a resize asks for a frame
  bool animating_ = false;  // the last frame asked for the next
  bool focused_ = false, occluded_ = false;
  bool first_frame_complete_ = false;
  win::FirstFrame first_;
  pacing::Duration first_backoff_ = win::kFirstFrameBackoff;
  std::shared_ptr<LaunchStatus> launch_status_ = std::make_shared<LaunchStatus>();
  // The last settled frame: a frame only a timer asked for that would equal it is not drawn.
  presented::Presented kept_;
  bool resting_ = false;  // the last frame left nothing moving or due before the next tick
  uint64_t presented_commits_ = 0;  // the runtime's commits as of the last presented frame
  // A new surface presents with one frame in flight until the window settles (or a second has
  // passed), then with the count its configuration chose.
  win::LaunchDrawables launch_;
  // The native views under the frame's material regions. This desktop has no system materials:
  // the views are recording ones, attached only when the runtime draws materials natively.
  material_views::Window material_window_ = material_views::make_window({});
  material_views::Surface material_surface_ = material_views::make_surface();
  system_material::macos::Materials materials_;
  std::optional<vorn::frame::encoded::FrameReports> reports_;  // on when the window declares a callback
  std::optional<std::array<double, 2>> pointer_;  // physical pixels
  std::optional<Instant> retry_at_;                // after a missed drawable
  pacing::Duration backoff_ = pacing::kBackoffStart;
  pacing::HiddenPace hidden_pace_;
  pacing::Duration frame_period_ = kFramePeriod;  // one refresh of the window's monitor
  std::unique_ptr<frame_timing::display_link::DisplayLink> link_;
  bool tick_ = false;  // the display link asked for a frame
  std::optional<windows::PlaceRequest> placement_;  // where the window goes when it next can
  bool maximized_ = false, fullscreen_ = false;
  // The application's Dock icon as last asked (none: never asked), which a window made later keeps.
  std::optional<bool> dock_icon_;
  // A panel's fades on the desktop, and the alpha last given to the shell window.
  platform::native::FadeSteps fade_;
  double shell_alpha_ = 1;
  // Frames a window being shown still draws while the desktop reports it covered: 2 for a window
  // opened visible that is not a panel, 0 once it is hidden, minimized or its cover changes.
  uint8_t presume_shown_ = 0;
  std::optional<window::frame::FrameAnim> frame_anim_;
  // The origin this host last gave the window while animating: another origin means someone
  // else moved it, and the animation moves along.
  std::optional<std::array<float, 2>> last_set_origin_;
  uint64_t presents_ = 0, clipboard_flushes_ = 0;
  bool captured_ = false;
  bool ime_allowed_ = false;
  uint32_t modifiers_ = 0;  // the shell's modifier bits, as last reported
  std::optional<input::secure_input::SecureInput> secure_;
  // The window's Fn key, which the shell reports only through a key-flag monitor where the
  // platform has one; none here, and none without a window.
  std::optional<input::fn_key::FnKey> fn_key_;
  std::optional<std::array<float, 4>> ime_area_;
  // The cursor the runtime wants, on the window while the pointer is in it.
  std::optional<cursor::OsCursor> os_cursor_;
  // The runtime's help regions as the desktop's tool tips, in native help mode. This desktop has
  // no system tool tips: the recording view keeps them.
  platform::help::NativeHelp native_help_;
  std::shared_ptr<sys::native_ui::RecordingToolTipView> tool_tips_ = std::make_shared<sys::native_ui::RecordingToolTipView>();
  // The application icon's generation the window shows.
  uint64_t icon_generation_ = 0;
  // A panel's record on the native window server: it floats, never becomes main, and showing it
  // leaves the focus where it is.
  std::optional<platform::native::Panel> panel_;

 public:
  // For tests: the panel's record, none for a plain window.
  platform::native::Panel* panel() { return panel_ ? &*panel_ : nullptr; }

 private:
  // Pop-up menus shown through the desktop's pop-up (none installed: dismissed), and file dialogs.
  std::optional<popup_menu::Presenter> popups_;
  std::optional<file_dialog::Presenter> dialogs_;
  int last_shell_passes_ = 0;
  // The window's record on the native window server: key presses meet the menu bar there first.
  std::unique_ptr<MenuKeys> menu_keys_;
  // The window's accessibility bridge, when the platform gave it an adapter.
  std::optional<vorn::a11y::Adapter> a11y_;
  // The traced run's recorders: present times by drawable serial, the surface's counts.
  std::unique_ptr<tooling::trace::Trace> trace_;
  std::shared_ptr<vorn::frame::present_time::Log> present_log_;
  // The shadow follows the window's shape once the first frame of a new shape is on screen; its
  // log counts the drawables handed out and the ones the shell presented.
  std::shared_ptr<sys::native_ui::PresentLog> shape_log_;
  std::optional<platform::native::window_shape::Shadow> shadow_;
  std::shared_ptr<vorn::frame::surface_stats::SurfaceStats> surface_stats_;
  std::optional<vorn::frame::surface_stats::SurfaceMeter> meter_;
  Instant trace_start_{};
  uint64_t drawn_frames_ = 0;
  bool chain_broken_ = false;  // a drawable was missed since the last present
  // Cleared when the host goes: a drag-out ending later has no runtime to report to.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vorn::window::host
