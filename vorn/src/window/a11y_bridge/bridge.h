#pragma once
// The bridge between a window's runtime and its platform adapter. The platform calls in on its own
// thread at any time; the bridge only parks what it asks in a guarded inbox and wakes the window.
// On the main thread the host hands the inbox to the runtime (`AccessibilityLink::receive`) and,
// after every turn of the event loop, sends what changed (`Adapter::sync`).
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "sys/a11y_model/model.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::a11y {

// Whether diagnostics are on: `VORN_A11Y_LOG` set to anything but exactly "0" (an empty value
// turns them on). Read once per process.
bool log();
// The rule `log` applies to the variable's value (null when unset).
bool log_setting(const char* value);
// Turns diagnostics on or off regardless of the environment (tools and tests).
void set_log(bool on);

struct Inbox {
  std::vector<ActionRequest> requests;  // in arrival order
  bool activate = false;
};

struct Shared {
  std::function<void()> waker;  // makes the host deliver the window's accessibility wake; any thread
  std::mutex mutex;
  Inbox inbox;
};

class Activation : public ActivationHandler {
 public:
  explicit Activation(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void request_initial_tree() override;

 private:
  std::shared_ptr<Shared> shared_;
};

class Actions : public ActionHandler {
 public:
  explicit Actions(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  void do_action(ActionRequest request) override;

 private:
  std::shared_ptr<Shared> shared_;
};

class AccessibilityLink {
 public:
  explicit AccessibilityLink(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  // Carries the inbox into the runtime: activation, then each request as a queued action. True
  // when at least one request was queued (the window then redraws).
  bool receive(runtime::Runtime& rt, std::string_view window_name);
  // The inbox's content, leaving it empty.
  Inbox take();
  // The first call on a new link drops whatever accessibility state the runtime held, so a new
  // adapter never continues from what an earlier one was sent.
  void start(runtime::Runtime& rt);

 private:
  std::shared_ptr<Shared> shared_;
  bool started_ = false;
};

// Makes a window's platform adapter around the two handlers; none when the window cannot have one.
using PlatformFactory = std::function<std::unique_ptr<PlatformAdapter>(std::shared_ptr<ActivationHandler>,
                                                                       std::shared_ptr<ActionHandler>)>;

class Adapter {
 public:
  // The window's adapter, or none: the window then runs without accessibility.
  static std::optional<Adapter> create(const PlatformFactory& platform, std::function<void()> waker);
  // After every turn of the event loop: sends what changed since the last update.
  void sync(runtime::Runtime& rt);
  void send(TreeUpdate update);
  void focus(bool focused);
  // The window moved on the screen: its top left in points.
  void window_origin(std::array<int32_t, 2> origin);
  // The window was shown or hidden.
  void shown(bool shown);
  AccessibilityLink& link() { return link_; }

 private:
  Adapter(std::unique_ptr<PlatformAdapter> platform, AccessibilityLink link)
      : platform_(std::move(platform)), link_(std::move(link)) {}
  std::unique_ptr<PlatformAdapter> platform_;
  AccessibilityLink link_;
};

}  // namespace vorn::a11y
