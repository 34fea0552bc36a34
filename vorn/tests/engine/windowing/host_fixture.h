#pragma once
// A model's window over the memory shell, for the window host's tests: a model of coloured bars
// (one may grow in, a label may follow), its host started as the event loop starts it, and a proxy
// that keeps the wake-ups the host sends.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/vblank/vblank.h"
#include "sys/window_shell/virtual_shell.h"
#include "vorn-motion/src/transition.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/windowing/services.h"
#include "vorn/src/host/window_host/host.h"

namespace vorn::window::host_test {

namespace shell = sys::window_shell;

struct Bars {
  int bars = 1;
  bool label = false;  // a line of text after the bars
  bool grown = false;  // one more bar, which grows in
};

inline el::El bars_view(const Bars& model, runtime::cx::Cx&) {
  el::El root = el::group().w_full().h_full();
  root.visual.fill = color::Color{0.1f, 0.1f, 0.12f, 1};
  for (int i = 0; i < model.bars; ++i) {
    el::El bar = el::group().w(20).h(20);
    bar.visual.fill = color::Color{0.8f, 0.3f, 0.2f, 1};
    root = std::move(root).child(std::move(bar));
  }
  if (model.grown) {
    vorn_motion::transition::Transition grow;
    grow.enter_spring = vorn_motion::spring::Spring{0.4f, 0};
    grow.enter.scale = 0.5f;
    el::El bar = el::group().w(20).h(20).transition(grow);
    bar.visual.fill = color::Color{0.2f, 0.8f, 0.3f, 1};
    root = std::move(root).child(std::move(bar));
  }
  if (model.label) root = std::move(root).child(el::text("Released and back"));
  return root;
}

class Proxy final : public EventLoopProxy {
 public:
  bool send_event(WakeEvent event) override {
    sent.push_back(event);
    return true;
  }
  std::vector<WakeEvent> sent;
};

struct Fixture {
  std::shared_ptr<shell::VirtualShell> vshell = std::make_shared<shell::VirtualShell>();
  shell::Core loop;
  std::shared_ptr<Proxy> proxy = std::make_shared<Proxy>();
  std::optional<app::AppHandle<Bars>> handle;
  std::unique_ptr<host::HostCore> host;

  // `adjust` changes the window's builder and `prepare` the shell before the host starts;
  // `services` is what the run provides the host.
  explicit Fixture(bool open_at_start = true, bool hide_on_close = false, bool release_on_hide = false,
                   std::vector<std::string> options = {}, const std::function<void(app::App<Bars>&)>& adjust = {},
                   const std::function<void(shell::VirtualShell&)>& prepare = {}, Services services = {}) {
    if (prepare) prepare(*vshell);
    // Display links tick only when a test says so.
    vblank::set_tick_thread(false);
    app::AppSpec<Bars> spec;
    spec.title = "Bars";
    spec.init = [] { return Bars{}; };
    spec.view = bars_view;
    spec.size = {200, 100};
    app::App<Bars> application(std::move(spec));
    application.open_at_start = open_at_start;
    application.hide_on_close = hide_on_close;
    application.release_on_hide = release_on_hide;
    if (adjust) adjust(application);
    handle.emplace(application.handle());
    host::install<Bars>();
    windows::StartContext context{proxy, nullptr, 0, false, true, std::make_shared<const Services>(std::move(services))};
    options.insert(options.begin(), {"--scale", "1"});
    auto args = tooling::args::Args::parse_split(std::move(options)).first;
    auto started = app::window_start<Bars>(app::WindowSpec<Bars>::from_app("main", std::move(application)),
                                          handle::WindowHandle("main"), true, args, context);
    host.reset(static_cast<host::HostCore*>(started.release()));
    loop.shell = vshell.get();
    host->resumed(loop);
  }
  explicit Fixture(Services services) : Fixture(true, false, false, {}, {}, {}, std::move(services)) {}
  ~Fixture() {
    host.reset();
    vblank::set_tick_thread(true);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
  const shell::VirtualShell::Window* window() const {
    return host->window() ? vshell->window(host->window()->id) : nullptr;
  }
};

inline const std::vector<shell::Monitor> kOneScreen{{"screen", 1, 0, 0, 1920, 1080, 1, 60'000}};

// Turns the window's frames `count` times, a display-link tick apart.
inline void turn_frames(Fixture& f, int count) {
  for (int i = 0; i < count; ++i) {
    f.loop.now += std::chrono::milliseconds(16);
    f.host->user_event(f.loop, wake::DrawNow{0});
    f.host->about_to_wait(f.loop);
  }
}

inline std::array<int32_t, 4> window_frame(const shell::VirtualShell::Window& w) {
  return {w.x, w.y, int32_t(w.width), int32_t(w.height)};
}


}  // namespace vorn::window::host_test
