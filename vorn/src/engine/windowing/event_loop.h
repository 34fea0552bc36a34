#pragma once
// All windows of the application run on one event loop on the main thread. `Windows` is the
// shell's handler: it owns every window host, creates them at the first resume, routes window
// and wake events to them, chooses poll, wait-until or wait after every batch, handles the Dock
// reopen for all windows at once and ends the loop when no host keeps it.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/window_shell/window_shell.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/any_host.h"
#include "vorn/src/engine/windowing/erased_window.h"
#include "vorn/src/engine/windowing/wake_event.h"

namespace vorn::window {

struct Services;

// Turns the monitors into window specs; called once, at the first resume.
using SpecBuilder = std::move_only_function<std::vector<windows::AnyWindowSpec>(std::vector<windows::Display>)>;

// The shell's proxy seen through the window layer's interface.
class ShellProxy final : public EventLoopProxy {
 public:
  explicit ShellProxy(sys::window_shell::EventLoopProxy<WakeEvent> inner) : inner_(std::move(inner)) {}
  bool send_event(WakeEvent event) override { return inner_.send_event(std::move(event)); }

 private:
  sys::window_shell::EventLoopProxy<WakeEvent> inner_;
};

class Windows final : public sys::window_shell::ApplicationHandler<WakeEvent> {
 public:
  // `services`: what the run provides, handed to every host it starts (none: an empty record).
  Windows(tooling::args::Args args, std::shared_ptr<EventLoopProxy> proxy, SpecBuilder build,
          std::shared_ptr<const Services> services = nullptr);

  void new_events(Loop& loop, sys::window_shell::StartCause cause) override;
  void resumed(Loop& loop) override;
  void window_event(Loop& loop, sys::window_shell::WindowId id, const sys::window_shell::WindowEvent& event) override;
  void user_event(Loop& loop, WakeEvent event) override;
  void about_to_wait(Loop& loop) override;
  void exiting(Loop& loop) override;

  // Drops finished hosts; ends the loop when no remaining host keeps it.
  void cleanup(Loop& loop);

  const std::vector<std::unique_ptr<AnyHost>>& hosts() const { return hosts_; }

 private:
  void first_resume(Loop& loop);
  void reopen(Loop& loop);

  tooling::args::Args args_;
  std::shared_ptr<EventLoopProxy> proxy_;
  std::vector<std::unique_ptr<AnyHost>> hosts_;  // a finished host leaves its slot empty
  windows::GpuCell gpu_ = std::make_shared<std::weak_ptr<render::Gpu>>();
  std::optional<SpecBuilder> build_;
  std::shared_ptr<const Services> services_;
  bool terminated_ = false;  // cleanup terminated every host as it ended the loop
};

namespace event_loop {

// Checks the session, creates the loop and runs it until no window keeps it. `services`: what
// the application provides; the display server's part is added when the loop opens one.
std::expected<void, std::string> run_configured(SpecBuilder build, tooling::args::Args args, bool accessory,
                                                Services services);
// An application's run of the loop: `run_configured` with what an application provides (its
// windows reach the system's clipboard through the worker, which ends with the loop).
std::expected<void, std::string> run_application(SpecBuilder build, tooling::args::Args args, bool accessory);

}  // namespace event_loop

}  // namespace vorn::window
