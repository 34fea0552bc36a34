// The window host's core: one window of one application on a shell, from its creation through
// frames, events and the loop's turns to its close.
// Sections, in order (each opens with a '// ---- name' line):
//   helpers: instants, wheel phases, modifier flags
//   start: the runtime and the window
//   showing, hiding and panels
//   window events and sizes
//   frames: drawing, traces, the platform, presents, captures
//   wake-ups, the desktop, the title bar, drops and drags
//   the loop's turn: hidden input, motion, shell passes, draining
//   user events, closing and reopening
#include "vorn/src/host/window_host/host_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "sys/vblank/vblank.h"
#include "vorn/src/view/drag_out/snapshot.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/services/input_facts/physical_input.h"
#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/services/frame_timing/gpu_events.h"
#include "vorn/src/services/platform/preferences.h"
#include "vorn/src/services/platform/ready_signal.h"
#include "vorn/src/services/platform/reopen.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/translucency.h"
#include "vorn/src/core/image/svg.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/tooling/headless/frame_seam.h"
#include "vorn/src/tooling/headless/loop.h"
#include "vorn/src/tooling/headless/synthetic_input.h"
#include "vorn/src/tooling/interaction/install.h"
#include "vorn/src/tooling/trace/trace.h"
#include "vorn/src/media/video_linux/system_platform.h"
#include "vorn/src/media/video/video.h"
#include "vorn/src/engine/windowing/services.h"
#include "vorn/src/engine/windowing/frame_request.h"
#include "vorn/src/host/window_host/frame_facts.h"
#include "vorn/src/host/window_host/native_screens.h"
#include "vorn/src/window/popup_menu/x11_popups.h"
#include "sys/window_shell/x11/shell.h"
#include "vorn/src/host/window_host/touch.h"
#include "vorn/src/engine/native_menu/dbus_bar.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/services/gpu_backend/with_layer.h"
#include "vorn/src/services/platform/placement.h"
#include "vorn/src/host/window_host/shell_cursor_sink.h"
#include "vorn/src/engine/windowing/key_mapping.h"
#include "vorn/src/engine/windowing/window_icon.h"
#include "vorn/src/engine/windowing/surface_config.h"

namespace vorn::window::host {

namespace seam = tooling::headless::frame_seam;
using Kind = shell::WindowEvent::Kind;
using Seconds = std::chrono::duration<double>;

namespace {

// Points a wheel notch scrolls.
constexpr float kLinePoints = 40;

// ---- helpers: instants, wheel phases, modifier flags --------------------------------------------
// The runtime runs on the window's own timeline, counted from its first frame, as a headless run
// counts from its frame 0: the same time gives the same picture.
vorn::frame::Instant timeline_instant(double t) {
  return vorn::frame::Instant{} + std::chrono::duration_cast<vorn::frame::Instant::duration>(Seconds(t));
}

Instant after(Instant origin, double seconds) {
  return origin + std::chrono::duration_cast<Instant::duration>(Seconds(seconds));
}

// A window not on screen shows no file dialog.
constexpr const char* kHiddenDialog = "cannot open a file dialog while the window is hidden";

// Input that is handled although no frame will be drawn: focus, keys, dropped files and file
// dialogs' answers.
bool holds_hidden_input(const runtime::Runtime& rt) {
  namespace action = runtime::action;
  return std::any_of(rt.frame_input.actions.entries.begin(), rt.frame_input.actions.entries.end(), [](const auto& entry) {
    const size_t i = entry.action.index();
    return i == action::index_of<action::WindowFocus> || i == action::index_of<action::Physical> ||
           i == action::index_of<action::Files> || i == action::index_of<action::Key> ||
           i == action::index_of<action::KeyUp> || i == action::index_of<action::FileDialog>;
  });
}

void earliest(std::optional<Instant>& best, std::optional<Instant> candidate) {
  if (candidate && (!best || *candidate < *best)) best = candidate;
}

// The shell's wheel phase as the runtime counts it: 0 began, 1 changed, 2 ended.
uint8_t wheel_phase(shell::TouchPhase phase) {
  switch (phase) {
    case shell::TouchPhase::Started: return 0;
    case shell::TouchPhase::Moved: return 1;
    default: return 2;
  }
}

// The framework's modifier flags (shift, command, alt, control, primary) from the shell's bits.
std::array<uint8_t, 5> modifier_flags(uint32_t bits) {
  const input::physical_input::Modifiers m = keys::map_mods(bits);
  return {m.shift, m.super, m.alt, m.control, m.primary};
}

}  // namespace

int run_shell_passes(const std::function<bool()>& pass) {
  int passes = 1;
  while (pass() && passes < kShellPasses) ++passes;
  return passes;
}

bool wait_for_device(const std::function<bool()>& done, const std::function<void()>& poll, Instant deadline,
                     const std::function<Instant()>& now) {
  while (!done()) {
    if (now() >= deadline) return false;
    if (poll) poll();
  }
  return true;
}

// ---- start: the runtime and the window ----------------------------------------------------------
HostCore::HostCore(HostSetup setup) : setup_(std::move(setup)), clock_(timeline_instant(0)) {
  if (!setup_.services) setup_.services = std::make_shared<const Services>();
  secure_.emplace(sys::keyboard::secure_event_api());
  if (setup_.frame_report) {
    reports_.emplace(std::move(setup_.frame_report), std::make_shared<const std::string>(setup_.key));
  }
}

void HostCore::use_secure_entry(std::unique_ptr<sys::keyboard::SecureEventApi> api) {
  secure_.reset();
  secure_.emplace(std::move(api));
}

HostCore::~HostCore() {
  *alive_ = false;
  // The trace settles its presents and prints its summaries while the window still shows.
  trace_.reset();
  drop_window();
}

void HostCore::drop_window() {
  if (win_ && present_log_) win_->shell.presented = nullptr;
  // The renderer and surface go before the window they draw into.
  renderer_.reset();
  gpu_.reset();
  if (win_) {
    shell::Shell& s = win_->shell;
    const shell::WindowId id = win_->id;
    win_.reset();
    s.destroy_window(id);
  }
  os_cursor_.reset();
  fn_key_.reset();
  icon_generation_ = 0;
  link_.reset();
}

std::function<void()> HostCore::app_waker() const {
  return [proxy = setup_.proxy, index = setup_.index] {
    if (proxy) proxy->send_event(wake::App{index});
  };
}

void HostCore::start_runtime(float scale) {
  if (rt_) return;
  // A window shows media through the system's players unless a platform is installed already.
  if (!video::platform()) video::system_media::install();
  video::enable_playback();  // media plays for real from the first window on
  scale_ = scale;
  auto proxy = setup_.proxy;
  const size_t index = setup_.index;
  rt_ = &build_runtime(setup_.size[0], setup_.size[1], scale, [proxy, index] {
    if (proxy) proxy->send_event(wake::Live{index});
  });
  seam::set_transparent(*rt_, setup_.transparent);
  seam::set_fit_height(*rt_, setup_.fit_height);
  if (setup_.fit_height) fit_to_content();
  // A window of its own is a real run: the links its handlers ask for open on the desktop, and
  // its interactions are timed when the collector gate lets them.
  rt_->platform.open_links_natively = true;
  tooling::interaction::install(*rt_);
  width_ = tooling::headless::pixels_of(setup_.size[0], scale);
  height_ = tooling::headless::pixels_of(setup_.size[1], scale);
  clipboard_.connect(app_waker());
  connect_app(app_waker());
  popups_.emplace(nullptr, app_waker());
  dialogs_.emplace(app_waker());
  menu_keys_ = std::make_unique<MenuKeys>([this](edit::keys::KeyEvent key,
                                                 std::optional<runtime::physical_dispatch::Unhandled> fallback,
                                                 const shell::WindowEvent* typed) {
    route_key(std::move(key), std::move(fallback), typed);
  });
  if (setup_.panel) {
    platform::native::WindowOptions options;
    options.transparent = setup_.transparent;
    auto adopted = platform::native::Panel::adopt_window(menu_keys_->record(), options, setup_.size[0], setup_.size[1]);
    if (adopted) panel_.emplace(std::move(*adopted));
  }
}

void HostCore::fit_to_content() {
  // The window opens as tall as its content at its width, within its bounds: a bound that is not
  // a number does not act.
  const window::frame::SizeLimits limits{setup_.attributes.min_inner_size, setup_.attributes.max_inner_size};
  const window::frame::Size wanted = window::frame::clamp_size({setup_.size[0], rt_->content_height()}, setup_.size, limits);
  rt_->drop_content_height(wanted[1]);
  seam::change_viewport(*rt_, wanted[0], wanted[1], scale_);
  setup_.size = wanted;
}

void HostCore::resumed(Loop& loop) {
  if (started_) return;
  shell_ = loop.shell;
  start_runtime(setup_.scale.value_or(shell_ ? static_cast<float>(shell_->scale()) : 1.0f));
  started_ = true;
  drain(loop, false);
  if (shell_ && (setup_.launcher || setup_.open_at_start)) create(*shell_, loop.now);
}

bool HostCore::create(shell::Shell& on, Instant now) {
  shell_ = &on;
  start_runtime(setup_.scale.value_or(static_cast<float>(on.scale())));
  shell::WindowAttributes attributes = setup_.attributes;
  attributes.physical_inner_size = std::array<uint32_t, 2>{std::max(width_, 1u), std::max(height_, 1u)};
  attributes.inner_size.reset();
  // A placement asked for before the window existed decides where it opens.
  if (placement_) {
    const Placement placed = placement_on(*placement_, on.monitors(), float(width_) / scale_, float(height_) / scale_);
    attributes.position = std::array<int32_t, 2>{placed.x, placed.y};
  }
  // A launcher waits hidden until it is revealed; other windows show at once and get their first
  // frame as soon as the server has mapped them.
  const bool show_now = attributes.visible && !setup_.launcher;
  attributes.visible = show_now;
  presume_shown_ = show_now && !setup_.panel ? 2 : 0;
  auto id = on.create_window(attributes);
  if (!id) {
    std::fprintf(stderr, "vorn: could not create the window %s: %s\n", setup_.key.c_str(), id.error().c_str());
    finished_ = true;
    return false;
  }
  // A window on an X server hands its surface the window, so that a back end that presents to
  // windows itself draws there. A see-through window's frames go through the shell, which shapes
  // the window to its pixels where no compositing manager blends it.
  std::optional<gpu::XcbWindow> x_window;
  if (auto* x = dynamic_cast<shell::x11::Shell*>(&on); x && !setup_.transparent) {
    x_window = gpu::XcbWindow{x->connection(), static_cast<uint32_t>(id->value)};
  }
  auto made = render::Gpu::for_surface(0, setup_.transparent, [x_window](const gpu::Instance&) {
    return std::expected<gpu::Surface, std::string>(x_window ? gpu::Surface(*x_window) : gpu::Surface());
  });
  if (!made) {
    std::fprintf(stderr, "vorn: could not create the window %s: %s\n", setup_.key.c_str(), made.error().c_str());
    on.destroy_window(*id);
    finished_ = true;
    return false;
  }
  auto& [gpu, surface, renderer] = *made;
  gpu_.emplace(std::move(gpu));
  const bool srgb = seam::srgb_blend(*rt_);
  const auto formats = surface.capabilities(gpu_->adapter).formats;
  std::optional<SurfaceChoice> choice = surface_config(formats, gpu_->device, width_, height_, srgb);
  if (!choice) {
    std::fprintf(stderr, "vorn: could not create the window %s: the surface offers no format\n", setup_.key.c_str());
    on.destroy_window(*id);
    finished_ = true;
    return false;
  }
  // A transparent window's surface is configured with the see-through alpha mode it offers.
  const std::optional<gpu::CompositeAlphaMode> see_through =
      setup_.transparent ? render::translucency::mode(surface, gpu_->adapter) : std::nullopt;
  if (see_through) choice->config.alpha_mode = *see_through;
  // The first frames go out with one frame in flight; the chosen count follows once the window
  // settled.
  launch_ = win::LaunchDrawables{true, choice->config.desired_maximum_frame_latency, std::nullopt};
  if (choice->config.desired_maximum_frame_latency >= 2) {
    launch_.done = false;
    choice->config.desired_maximum_frame_latency = 1;
  }
  if (auto configured = configure(surface, choice->config); !configured) {
    std::fprintf(stderr, "vorn: could not create the window %s: %s\n", setup_.key.c_str(), configured.error().c_str());
    on.destroy_window(*id);
    finished_ = true;
    return false;
  }
  const gpu::TextureFormat view = choice->view_format.value_or(choice->config.format);
  if (renderer) renderer->set_format(gpu_->device, view);
  else renderer = std::make_unique<render::Renderer>(gpu_->device, view);
  renderer_ = std::move(renderer);
  renderer_srgb_ = srgb;
  win_.emplace(on, *id, std::move(surface), std::move(*choice));
  win_->visible = show_now;
  // Clicks on a click-through window reach whatever lies below it; a panel's presentation
  // decides its own.
  if (setup_.click_through && !panel_) on.set_click_through(*id, true);
  fn_key_ = input::fn_key::FnKey::open(on.key_flag_monitor(*id));
  follow_origin();
  const std::size_t fades = sys::native_ui::server().groupings.size();
  if (panel_ && show_now) {
    follow_server();
    panel_->show(platform::native::Duration::zero());
    on.take_focus(*id);
  }
  present_panel(fades);
  // The shell takes premultiplied pixels, as the renderer draws them: only a surface that cannot
  // needs the straight-alpha pass.
  win_->set_translucent(gpu_->device, on.see_through(*id) &&
                                          render::translucency::straight_alpha(see_through, gpu_->adapter.info().kind));
  os_cursor_.emplace(std::make_shared<ShellCursorSink>(on, *id));
  // Menus pop up over this native window (a window made again after a release gets its own): the
  // installed desktop's, else the menus drawn on an X server (none on the virtual shell).
  auto dark = [rt = rt_] { return rt->window.dark; };
  const Services& services = *setup_.services;
  popups_.emplace(services.popups ? services.popups(on, *id, scale_, dark)
                                  : popup_menu::native_popups(on, *id, scale_, dark),
                  app_waker());
  // The desktop's theme holds from the first frame; a shell that states none counts as dark.
  follow_desktop(on.theme().value_or(true));
  // On a real desktop the menu bar is also served on the session bus for a global menu, which
  // follows the main window: a panel never becomes main, so it registers none.
  if (on.name() == "x11" && !setup_.panel && native_menu::dbus_bar::start()) {
    native_menu::dbus_bar::register_window(uint32_t(id->value));
  }
  if (dock_icon_) on.set_skip_taskbar(*id, !*dock_icon_);
  if (setup_.trace && !present_log_) {
    present_log_ = std::make_shared<vorn::frame::present_time::Log>();
    surface_stats_ = std::make_shared<vorn::frame::surface_stats::SurfaceStats>();
    meter_.emplace(setup_.key, surface_stats_);
    meter_->set_pacing(vorn::frame::surface_stats::Pacing::Unpaced, 0);
  }
  make_shadow();
  if (present_log_ || shape_log_) {
    // The shell dates each traced frame's present by the serial the frame was shown with, and
    // the shadow counts what reached the screen; a window made again after a release is listened
    // to afresh. Other windows' presents go to whoever listened before.
    on.presented = [before = std::move(on.presented), log = present_log_, shape = shape_log_, window = *id](
                       shell::WindowId w, uint64_t serial, std::optional<Instant> at) {
      if (w != window) {
        if (before) before(w, serial, at);
        return;
      }
      if (log) log->presented(serial, at);
      if (shape) shape->presented = std::max(shape->presented, serial);
    };
  }
  width_ = win_->choice.config.width;
  height_ = win_->choice.config.height;
  first_frame_complete_ = false;
  // The window counts as ready once a frame of it was presented, a second after opening at the
  // latest; a launcher waits for that frame before it is shown, and one that opens at start is
  // revealed as soon as it is there.
  first_ = win::FirstFrame::opened(now);
  first_backoff_ = win::kFirstFrameBackoff;
  kept_ = {};
  if (setup_.launcher) {
    first_.prepare(now);
    if (setup_.attributes.visible && setup_.open_at_start) first_.request_reveal(false, false, now);
  }
  // Moving content is drawn once a refresh of the monitor the window opens on (the primary).
  const std::vector<shell::Monitor> monitors = on.monitors();
  frame_period_ = pacing::frame_period(monitors.empty() ? std::nullopt : std::optional(monitors.front().refresh_mhz));
  // The display link ticks at the rate of the window's monitor (the primary, where it opens).
  for (const shell::Monitor& m : monitors) {
    vblank::set_display_period(m.id, uint64_t(pacing::frame_period(m.refresh_mhz).count()));
  }
  if (!link_) {
    link_ = frame_timing::display_link::DisplayLink::create(
        monitors.empty() ? std::nullopt : std::optional(monitors.front().id), [proxy = setup_.proxy, index = setup_.index] {
          if (proxy) proxy->send_event(wake::DrawNow{index});
        });
  }
  call_slot(services.install_drop_target, *id, scale_);
  if (services.accessibility && !a11y_) {
    const std::string name = setup_.attributes.title;
    a11y_ = vorn::a11y::Adapter::create(
        [&name, &services](std::shared_ptr<vorn::a11y::ActivationHandler> activation,
                           std::shared_ptr<vorn::a11y::ActionHandler> actions) {
          return services.accessibility(std::move(activation), std::move(actions), name, vorn::a11y::log());
        },
        [proxy = setup_.proxy, index = setup_.index] {
          if (proxy) proxy->send_event(wake::A11y{index});
        });
  }
  if (a11y_) a11y_->shown(win_->visible);
  dirty_ = true;
  return true;
}

void HostCore::make_shadow() {
  shadow_.reset();
  shape_log_.reset();
  // A see-through window's shape is what it draws, so its shadow must follow each new shape.
  const std::shared_ptr<sys::native_ui::Window> record = menu_keys_ ? menu_keys_->record() : nullptr;
  const sys::native_ui::Window* shaped = panel_ ? &panel_->panel() : record.get();
  if (!shaped || !platform::native::window_shape::resamples(*shaped, setup_.transparent)) return;
  shape_log_ = std::make_shared<sys::native_ui::PresentLog>();
  std::shared_ptr<sys::native_ui::Window> owner = panel_ ? panel_->panel_record() : record;
  shadow_ = platform::native::window_shape::Shadow::make(std::move(owner), shape_log_, true);
  if (!shadow_) shape_log_.reset();
}

// ---- showing, hiding and panels -----------------------------------------------------------------
void HostCore::show() {
  if (!win_ || win_->visible) return;
  win_->show();
  const std::size_t fades = sys::native_ui::server().groupings.size();
  if (panel_) {
    follow_server();
    panel_->show(platform::native::Duration::zero());
    // The panel takes the keyboard while it is shown (its keys act, and losing the focus closes
    // it); no other window of the application is raised or activated for it.
    win_->shell.take_focus(win_->id);
  }
  present_panel(fades);
  if (a11y_) a11y_->shown(true);
  dirty_ = true;
}

void HostCore::hide() {
  if (!win_ || !win_->visible) return;
  win_->hide();
  presume_shown_ = 0;
  const std::size_t fades = sys::native_ui::server().groupings.size();
  if (panel_) panel_->hide(platform::native::Duration::zero());
  present_panel(fades);
  if (a11y_) a11y_->shown(false);
  hidden_at_ = platform::reopen::stamp_hide();  // the most recent hide comes back first on reopen
  // A reveal that waited is dropped; a window that was ready once is shown at once next time.
  first_.reveal_requested = false;
  if (first_.ready) {
    first_.presented = true;
    first_.check_at.reset();
  }
  if (link_) link_->stop();
  land_frame();
  // Keys held as the window goes are let go: nothing is held when it comes back, and what is
  // typed elsewhere is no longer guarded. The Fn key's last changes arrive first.
  fn_key();
  if (rt_) rt_->release_keys();
  modifiers_ = 0;
  secure_->set(false);
  // Menus and dialogs over the window, and a press or a drag under way, end with it: nothing is
  // open or pressed when it comes back.
  cancel_menus();
  if (rt_) rt_->cancel_pointer();
  if (setup_.release_on_hide && !setup_.launcher) release_window();
}

void HostCore::follow_server() {
  if (!panel_ || !win_) return;
  shell::Shell& on = win_->shell;
  const std::optional<std::array<int32_t, 2>> at = on.outer_position(win_->id);
  const std::array<uint32_t, 2> outer = outer_pixels();
  const std::array<double, 4> frame{at ? double((*at)[0]) : 0, at ? double((*at)[1]) : 0, double(outer[0]),
                                    double(outer[1])};
  mirror_server(sys::native_ui::server(), panel_->panel(), on.monitors(), on.screen_pointer(), frame);
}

namespace {
double seconds_of(Instant at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }
}  // namespace

void HostCore::present_panel(std::size_t first) {
  if (!panel_ || !win_) return;
  const sys::native_ui::Window& record = panel_->panel();
  const double now = seconds_of(clock());
  fade_.start(record, first, shell_alpha_, now, win_->shell.compositing());
  shell_alpha_ = fade_.step(now).value_or(record.alpha);
  win_->shell.set_opacity(win_->id, shell_alpha_);
  win_->shell.set_click_through(win_->id, record.ignores_mouse);
  win_->shell.watch_pointer(win_->id, panel_->monitoring());
}

void HostCore::step_fade(Instant now) {
  if (!fade_.running() || !win_) return;
  if (const auto alpha = fade_.step(seconds_of(now))) {
    shell_alpha_ = *alpha;
    win_->shell.set_opacity(win_->id, shell_alpha_);
  }
}

void HostCore::release_window() {
  drop_window();
  first_frame_complete_ = false;
  // The next renderer starts with empty textures: every glyph and image goes up again.
  if (rt_) {
    if (rt_->text) rt_->text->atlas().invalidate();
    for (auto& page : rt_->output.images.pages) page.mark_all_dirty();
  }
}

bool HostCore::owns(shell::WindowId id) const { return win_ && win_->id == id; }

void HostCore::new_events(Loop& loop, shell::StartCause) {
  // A shadow waiting for the first frame of its new shape follows it once that frame is shown.
  if (shadow_) shadow_->turn();
  check_first_frame(loop.now);
}

std::optional<Instant> HostCore::wall_wake() const {
  if (!origin_ || !rt_) return std::nullopt;
  const std::optional<double> wake = seam::next_wake(*rt_);
  return wake ? std::optional(after(*origin_, *wake)) : std::nullopt;
}

// ---- window events and sizes --------------------------------------------------------------------
void HostCore::window_event(Loop& loop, shell::WindowId, const shell::WindowEvent& event) {
  if (event.kind == Kind::CloseRequested) {
    close(&loop);
    return;
  }
  handle(event, loop.now);
}

void HostCore::handle(const shell::WindowEvent& e, Instant now) {
  if (!rt_) return;
  const float s = scale_;
  const std::array<float, 2> at{float(e.x) / s, float(e.y) / s};
  // While a finger is down the mouse is not heard: its moves, leaves and buttons would fight the
  // touch over the same press.
  const bool mouse = e.kind == Kind::PointerMoved || e.kind == Kind::PointerEntered || e.kind == Kind::PointerLeft ||
                     e.kind == Kind::PointerButton;
  if (mouse && rt_->pointer.active_touch) return;
  switch (e.kind) {
    case Kind::Touch:
      touch(*rt_, e, s);
      break;
    case Kind::PointerMoved:
    case Kind::PointerEntered:
      rt_->move_pointer(at[0], at[1], true);
      pointer_ = std::array<double, 2>{e.x, e.y};
      start_drag_out();
      break;
    case Kind::PointerLeft:
      rt_->pointer_leave();
      pointer_.reset();
      break;
    case Kind::PointerButton:
      // The secondary button: context menus (the copy menu of selected text, elements' own).
      if (e.button == 2) {
        if (e.pressed) rt_->secondary_down(at[0], at[1]);
        else rt_->secondary_up(at[0], at[1]);
        break;
      }
      if (e.button != 1) break;
      if (e.pressed) {
        rt_->pointer_down(at[0], at[1]);
        titlebar_press();
      } else {
        rt_->pointer_up(at[0], at[1]);
      }
      break;
    case Kind::Wheel: {
      const float k = e.lines ? kLinePoints : 1 / s;
      const std::array<float, 2> where =
          pointer_ ? std::array<float, 2>{float((*pointer_)[0]) / s, float((*pointer_)[1]) / s} : at;
      // A wheel's notches carry no gesture; smooth scrolling begins, moves and ends one, and its
      // handlers hear each phase.
      if (e.lines || e.phase == shell::TouchPhase::Moved) {
        tooling::wheel(*rt_, where, float(e.dx) * k, float(e.dy) * k);
      } else {
        runtime::gesture::WheelInput input;
        input.delta = {float(e.dx) * k, float(e.dy) * k};
        input.position = where;
        input.phase = wheel_phase(e.phase);
        input.modifiers = modifier_flags(e.modifiers);
        input.precise = 1;
        rt_->wheel_event(input);
      }
      break;
    }
    case Kind::KeyboardInput:
      if (!key_input(e)) return;  // nothing to deliver: no frame
      break;
    case Kind::Ime:
      if (!ime_input(e)) return;
      break;
    case Kind::Focused:
      if (focused_ == e.focused) return;
      focused_ = e.focused;
      follow_secure_entry();
      if (menu_keys_) menu_keys_->focus(e.focused);
      focus_changed(e.focused);
      if (a11y_) a11y_->focus(e.focused);
      seam::window_focus(*rt_, e.focused);
      follow_desktop(std::nullopt);
      break;
    case Kind::ThemeChanged:
      follow_desktop(e.dark);
      break;
    case Kind::ModifiersChanged:
      if (!win_ || !renderer_) return;
      modifiers_ = e.modifiers;
      // Elements that watch the modifiers hear the change; a frame only when one took it.
      if (rt_->physical_observation(input::physical_input::ModifierChange{keys::map_mods(e.modifiers)})) dirty_ = true;
      return;
    case Kind::Moved:
      if (a11y_) a11y_->window_origin({int32_t(std::lround(e.x / s)), int32_t(std::lround(e.y / s))});
      // Whoever moved the window (the user, the window manager, a placement), the runtime's screen
      // coordinates follow; only a change in what it reports needs a frame.
      if (follow_origin()) dirty_ = true;
      return;
    case Kind::Resized:
      if (e.width == 0 || e.height == 0) secure_->set(false);  // nothing of the window shows
      resize_to(e.width, e.height);
      break;
    case Kind::ScreenPointer:
      // The panel's mouse monitors: the pointer moved or pressed somewhere on the screen.
      if (panel_) {
        follow_server();
        panel_->pointer().trace(panel_->panel(), "global", nullptr);
        panel_->pointer().reapply_cursor(panel_->panel());
      }
      return;
    case Kind::RedrawRequested:
      // The server lost the window's pixels (it was mapped or uncovered): show the last frame whole,
      // or draw it again where the back end shows frames on the window itself.
      if (win_ && presents_ > 0 && !win_->present_to_window(true)) dirty_ = true;
      return;
    case Kind::Occluded:
      occluded_ = e.occluded;
      presume_shown_ = 0;
      if (occluded_) {
        secure_->set(false);
        land_frame();  // nothing draws the steps between while covered
        return;
      }
      break;
    default:
      return;
  }
  (void)now;
  dirty_ = true;
}

void HostCore::resize_to(uint32_t width, uint32_t height) {
  if (!win_ || !gpu_) return;
  win_->resize_surface(gpu_->device, width, height);
  // A side the device cannot hold is cut: the frame draws the top-left part of the window.
  const uint32_t w = win_->choice.config.width, h = win_->choice.config.height;
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  seam::change_viewport(*rt_, float(w) / scale_, float(h) / scale_, scale_);
  // A new size is a new shape: its shadow follows once the frame of it is on screen.
  if (shadow_) shadow_->redraw();
  dirty_ = true;
}

// ---- frames: drawing, traces, the platform, presents, captures ----------------------------------
bool HostCore::follow_blend() {
  const bool srgb = seam::srgb_blend(*rt_);
  if (srgb == renderer_srgb_) return true;
  std::optional<SurfaceChoice> choice =
      surface_config(win_->surface.capabilities(gpu_->adapter).formats, gpu_->device, width_, height_, srgb);
  if (!choice) return false;
  choice->config.alpha_mode = win_->choice.config.alpha_mode;
  // The frames in flight stay as the launch left them.
  choice->config.desired_maximum_frame_latency = win_->choice.config.desired_maximum_frame_latency;
  if (auto configured = configure(win_->surface, choice->config); !configured) {
    std::fprintf(stderr, "vorn: could not reconfigure a surface for a blend switch: %s\n", configured.error().c_str());
    return false;
  }
  win_->choice = std::move(*choice);
  win_->set_translucent(gpu_->device, bool(win_->alpha));
  renderer_->set_format(gpu_->device, win_->choice.view_format.value_or(win_->choice.config.format));
  renderer_srgb_ = srgb;
  return true;
}

bool HostCore::draw(Instant now, bool force) {
  if (!win_ || !renderer_ || !rt_ || finished_) return false;
  const Instant began = clock();
  // No input, update or resize since the last frame: only a timer or the display asked.
  const bool timer_only = !dirty_ && !force;
  // A hidden window draws nothing until shown, except a launcher, which is drawn ahead so that
  // it can be revealed at once.
  if (!win_->visible && !setup_.launcher) return false;
  // A hidden launcher is occluded too (unmapped), yet is drawn ahead: refused here, its hidden
  // pace would come due again at once and the loop would spin. A window still being shown draws
  // its first frames while covered, presumed shown.
  if (occluded_ && win_->visible && !force && presume_shown_ == 0) {
    // A frame that cannot be drawn makes the window ready at once, and the next frame cannot be
    // an unchanged one.
    first_.skipped(now);
    kept_.instances.reset();
    return false;
  }
  if (!occluded_) presume_shown_ = 0;
  if (retry_at_ && now < *retry_at_ && !force) return false;
  // A hidden launcher keeps its frame current at the hidden pace, unless a reveal waits for it.
  const bool prewarm_pass = !win_->visible;
  if (prewarm_pass && origin_ && presents_ > 0 && !force && !first_.reveal_requested &&
      now < after(*origin_, last_t_) + pacing::HiddenPace::kInterval) {
    return false;
  }
  // A frame drawn ahead for a hidden panel is drawn with the panel on screen at alpha 0, ignoring
  // the mouse; one for a covered window being shown, with its layer presumed shown. A surface
  // without a layer cannot be presumed shown: its frame is skipped.
  std::optional<platform::native::Prewarm> prewarm;
  if (!win_->visible && panel_) prewarm.emplace(panel_->prewarm());
  std::optional<platform::native::PresumeShown> presumed;
  if (win_->visible && occluded_ && presume_shown_ > 0 && !force) {
    --presume_shown_;
    auto layer = vorn::gpu::with_layer(win_->surface, [](::metal::Layer& l) { return l.shared_from_this(); });
    presumed.emplace(layer ? *layer : nullptr);
    if (!*presumed) {
      if (reports_) reports_->skipped();
      first_.skipped(now);
      kept_.instances.reset();
      return false;
    }
  }
  if (!origin_) origin_ = now;
  double t = Seconds(now - *origin_).count();
  const bool capture_due = setup_.capture && !captured_ && t >= setup_.capture_at;
  if (capture_due) t = setup_.capture_at;  // the picture of exactly that time
  t = std::max(t, last_t_);
  if (clipboard_.receive(*rt_)) dirty_ = true;
  follow_desktop(std::nullopt);
  // The window's frame moves before the picture is made for it. A launcher drawn ahead while
  // hidden leaves requests to the shell pass, which sets them at once.
  if (win_->visible) {
    take_frame_request(true, t);
    step_frame_anim(t);
  }
  rt_->window.frame_idle = !frame_anim_ && !rt_->turn.latched.window_frame;
  bool needed = seam::frame_step(*rt_, clock_, timeline_instant(t), t - last_t_);
  last_t_ = t;
  animating_ = needed || frame_anim_.has_value();
  const bool frame_asked = rt_->turn.latched.window_frame.has_value();
  if (reports_) {
    const double hz = 1.0 / Seconds(frame_period_).count();
    reports_->refresh_rate = std::isfinite(hz) && hz > 0 ? std::optional(hz) : std::nullopt;
  }
  // The next display tick, while the display link paces the window.
  const auto next_tick = [&](Instant from) {
    return link_ && link_->running() ? std::optional(link_->tick_after(from)) : std::nullopt;
  };
  // A frame only the display or a timer asked for that would equal the last settled one is not
  // drawn: nothing is acquired or presented and the window stops pacing.
  const bool may_be_unchanged = timer_only && !prewarm_pass && !presumed && !capture_due && !setup_.trace &&
                                !trace_ && win_->visible && !occluded_ && !frame_anim_ && !frame_asked &&
                                first_frame_complete_ && renderer_srgb_ == seam::srgb_blend(*rt_) &&
                                !materials_.attached();
  if (may_be_unchanged && kept_.unchanged(frame_facts(*rt_, win_->choice.config, wall_wake()), needed, next_tick(now))) {
    sync_platform();
    if (link_) link_->stop();
    animating_ = false;
    if (reports_) reports_->unchanged(std::nullopt);
    return false;
  }
  if (!follow_blend()) return false;

  gpu::SurfaceTexture acquired = win_->surface.get_current_texture();
  if (acquired.status != gpu::SurfaceStatus::Good && acquired.status != gpu::SurfaceStatus::Suboptimal) {
    pacing::Missed kind = pacing::Missed::Timeout;
    if (acquired.status == gpu::SurfaceStatus::Outdated || acquired.status == gpu::SurfaceStatus::Lost) {
      kind = pacing::Missed::Outdated;
      if (auto configured = configure(win_->surface, win_->choice.config); !configured) {
        std::fprintf(stderr, "vorn: a surface refused its configuration: %s\n", configured.error().c_str());
        kind = pacing::Missed::Refused;
      }
    }
    // A frame drawn ahead retries on the first frame's backoff, any other on the missed frame's.
    retry_at_ = prewarm_pass ? first_.missed(now, first_backoff_) : pacing::retry(kind, false, now, backoff_);
    kept_.instances.reset();
    dirty_ = true;
    chain_broken_ = true;
    if (reports_) reports_->skipped();
    if (meter_) {
      using C = vorn::frame::surface_stats::Counter;
      meter_->count(kind == pacing::Missed::Timeout ? C::TIMEOUT : C::OUTDATED);
    }
    return false;
  }
  backoff_ = pacing::kBackoffStart;
  first_backoff_ = win::kFirstFrameBackoff;
  // Material views attached just now: the frame is built again with them in place (a step of
  // no time), so its paint leaves their regions to them.
  if (materials_.update(rt_->paint.native_materials_live, !rt_->paint.materials.empty(), material_window_, material_surface_)) {
    needed = seam::frame_step(*rt_, clock_, timeline_instant(t), 0) || needed;
  }
  const double build_ms = std::chrono::duration<double, std::milli>(clock() - began).count();
  const gpu::TextureView view = acquired.texture.create_view();
  auto encoder = gpu_->device.create_command_encoder("window frame");
  seam::prepare_paint(*rt_, *renderer_, gpu_->device, gpu_->queue, width_, height_);
  renderer_->draw(encoder, win_->alpha ? win_->alpha->view() : view, seam::clear_color(*rt_));
  if (win_->alpha) win_->alpha->draw(encoder, view);
  const std::optional<Instant> submitted = reports_ ? std::optional(clock()) : std::nullopt;
  renderer_->submit(gpu_->queue, encoder);
  if (meter_) meter_->redraw(true);
  // The frame goes out inside the material views' transaction when they move with it.
  uint64_t serial = 0;
  materials_.present(rt_->paint.materials, scale_, [&] {
    win_->surface.present();
    // The first present after a GPU start is news to whoever listens for it.
    frame_timing::gpu_events::presented();
    // The drawable's number: the trace's when it counts them, else the shadow's.
    if (present_log_) serial = present_log_->acquire();
    if (shape_log_) serial = shape_log_->acquired = serial ? serial : shape_log_->acquired + 1;
    win_->present_to_window(false, serial);
  });
  if (shadow_) shadow_->presented();
  if (meter_) meter_->presented();
  ++presents_;
  presented_commits_ = rt_->commits.count;
  retry_at_.reset();
  dirty_ = false;
  if (reports_) reports_->drawn(submitted, std::nullopt, began, build_ms);
  // The first frame waits for the device so that a launcher can be revealed at once; a device
  // that does not finish in time leaves the frame incomplete and the next frame waits again.
  if (!first_frame_complete_) {
    const gpu::Device device = gpu_->device;
    first_frame_complete_ = wait_for_device(device_done, [device] { device.poll(); }, clock() + kFirstFrameWait, clock);
    if (!first_frame_complete_) dirty_ = true;
  }
  if (first_frame_complete_) first_.presented = true;
  // The frame settled (nothing moves, nothing is due before the next tick) is kept to compare
  // the next timer's frame with. A frame drawn ahead, or every frame of a traced run that counts
  // its frames, is not kept.
  const bool keep = !prewarm_pass && !(setup_.trace && setup_.frames);
  resting_ = kept_.settle(frame_facts(*rt_, win_->choice.config, wall_wake()), needed || frame_anim_.has_value(),
                          prewarm_pass ? std::nullopt : next_tick(began), keep, false);
  if (!prewarm_pass) {
    if (const std::optional<uint32_t> latency = launch_.settle(resting_, began)) {
      win_->choice.config.desired_maximum_frame_latency = *latency;
      if (auto configured = configure(win_->surface, win_->choice.config); !configured) {
        std::fprintf(stderr, "vorn: a surface refused its configuration: %s\n", configured.error().c_str());
      }
    }
  }
  after_present(now);
  // A request this frame's commit made starts its animation now when the window's frame was at
  // rest; one made while the frame was already moving (or another request waited) starts half a
  // refresh back, so its first step is not a frame late.
  if (win_ && win_->visible && rt_->turn.latched.window_frame) {
    take_frame_request(true, rt_->window.frame_request_at_rest ? t : t - 1.0 / 120);
    animating_ = true;
  }
  if (capture_due) write_capture();
  trace_frame(now, began, serial);
  return true;
}

void HostCore::trace_frame(Instant now, Instant began, uint64_t serial) {
  ++drawn_frames_;
  if (setup_.trace && !trace_) {
    const std::vector<shell::Monitor> monitors = win_->shell.monitors();
    const uint32_t mhz = monitors.empty() ? 0 : monitors.front().refresh_mhz;
    trace_ = tooling::trace::Trace::open_clock(*setup_.trace, "wall", rt_->window.viewport[0], rt_->window.viewport[1],
                                               mhz > 0 ? mhz / 1000.0 : 60.0, scale_);
    trace_->all = setup_.trace_all;
    trace_start_ = now;
    trace_->record_presents(*present_log_, trace_start_);
    trace_->record_surface(surface_stats_, nullptr);
    rt_->motion.scene.store.retargets.emplace();
  }
  if (trace_) {
    const auto ms = [](Instant from, Instant to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    tooling::trace::FrameTiming timing;
    if (serial) timing.drawable = serial;
    timing.continues = !std::exchange(chain_broken_, false) && drawn_frames_ > 1;
    trace_->frame_timed(*rt_, timing, ms(trace_start_, now), ms(began, clock()));
  }
  if (setup_.frames && drawn_frames_ >= *setup_.frames) {
    if (trace_) trace_->settle_presents(std::chrono::milliseconds(150));
    terminate_once();  // the loop drops the finished host and ends
  }
}

void HostCore::follow_secure_entry() {
  // Secure entry guards what is typed while a password field of the shown window has the keys.
  secure_->set(focused_ && win_ && win_->visible && !occluded_ && rt_ && rt_->secure_focus());
}

void HostCore::sync_platform() {
  shell::Shell& on = win_->shell;
  follow_secure_entry();
  // Composition is allowed while a focused window shows a caret. A focus change between inputs
  // resets it, so a composition never carries over into another input.
  const bool allowed = focused_ && rt_->paint.ime_area.has_value();
  const bool reset = std::exchange(rt_->paint.focus_moved, false);
  if (reset || allowed != ime_allowed_) {
    on.ime_request(win_->id, "allowed false");
    if (allowed) on.ime_request(win_->id, "allowed true");
    ime_allowed_ = allowed;
  }
  if (allowed && rt_->paint.ime_area != ime_area_) {
    const auto& a = *rt_->paint.ime_area;
    on.ime_request(win_->id, fmt::format("area {} {} {} {}", a[0], a[1], a[2], a[3]));
  }
  ime_area_ = rt_->paint.ime_area;
  if (os_cursor_) os_cursor_->apply(rt_->cursor(), pointer_.has_value());
  if (rt_->help.native_mode || !native_help_.regions().empty()) {
    std::vector<platform::help::HelpRegion> wanted;
    for (const runtime::help::NativeTip& tip : rt_->help.native) wanted.push_back({tip.rect, tip.text});
    native_help_.sync(tool_tips_, scale_, wanted);
  }
  if (const WindowIcon& icon = window_icon(); icon.generation != icon_generation_) {
    on.set_icon(win_->id, icon.words);
    icon_generation_ = icon.generation;
  }
  clipboard_.flush(*rt_);
  ++clipboard_flushes_;
}

void HostCore::after_present(Instant now) {
  sync_platform();
  rt_->interaction_presented(now, std::nullopt);
}

void HostCore::write_capture() {
  captured_ = true;
  std::vector<uint8_t> shown = win_->shell.capture(win_->id);
  const auto size = win_->shell.inner_size(win_->id);
  if (shown.size() != size_t(size[0]) * size[1] * 4) {
    std::fprintf(stderr, "vorn: the window %s gave no picture to capture\n", setup_.key.c_str());
  } else {
    for (size_t i = 0; i + 3 < shown.size(); i += 4) std::swap(shown[i], shown[i + 2]);
    // A see-through window holds premultiplied pixels; a picture file keeps straight alpha.
    if (win_->shell.see_through(win_->id) && !win_->alpha) vorn::image::unpremultiply(shown);
    if (!render::write_png(*setup_.capture, size[0], size[1], shown)) {
      std::fprintf(stderr, "vorn: cannot write the capture %s\n", setup_.capture->c_str());
    }
  }
  // The capture ends the window's run even where a close would only hide it.
  terminate_once();
}

// ---- wake-ups, the desktop, the title bar, drops and drags --------------------------------------
std::optional<Instant> HostCore::wake_deadline() const {
  if (!rt_ || finished_ || !win_) return std::nullopt;
  std::optional<Instant> at;
  if (fade_.running()) earliest(at, clock() + kFadeStep);
  if (dirty_ && retry_at_) earliest(at, retry_at_);
  // The first frame's checks, and the moment the window counts as ready without one.
  earliest(at, first_.check_at);
  earliest(at, first_.ready_deadline());
  if (!origin_) return at;
  if (setup_.capture && !captured_) earliest(at, after(*origin_, setup_.capture_at));
  // A window not on screen wakes for nothing else: it draws again once shown or uncovered. A
  // hidden launcher, once drawn ahead, redraws only for updates, not for its timers.
  if (!win_->visible || occluded_) {
    if (setup_.launcher && !win_->visible && dirty_) earliest(at, after(*origin_, last_t_) + pacing::HiddenPace::kInterval);
    return at;
  }
  const Instant last = after(*origin_, last_t_);
  // Moving content is paced by the display link's ticks where it runs, else by a timer.
  const bool ticking = link_ && link_->running();
  if ((animating_ && !ticking) || (dirty_ && !retry_at_)) earliest(at, last + frame_period_);
  if (const auto wake = seam::next_wake(*rt_)) earliest(at, std::max(after(*origin_, *wake), last + frame_period_));
  return at;
}

void HostCore::follow_desktop(std::optional<bool> shell_dark) {
  if (!rt_) return;
  bool changed = false;
  const auto follow = [&](auto& field, auto value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  if (shell_dark) follow(rt_->window.dark, platform::preferences::window_dark(setup_.theme, *shell_dark));
  const platform::accent::SystemAccent a = platform::accent::system_accent();
  follow(rt_->window.accent, std::array<color::Color, 4>{a.light, a.dark, a.focus_light, a.focus_dark});
  follow(rt_->window.motion_pref, platform::preferences::reduced_motion());
  std::array<uint8_t, 3> bars = platform::scroll_bars::current().bytes;
  if (setup_.scroll_bars) bars[2] = *setup_.scroll_bars;
  follow(rt_->window.scroll_bars.style, bars);
  if (!changed) return;
  seam::mark_changed(*rt_);
  dirty_ = true;
}

void HostCore::titlebar_press() {
  if (!win_) return;
  using Outcome = runtime::titlebar_press::Outcome;
  if (rt_->window.titlebar_outcome == Outcome::WindowDrag) {
    win_->shell.drag_window(win_->id);
    return;
  }
  if (rt_->window.titlebar_outcome != Outcome::DoubleClick) return;
  switch (platform::preferences::titlebar_double_click()) {
    case platform::preferences::TitlebarAction::Minimize: win_->shell.set_minimized(win_->id, true); break;
    case platform::preferences::TitlebarAction::ToggleMaximize:
      maximized_ = !maximized_;
      win_->shell.set_maximized(win_->id, maximized_);
      break;
    case platform::preferences::TitlebarAction::None: break;
  }
}

void HostCore::take_drops() {
  const Services& services = *setup_.services;
  if (!services.take_drops || !win_ || !rt_) return;
  for (platform::drop::Step& step : services.take_drops(win_->id)) {
    dirty_ = true;
    if (auto* enter = std::get_if<platform::drop::step::Enter>(&step)) {
      rt_->drag_files(std::move(enter->paths), std::array<float, 2>{enter->point.x, enter->point.y});
    } else if (auto* move = std::get_if<platform::drop::step::Move>(&step)) {
      rt_->drag_files_to(std::array<float, 2>{move->point.x, move->point.y});
    } else if (auto* drop = std::get_if<platform::drop::step::Drop>(&step)) {
      rt_->drop_files(std::move(drop->paths), std::array<float, 2>{drop->point.x, drop->point.y});
    } else {
      rt_->drag_files_leave();
    }
  }
}

void HostCore::start_drag_out() {
  if (!rt_->pointer.pending_drag_out || !win_) return;
  const Services& services = *setup_.services;
  sys::dnd::DragSession* session = services.drag_out ? services.drag_out(win_->id, scale_) : nullptr;
  if (!session) return;
  runtime::pointer::PendingDragOut out = std::move(*std::exchange(rt_->pointer.pending_drag_out, std::nullopt));
  const std::array<float, 4> rect = out.element_rect;
  drag_out::DragOutStart start{out.key_path,   std::move(out.item), out.visible_origin, out.visible_size,
                               {rect[0], rect[1]}, {rect[2], rect[3]},   out.press_point};
  std::optional<drag_out::DragImage> picture;
  if (!start.item.image && gpu_ && renderer_) {
    picture = drag_out::snapshot(*gpu_, *renderer_, width_, height_, seam::clear_color(*rt_), scale_, rect);
  }
  drag_out::begin(*session, std::move(start), std::move(picture),
                  [alive = alive_, rt = rt_, key = out.key_path, wake = app_waker()](drag_out::DragOutcome outcome) {
                    if (!*alive) return;
                    rt->pointer.drag_outcomes.emplace_back(key, outcome);
                    wake();
                  });
  dirty_ = true;
}

// ---- the loop's turn: hidden input, motion, shell passes, draining ------------------------------
bool HostCore::about_to_wait(Loop& loop) {
  if (finished_) return false;
  step_fade(clock());
  fn_key();
  if (meter_) meter_->turn(false, dirty_);
  shell_pass(&loop);
  if (finished_) return false;
  take_drops();
  const std::optional<Instant> due = wake_deadline();
  if (dirty_ || std::exchange(tick_, false) || (due && *due <= loop.now)) {
    draw(loop.now);
    shell_pass(&loop);
    if (finished_) return false;
  }
  follow_first_frame(loop.now);
  follow_motion();
  if (rt_) take_hidden_input(loop);
  if (a11y_ && rt_) a11y_->sync(*rt_);
  return false;
}

void HostCore::take_hidden_input(Loop& loop) {
  // A launcher about to be revealed shows its dialogs once it is; any other window not on screen
  // answers them at once.
  const bool reveal_pending = setup_.launcher && setup_.attributes.visible && setup_.open_at_start && presents_ == 0;
  const bool shown = win_ && win_->visible;
  if (!shown && !reveal_pending) rt_->refuse_file_dialog(kHiddenDialog);
  if (!started_ || finished_ || shown || (win_ && setup_.launcher) || !holds_hidden_input(*rt_)) return;
  (void)seam::frame_step(*rt_, clock_, timeline_instant(last_t_), 0);
  clipboard_.flush(*rt_);
  ++clipboard_flushes_;
  shell_pass(&loop);
}

void HostCore::follow_motion() {
  if (!link_) return;
  if (animating_ && win_ && win_->visible && !occluded_ && !finished_) link_->start();
  else link_->stop();
}

void HostCore::shell_pass(Loop* loop) {
  if (!rt_) return;
  runtime::frame::Latched& asked = rt_->turn.latched;
  last_shell_passes_ = run_shell_passes([&] {
    const std::optional<bool> close_asked = std::exchange(asked.close, std::nullopt);
    const bool minimize = std::exchange(asked.minimize, false);
    if (close_asked == true) {  // quit
      cancel_menus();
      if (loop) loop->exit();
      return false;
    }
    if (close_asked == false) {
      close(loop);
    } else if (minimize && win_ && win_->visible && !setup_.panel && !setup_.launcher && setup_.attributes.decorations) {
      presume_shown_ = 0;
      win_->shell.set_minimized(win_->id, true);
    }
    if (finished_ || (loop && loop->exiting())) {
      cancel_menus();
      return false;
    }
    // No frame is drawn for a window not on screen: its new frame is set at once.
    if (asked.window_frame && (!win_ || !win_->visible || occluded_)) take_frame_request(false, last_t_);
    if (std::exchange(asked.toggle_maximized, false) && win_) {
      maximized_ = !maximized_;
      win_->shell.set_maximized(win_->id, maximized_);
    }
    if (std::exchange(asked.toggle_full_screen, false) && win_) {
      fullscreen_ = !fullscreen_;
      win_->shell.set_fullscreen(win_->id, fullscreen_);
    }
    // A menu opens over the shown window (asked while it is not, it is dismissed); a file dialog
    // waits until the window shows. Their callbacks may ask for more of this pass.
    const bool shown = win_ && win_->visible;
    if (popups_ && popups_->open(*rt_, shown, !occluded_) && shown) dirty_ = true;
    if (shown && dialogs_ && dialogs_->present(*rt_)) dirty_ = true;
    return asked.close.has_value() || asked.minimize;
  });
}

void HostCore::drain(Loop& loop, bool woken) {
  const Instant now = loop.now;
  const bool busy = rt_->stale();
  const bool replies = clipboard_.receive(*rt_);
  const bool menu = popups_ && popups_->answer(*rt_);
  const bool dialog = dialogs_ && dialogs_->answer(*rt_);
  const app::Drained drained = drain_app();
  // The model's updates may have rebuilt the menu bar: a desktop's global menu follows it.
  native_menu::dbus_bar::sync();
  // Drag-outs that ended wait for a frame to report them.
  const bool outcomes = !rt_->pointer.drag_outcomes.empty();
  const bool asked = drained.wake || drained.window || drained.place || drained.position;
  // Quiet: the drain brought nothing that needs a frame and gave an idle runtime no new work
  // (an update that answered "no rebuild"; a resume or apply with nothing to do). A wake with
  // nothing queued is not quiet: whoever woke the window wants it drawn.
  const bool quiet = !replies && !menu && !dialog && !drained.changed && !outcomes && !asked &&
                     (drained.ran || (!busy && !woken)) && (busy || !rt_->stale());
  if (!quiet || !rt_->frame_input.actions.empty() || (!busy && rt_->stale())) dirty_ = true;
  // Clipboard writes the updates asked for go out now.
  clipboard_.flush(*rt_);
  ++clipboard_flushes_;
  // A window not on screen draws no frames, so its timers and the model's poll run here, on
  // every wake that brought something (a quiet one leaves them alone).
  // The Dock icon: the application's activation policy, and on a desktop the window's taskbar entry.
  if (drained.dock_icon) {
    dock_icon_ = drained.dock_icon;
    platform::native::set_dock_icon(*dock_icon_, native_menu::default_native::promote);
    if (win_) win_->shell.set_skip_taskbar(win_->id, !*dock_icon_);
  }
  if (woken && !quiet && !loop.exiting() && (!win_ || !win_->visible)) poll_hidden(loop, drained);
  // An explicit position drops the placement; a placement clears the position.
  if (drained.position) set_position(*drained.position);
  if (drained.place) {
    setup_.attributes.position.reset();
    placement_ = *drained.place;
    apply_placement();
  }
  if (drained.window && started_) {
    // Open makes the window when it has none; both show it, a launcher once its frame is current.
    if (!win_ && shell_) create(*shell_, now);
    if (win_ && !win_->visible) build_for_show();
    if (setup_.launcher) reveal_launcher(now);
    else show();
  }
  shell_pass(&loop);
}

void HostCore::poll_hidden(Loop& loop, const app::Drained& drained) {
  const bool polled = rt_->poll_hidden();
  clipboard_.flush(*rt_);
  ++clipboard_flushes_;
  // A window about to be shown keeps its minimize for the pass after it is shown.
  const bool minimize = drained.window && std::exchange(rt_->turn.latched.minimize, false);
  shell_pass(&loop);
  if (minimize) rt_->turn.latched.minimize = true;
  // A hidden launcher keeps its frame drawn ahead current; `draw` holds it to the hidden pace.
  if (polled && setup_.launcher) dirty_ = true;
}

bool HostCore::build_for_show() {
  // Only a window that fits its content, with content to measure and new work waiting.
  if (!rt_ || !rt_->window.fit_height || rt_->tree.nodes.empty() || !rt_->stale()) return false;
  rt_->app.dirty = true;
  (void)seam::frame_step(*rt_, clock_, timeline_instant(last_t_), 0);
  clipboard_.flush(*rt_);
  ++clipboard_flushes_;
  // The size the new content asks for is the window's before anyone sees it.
  take_frame_request(false, 0);
  if (win_ && renderer_) {
    const std::array<uint32_t, 2> inner = win_->shell.inner_size(win_->id);
    if (inner[0] > 0 && inner[1] > 0) {
      if (rt_->drop_content_height(float(inner[1]) / scale_)) dirty_ = true;
      resize_to(inner[0], inner[1]);
    }
  }
  return true;
}

// ---- user events, closing and reopening ---------------------------------------------------------
void HostCore::user_event(Loop& loop, WakeEvent event) {
  if (!rt_ || finished_) return;
  if (std::holds_alternative<wake::App>(event)) {
    drain(loop, true);
  } else if (std::holds_alternative<wake::DrawNow>(event)) {
    // The blank's tick: taking it lets the link wake the loop again at the next one.
    if (link_ && link_->running()) {
      (void)link_->next_frame();
      tick_ = true;
    }
  } else if (std::holds_alternative<wake::Live>(event)) {
    dirty_ = true;
  } else if (std::holds_alternative<wake::A11y>(event)) {
    if (a11y_ && a11y_->link().receive(*rt_, setup_.attributes.title)) dirty_ = true;
  }
}

void HostCore::close(Loop*) {
  secure_->set(false);
  if (!win_) return;  // nothing to close; a released window is closed already
  // A window an earlier close hid stays hidden: its model heard that close already.
  if (setup_.hide_on_close && !win_->visible) return;
  if (rt_) {
    close_requested();
    clipboard_.flush(*rt_);
    ++clipboard_flushes_;
  }
  if (setup_.hide_on_close) {
    hide();
    return;
  }
  if (rt_) rt_->interaction_run_ends();
  cancel_menus();
  finished_ = true;
  terminated_ = true;
}

void HostCore::terminate(Loop&) { terminate_once(); }

void HostCore::terminate_once() {
  // Whatever state the window is in (never created, released, hidden by a close), the host's
  // pending clipboard writes go out once as the loop ends.
  if (terminated_) return;
  // The model hears the end as it hears a close, unless a close already hid the window.
  const bool tell_model = !finished_ && win_ && !(setup_.hide_on_close && !win_->visible);
  terminated_ = true;
  finished_ = true;
  if (rt_) {
    if (tell_model) close_requested();
    clipboard_.flush(*rt_);
    ++clipboard_flushes_;
    // The open interaction closes and what the exporter holds is posted (a second at most).
    rt_->interaction_run_ends();
  }
  cancel_menus();
}

void HostCore::cancel_menus() {
  if (dialogs_) dialogs_->stop();
  if (!rt_) return;
  if (popups_) popups_->cancel(*rt_);
  rt_->cancel_file_dialogs();
}

ReopenCandidate HostCore::reopen_candidate() const {
  return {!finished_ && !setup_.panel, win_ && win_->visible && !finished_, hidden_at_, false, keeps_loop()};
}

bool HostCore::reopen_hook(bool visible) {
  if (!started_ || finished_) return false;
  return model_reopen(visible);
}

void HostCore::apply_pending(Loop& loop) {
  if (!started_ || finished_) return;
  drain(loop, false);
}

void HostCore::reopen(Loop& loop) {
  if (!started_ || finished_) return;
  if (!win_ && shell_) create(*shell_, loop.now);
  if (win_ && !win_->visible) build_for_show();
  show();
  // The reopened window comes to the front with the focus.
  if (win_ && !panel_) {
    win_->shell.activate(win_->id);
    if (menu_keys_) platform::reopen::native::front(*menu_keys_->record());
  }
}

}  // namespace vorn::window::host
