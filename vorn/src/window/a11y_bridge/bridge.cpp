/*
 * Parks what the platform asks in a shared inbox and replays it into the runtime when the host
 * calls in. Both handlers and the link hold the same Shared: a handler writes under its mutex and
 * then calls the waker, and `receive` empties the inbox and acts on it. In the other direction
 * `sync` asks the runtime for a tree update and passes it to the platform adapter. `receive` and
 * `sync` both go through `start`, so the runtime's accessibility state is reset before the first
 * exchange, whichever comes first.
 */
#include "vorn/src/window/a11y_bridge/bridge.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "base/src/quoted.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::a11y {

namespace {

// -1: not read yet; 0 off; 1 on.
std::atomic<int> log_state{-1};

void write_line(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

}  // namespace

// The null test comes first because a string_view cannot be built from null. The whole text is
// compared, so "00" and "false" turn logging on too.
bool log_setting(const char* value) { return value && std::string_view(value) != "0"; }

bool log() {
  int state = log_state.load(std::memory_order_acquire);
  if (state < 0) {
    int fresh = log_setting(std::getenv("VORN_A11Y_LOG")) ? 1 : 0;
    // Only the first reader decides; a racing reader takes its answer.
    log_state.compare_exchange_strong(state, fresh, std::memory_order_acq_rel);
    // A successful exchange leaves `state` at -1, so the value is loaded again. If `set_log`
    // stored 1 in between, the exchange fails and that 1 stands over the environment.
    state = log_state.load(std::memory_order_acquire);
  }
  return state == 1;
}

void set_log(bool on) { log_state.store(on ? 1 : 0, std::memory_order_release); }

void Activation::request_initial_tree() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->inbox.activate = true;
  }
  // Called after the lock is released, so a waker that runs `take` on this thread does not
  // deadlock.
  if (shared_->waker) shared_->waker();
}

void Actions::do_action(ActionRequest request) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->inbox.requests.push_back(std::move(request));
  }
  if (shared_->waker) shared_->waker();
}

Inbox AccessibilityLink::take() {
  std::lock_guard lock(shared_->mutex);
  // Activation and requests leave in one locked step; whatever arrives later lands in the fresh
  // inbox and brings its own wake.
  return std::exchange(shared_->inbox, Inbox{});
}

void AccessibilityLink::start(runtime::Runtime& rt) {
  if (started_) return;
  started_ = true;
  rt.a11y_state.reset();
}

bool AccessibilityLink::receive(runtime::Runtime& rt, std::string_view window_name) {
  start(rt);
  Inbox inbox = take();
  if (inbox.activate) {
    rt.a11y_activate(std::string(window_name));
    if (log()) write_line("vorn: a11y " + quoted(window_name) + ": activated");
  }
  bool queued = false;
  for (const ActionRequest& request : inbox.requests) {
    const bool done = rt.a11y_action(request);
    // `done` is computed before the "or", so a request still reaches the runtime after an earlier
    // one was queued. Activation alone returns false.
    queued = queued || done;
    if (log())
      write_line(fmt::format("vorn: a11y {}: {} on {} {}", quoted(window_name), action_name(request.action),
                             request.target, done ? "queued" : "refused"));
  }
  return queued;
}

std::optional<Adapter> Adapter::create(const PlatformFactory& platform, std::function<void()> waker) {
  auto shared = std::make_shared<Shared>();
  shared->waker = std::move(waker);
  std::unique_ptr<PlatformAdapter> made =
      platform ? platform(std::make_shared<Activation>(shared), std::make_shared<Actions>(shared)) : nullptr;
  if (!made) return std::nullopt;
  return Adapter(std::move(made), AccessibilityLink(std::move(shared)));
}

void Adapter::sync(runtime::Runtime& rt) {
  link_.start(rt);
  const bool logging = log();
  const auto began = logging ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  std::optional<TreeUpdate> update = rt.a11y_update();
  if (!update) return;
  if (logging) {
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count();
    write_line(fmt::format("vorn: a11y update: {} nodes in {} us", update->nodes.size(), us));
  }
  // The update is moved away here, so its nodes are counted for the log before this.
  send(std::move(*update));
}

void Adapter::send(TreeUpdate update) { platform_->update_if_active(std::move(update)); }

void Adapter::focus(bool focused) { platform_->focus(focused); }

void Adapter::window_origin(std::array<int32_t, 2> origin) { platform_->window_origin(origin); }

void Adapter::shown(bool shown) { platform_->shown(shown); }

}  // namespace vorn::a11y
