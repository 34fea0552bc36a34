#pragma once
// Declared windows of different model types in one list: each is an `ErasedWindow` the event
// loop starts in order, keyed by its window key.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/windowing/any_host.h"
#include "vorn/src/engine/windowing/event_loop_proxy.h"

namespace vorn::render { struct Gpu; }
namespace vorn::desktop::window { class Member; }
namespace vorn::window { struct Services; }

namespace vorn::windows {

// One monitor as the window-spec builder sees it.
struct Display {
  std::optional<std::string> name;
  uint32_t id = 0;
  int32_t x = 0, y = 0;            // physical pixels
  uint32_t width = 0, height = 0;  // physical pixels
  double scale = 1;
  bool primary = false;
  friend bool operator==(const Display&, const Display&) = default;
};

// All windows draw with one GPU: the loop keeps a weak reference every host may fill or read.
using GpuCell = std::shared_ptr<std::weak_ptr<render::Gpu>>;

struct StartContext {
  std::shared_ptr<window::EventLoopProxy> proxy;
  GpuCell gpu;
  size_t index = 0;
  bool flag = false;  // always false from the event loop
  bool selected = false;  // this spec's key is the selected one (`--window`, else the first)
  std::shared_ptr<const window::Services> services;  // what the run provides (none: nothing)
};

class ErasedWindow;
using AnyWindowSpec = std::unique_ptr<ErasedWindow>;

class ErasedWindow {
 public:
  virtual ~ErasedWindow() = default;
  virtual std::string key() const = 0;
  // Moves out the windows this window's builder added, leaving none.
  virtual std::vector<AnyWindowSpec> take_windows() = 0;
  // The options this window runs with: its preset arguments, once, in place of the launch's.
  virtual tooling::args::Args resolve_args(tooling::args::Args launch) = 0;
  // Runs this window alone in the headless loop.
  virtual std::expected<void, std::string> headless(tooling::args::Args options, float scale) = 0;
  // For a headless run that draws another window: this window's model, built and kept by the
  // returned drain, which applies the updates queued through the window's handle (window
  // requests are dropped). Empty when the window has no model to keep.
  virtual std::function<void()> unshown() { return {}; }
  // Builds this window as a member of the virtual desktop at the desktop's pixel scale; none when
  // no desktop support is installed for the window's model type.
  virtual std::shared_ptr<vorn::desktop::window::Member> desktop(tooling::args::Args options, bool selected, float scale) = 0;
  // Starts the window's host; none when the window starts no host.
  virtual std::unique_ptr<window::AnyHost> start(tooling::args::Args options, StartContext& context) = 0;
};

// Pre-order: each spec, then the windows its builder added, flattened.
std::vector<AnyWindowSpec> flatten(std::vector<AnyWindowSpec> specs);
// The first empty or repeated key fails: "empty or duplicate window key: " and the key quoted.
std::expected<void, std::string> validate(const std::vector<AnyWindowSpec>& specs);

}  // namespace vorn::windows
