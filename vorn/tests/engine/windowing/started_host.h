#pragma once
// A window host of a model's main window, started as the event loop starts one (not yet opened),
// and an X11 shell on a test's server, opened once the server takes connections.
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sys/window_shell/x11/shell.h"
#include "vorn/src/engine/windowing/services.h"
#include "vorn/src/host/window_host/host.h"

namespace vorn::window::test_host {

class QuietProxy final : public EventLoopProxy {
 public:
  bool send_event(WakeEvent) override { return true; }
};

// `title`, `view` and `size` make the model's window; `options` are the command line's;
// `services` is what the run provides the host.
template <class M>
std::unique_ptr<host::HostCore> started_host(std::string title, std::function<el::El(const M&, runtime::cx::Cx&)> view,
                                             std::array<float, 2> size, std::vector<std::string> options,
                                             std::optional<app::AppHandle<M>>* handle = nullptr,
                                             Services services = {}) {
  app::AppSpec<M> spec;
  spec.title = std::move(title);
  spec.init = [] { return M{}; };
  spec.view = std::move(view);
  spec.size = size;
  app::App<M> application(std::move(spec));
  application.open_at_start = false;
  if (handle) handle->emplace(application.handle());
  host::install<M>();
  windows::StartContext context{std::make_shared<QuietProxy>(), nullptr, 0, false, true,
                                std::make_shared<const Services>(std::move(services))};
  auto args = tooling::args::Args::parse_split(std::move(options)).first;
  auto started = app::window_start<M>(app::WindowSpec<M>::from_app("main", std::move(application)),
                                     handle::WindowHandle("main"), true, args, context);
  return std::unique_ptr<host::HostCore>(static_cast<host::HostCore*>(started.release()));
}

inline std::expected<std::unique_ptr<sys::window_shell::x11::Shell>, std::string> open_x11(const std::string& display) {
  auto opened = sys::window_shell::x11::Shell::open(display.c_str());
  for (int i = 0; i < 40 && !opened; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    opened = sys::window_shell::x11::Shell::open(display.c_str());
  }
  return opened;
}

}  // namespace vorn::window::test_host
