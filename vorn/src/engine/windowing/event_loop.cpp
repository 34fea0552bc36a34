#include "vorn/src/engine/windowing/event_loop.h"

#include <algorithm>
#include <utility>

#include "base/src/fatal.h"
#include "sys/atspi/atspi.h"
#include "sys/desktop_portal/settings.h"
#include "sys/dnd/x11_drag_session.h"
#include "sys/window_shell/x11/shell.h"
#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/services/open_url/incoming.h"
#include "vorn/src/view/drop/x11_target.h"
#include "vorn/src/services/platform/app_icon.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/services/platform/place_request.h"
#include "vorn/src/services/platform/ready_signal.h"
#include "vorn/src/services/platform/reopen.h"
#include "vorn/src/text/clipboard/shutdown.h"
#include "vorn/src/view/shortcuts/x11.h"
#include "vorn/src/engine/windowing/desktop_follow.h"
#include "vorn/src/engine/windowing/services.h"
#include "vorn/src/engine/windowing/window_icon.h"

namespace vorn::window {

namespace shell = sys::window_shell;

Windows::Windows(tooling::args::Args args, std::shared_ptr<EventLoopProxy> proxy, SpecBuilder build,
                 std::shared_ptr<const Services> services)
    : args_(std::move(args)),
      proxy_(std::move(proxy)),
      build_(std::move(build)),
      services_(services ? std::move(services) : std::make_shared<const Services>()) {}

void Windows::new_events(Loop& loop, shell::StartCause cause) {
  for (auto& host : hosts_) {
    if (host) host->new_events(loop, cause);
  }
  // Before the first resume no host exists yet; a cleanup now would end the loop at once.
  if (!build_) cleanup(loop);
}

void Windows::resumed(Loop& loop) {
  if (build_) first_resume(loop);  // later resumes find the builder gone and do nothing
}

void Windows::first_resume(Loop& loop) {
  SpecBuilder build = std::move(*build_);
  build_.reset();

  std::vector<windows::Display> displays;
  const std::optional<shell::Monitor> primary = loop.primary_monitor();
  for (const shell::Monitor& m : loop.monitors) {
    displays.push_back({m.name, m.id, m.x, m.y, m.width, m.height, m.scale, primary && *primary == m});
  }

  std::vector<windows::AnyWindowSpec> specs = windows::flatten(build(std::move(displays)));
  if (auto valid = windows::validate(specs); !valid) vorn::fatal("window keys: " + valid.error());

  std::optional<std::string> selected = args_.window;
  if (!selected && !specs.empty()) selected = specs.front()->key();

  std::vector<std::unique_ptr<AnyHost>> started;
  for (size_t i = 0; i < specs.size(); ++i) {
    windows::StartContext context{proxy_, gpu_, i, false, specs[i]->key() == selected, services_};
    started.push_back(specs[i]->start(args_, context));
  }
  for (auto& host : started) {
    if (host) host->resumed(loop);
  }
  hosts_ = std::move(started);

  std::shared_ptr<EventLoopProxy> proxy = proxy_;
  platform::reopen::native::install([proxy] { return proxy->send_event(wake::Reopen{}); });
  open_url::incoming::process_inbox().settle();
  call_slot(services_->prewarm_discard);
  cleanup(loop);
}

void Windows::window_event(Loop& loop, shell::WindowId id, const shell::WindowEvent& event) {
  for (auto& host : hosts_) {
    if (!host || !host->owns(id)) continue;
    // Whatever the host queues while it handles the event carries the event's arrival.
    const std::optional<input::time::Scope> arrival = input::time::arrived(event, loop.now);
    host->window_event(loop, id, event);
    break;
  }
  cleanup(loop);
}

void Windows::user_event(Loop& loop, WakeEvent event) {
  if (std::holds_alternative<wake::Reopen>(event)) {
    reopen(loop);
  } else if (std::holds_alternative<wake::MainQueue>(event)) {
    platform::main_queue::drain();
  } else {
    const size_t index = std::visit(
        [](const auto& e) -> size_t {
          if constexpr (requires { e.index; }) return e.index;
          else return SIZE_MAX;
        },
        event);
    if (index < hosts_.size() && hosts_[index]) hosts_[index]->user_event(loop, std::move(event));
  }
  cleanup(loop);
}

void Windows::reopen(Loop& loop) {
  const auto candidates = [&] {
    std::vector<ReopenCandidate> list;
    for (auto& host : hosts_) list.push_back(host ? host->reopen_candidate() : ReopenCandidate{});
    return list;
  };
  const std::vector<ReopenCandidate> first = candidates();
  const bool visible = std::any_of(first.begin(), first.end(), [](ReopenCandidate c) { return c.eligible && c.visible; });
  bool handled = false;
  for (auto& host : hosts_) {
    if (host && host->reopen_hook(visible)) handled = true;  // every host is asked
  }
  if (handled || loop.exiting() || !loop.activation_regular()) return;
  for (auto& host : hosts_) {
    if (host) host->apply_pending(loop);
  }
  if (loop.exiting()) return;
  platform::reopen::native::unhide();
  const std::vector<ReopenCandidate> again = candidates();
  std::vector<platform::reopen::Candidate> rule;
  for (const ReopenCandidate& c : again) rule.push_back({c.hidden_at, c.eligible, c.visible, c.minimized, c.keeps_loop});
  const std::optional<size_t> target = platform::reopen::target(rule);
  if (target && *target < hosts_.size() && hosts_[*target]) hosts_[*target]->reopen(loop);
}

void Windows::about_to_wait(Loop& loop) {
  bool poll = false;
  std::optional<shell::Instant> deadline;
  for (auto& host : hosts_) {
    if (!host) continue;
    poll = host->about_to_wait(loop) || poll;
    if (auto d = host->wake_deadline(); d && (!deadline || *d < *deadline)) deadline = d;
  }
  // A host may finish while it draws (a traced run reached its frame count): drop it now rather
  // than at the next event, which may never come.
  if (std::any_of(hosts_.begin(), hosts_.end(), [](const auto& h) { return h && h->finished(); })) {
    cleanup(loop);
    if (loop.exiting()) return;
  }
  if (poll) loop.set_control_flow(shell::flow::Poll{});
  else if (deadline) loop.set_control_flow(shell::flow::WaitUntil{*deadline});
  else loop.set_control_flow(shell::flow::Wait{});
}

void Windows::cleanup(Loop& loop) {
  for (auto& host : hosts_) {
    if (host && host->finished()) {
      host->cancel_menus();
      host.reset();
    }
  }
  if (loop.exiting()) {
    for (auto& host : hosts_) {
      if (host) host->cancel_menus();
    }
  }
  for (auto& host : hosts_) {
    if (host && host->keeps_loop()) return;
  }
  if (!loop.exiting()) {
    for (auto& host : hosts_) {
      if (host) host->terminate(loop);
    }
    terminated_ = true;
  }
  loop.exit();
}

void Windows::exiting(Loop& loop) {
  // Ending without the hosts having been terminated (the application was quit, or the server
  // went away): each gets its terminate now, so none loses what it still had to write.
  if (!terminated_) {
    for (auto& host : hosts_) {
      if (host) host->terminate(loop);
    }
  }
  for (auto& host : hosts_) {
    if (host) host->cancel_menus();
  }
  for (auto& host : hosts_) host.reset();
  hosts_.clear();
  call_slot(services_->clipboard_shutdown);
}

namespace event_loop {

std::expected<void, std::string> run_configured(SpecBuilder build, tooling::args::Args args, bool accessory,
                                                Services services) {
  platform::ready_signal::mark_run_start();
  // Tests stand a virtual session in for a server; everything else needs the X display.
  std::shared_ptr<shell::Shell> server;
  std::optional<platform::drop::x11::Target> drop_target;
  std::optional<sys::dnd::X11DragSession> drag_source;
  // The pointer's monitor and the global shortcuts reach into the server: they go before it does,
  // on every way out. (The record's slots into `drop_target` and `drag_source` go with the
  // record, which the hosts hold no longer than the loop.)
  struct ServerHooksOff {
    bool armed = false;
    ~ServerHooksOff() {
      if (!armed) return;
      windows::pointer_display = nullptr;
      shortcuts::x11::use_connection(nullptr);
    }
  } server_hooks_off;
  if (!shell::current_session()) {
    auto opened = shell::x11::Shell::open();
    if (!opened) {
      call_slot(services.prewarm_discard);
      return std::unexpected("event loop: " + opened.error());
    }
    // Global shortcuts grab their chords through this connection; root key presses on them
    // become hits before the shell sees them.
    shortcuts::x11::use_connection((*opened)->connection());
    (*opened)->add_event_filter([](xcb_generic_event_t* event) { return shortcuts::x11::dispatch(event); });
    // Other applications' drags reach each window's drop target through the same connection.
    auto& target = drop_target.emplace((*opened)->connection());
    (*opened)->add_event_filter([&target](xcb_generic_event_t* event) { return target.filter(event); });
    services.install_drop_target = [&target](shell::WindowId id, float scale) {
      target.install(xcb_window_t(id.value), scale);
    };
    services.take_drops = [&target](shell::WindowId id) { return target.take(xcb_window_t(id.value)); };
    // Drags out of our windows, which pass over every window of ours.
    auto& source = drag_source.emplace((*opened)->connection(), [&target](xcb_window_t w) { return target.takes(w); });
    (*opened)->add_event_filter([&source](xcb_generic_event_t* event) { return source.filter(event); });
    services.drag_out = [&source](shell::WindowId id, float scale) -> sys::dnd::DragSession* {
      source.start_from(xcb_window_t(id.value), scale);
      return &source;
    };
    // Assistive technologies reach each window through the desktop's accessibility bus.
    services.accessibility = [](std::shared_ptr<a11y::ActivationHandler> activation,
                                std::shared_ptr<a11y::ActionHandler> actions, const std::string& name, bool log) {
      return std::unique_ptr<a11y::PlatformAdapter>(
          sys::atspi::Adapter::make(std::move(activation), std::move(actions), name, log));
    };
    server_hooks_off.armed = true;
    // Windows asked to follow the pointer go to the monitor the server says it is on. Placement
    // may be asked from a worker thread; the hook holds the shell weakly, so an ask that comes
    // after the loop ended finds none.
    std::shared_ptr<shell::x11::Shell> x11 = std::move(*opened);
    windows::pointer_display = [weak = std::weak_ptr(x11)]() -> std::optional<uint32_t> {
      const std::shared_ptr<shell::x11::Shell> alive = weak.lock();
      return alive ? alive->monitor_under_pointer() : std::nullopt;
    };
    server = std::move(x11);
    // The desktop's appearance settings come from its portal (none there: the fallbacks).
    follow_desktop(*server, std::make_shared<sys::desktop_portal::PortalSettings>());
  }
  const auto provided = std::make_shared<const Services>(std::move(services));
  call_slot(provided->prewarm_start);
  auto created = shell::EventLoop<WakeEvent>::create({accessory});
  if (!created) {
    call_slot(provided->prewarm_discard);
    return std::unexpected("event loop: " + created.error());
  }
  std::optional<shell::EventLoop<WakeEvent>> loop(std::move(*created));
  if (server) loop->attach(server);
  loop->core().set_control_flow(shell::flow::Wait{});
  platform::app_icon::launched(std::make_shared<WindowIconSink>());
  auto proxy = std::make_shared<ShellProxy>(loop->create_proxy());
  Windows windows(std::move(args), proxy, std::move(build), provided);
  // Links handed to the application while the windows start wait for the first listener.
  open_url::incoming::process_inbox().prepare();
  // Work sent to the main thread runs on a later turn of this loop, in the order sent.
  platform::main_queue::set_waker([proxy] { proxy->send_event(wake::MainQueue{}); });

  call_slot(provided->on_created, *loop);
  loop->run_app(windows);
  const bool lost = loop->core().server_lost;

  platform::main_queue::set_waker({});
  stop_following();
  loop.reset();
  call_slot(provided->interaction_flush);
  call_slot(provided->prewarm_discard);
  call_slot(provided->clipboard_shutdown);
  platform::ready_signal::clear();
  if (lost) return std::unexpected(std::string("event loop: lost the X display"));
  return {};
}

std::expected<void, std::string> run_application(SpecBuilder build, tooling::args::Args args, bool accessory) {
  return run_configured(std::move(build), std::move(args), accessory,
                        Services{.clipboard_shutdown = clipboard::native::shutdown});
}

}  // namespace event_loop

}  // namespace vorn::window
