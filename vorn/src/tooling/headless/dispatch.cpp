/*
 * Takes the declared windows from a flattened, validated list to one outcome: their keys printed,
 * a desktop run of them all, one window run headless, or one opened by the event loop. User
 * mistakes end the run through `args::die`, while the returned error carries failures of the run
 * itself. The windows a headless run leaves out are stored as drains in a process-wide list, which
 * must be filled before the chosen window starts.
 */
#include "vorn/src/tooling/headless/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <utility>

#include "base/src/quoted.h"
#include "vorn/src/tooling/interaction/gate.h"
#include "vorn/src/engine/windowing/event_loop.h"
#include "vorn/src/engine/windowing/services.h"

namespace vorn::tooling {

// `displays` needs at least one entry when the chosen window runs headless, since the scale is
// read from it.
std::expected<void, std::string> headless_window(std::vector<windows::AnyWindowSpec> specs,
                                                 std::vector<windows::Display> displays, args::Args options,
                                                 bool accessory) {
  std::vector<windows::AnyWindowSpec> list = windows::flatten(std::move(specs));
  if (auto valid = windows::validate(list); !valid) args::die(valid.error());
  // Listing comes before the choice, so it works with an unknown `--window` and prints nothing for
  // an empty list.
  if (options.list_windows) {
    for (const auto& window : list) std::printf("%s\n", window->key().c_str());
    std::fflush(stdout);
    return {};
  }
  // Without `--window` the index stays 0, the first window after flattening.
  std::size_t index = 0;
  if (options.window) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& w) { return w->key() == *options.window; });
    if (found == list.end()) args::die("no window " + vorn::quoted(*options.window) + "; use --list-windows");
    index = std::size_t(found - list.begin());
  } else if (list.empty()) {
    args::die("the app created no windows");
  }
  // The motion gate samples one runtime; a desktop runs several. Set but empty still asks for it.
  if (options.desktop && std::getenv("VORN_MOTION_GATE") != nullptr) {
    args::die("VORN_MOTION_GATE samples single-window runs; drop --desktop");
  }
  if (options.desktop) {
    if (!headless::desktop_runner) return std::unexpected(std::string("--desktop: not built yet"));
    interaction::gate::decide(true);
    headless::desktop_runner(std::move(list), index, std::move(options), accessory);
    return {};
  }

  windows::AnyWindowSpec chosen = std::move(list[index]);
  // The move left an empty slot at `index`; erasing it keeps the drain loop below from calling
  // through a null pointer.
  list.erase(list.begin() + std::ptrdiff_t(index));
  args::Args resolved = chosen->resolve_args(std::move(options));
  if (resolved.wants_headless()) {
    for (auto& other : list) {
      if (std::function<void()> drain = other->unshown()) headless::unshown_windows().push_back(std::move(drain));
    }
    // The first display stands in when none is marked primary.
    const windows::Display* display = &displays.front();
    for (const auto& d : displays) {
      if (d.primary) {
        display = &d;
        break;
      }
    }
    return chosen->headless(std::move(resolved), static_cast<float>(display->scale));
  }
  // Whatever displays the loop offers, its window list is the chosen window alone.
  window::SpecBuilder build = [only = std::move(chosen)](std::vector<windows::Display>) mutable {
    std::vector<windows::AnyWindowSpec> one;
    // The first call gives the window away, so a later call returns an empty list.
    if (only) one.push_back(std::move(only));
    return one;
  };
  return window::event_loop::run_configured(std::move(build), std::move(resolved), accessory, {});
}

namespace headless {

std::vector<std::function<void()>>& unshown_windows() {
  // One list per process, built on first use and shared by reference with the loop's drain.
  static std::vector<std::function<void()>> drains;
  return drains;
}

}  // namespace headless

}  // namespace vorn::tooling
