#pragma once
// Lets code that holds a window's key post wake events to the event loop. Events sent before
// the window start binds the handle wait in order and are delivered by `bind`.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/engine/windowing/event_loop_proxy.h"
#include "vorn/src/engine/windowing/wake_event.h"

namespace vorn::window::handle {

// Builds the event once the window's index is known.
using Maker = std::move_only_function<WakeEvent(size_t index)>;

struct Binding {
  std::shared_ptr<EventLoopProxy> proxy;
  size_t index = 0;
};

// Shared between every clone of a handle; everything behind the one mutex.
class NativeWindow {
 public:
  void send(Maker maker);
  void bind(std::shared_ptr<EventLoopProxy> proxy, size_t index);
  std::vector<WakeEvent> take_headless();
  bool headless_pending() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Binding> binding_;
  std::vector<Maker> pending_;
};

class WindowHandle {
 public:
  explicit WindowHandle(std::string key);

  // Any thread: delivers at once when bound, else queues the maker.
  void send(Maker maker) const { native_->send(std::move(maker)); }
  // Main thread: flushes the queued makers through `proxy` with `index`, in order, then keeps
  // the new binding in place of any previous one.
  void bind(std::shared_ptr<EventLoopProxy> proxy, size_t index) const {
    native_->bind(std::move(proxy), index);
  }
  // A headless window has no host list: the queued makers become events with index 0.
  std::vector<WakeEvent> take_headless() const { return native_->take_headless(); }
  bool headless_pending() const { return native_->headless_pending(); }

  const std::string& key() const { return *key_; }

 private:
  std::shared_ptr<NativeWindow> native_;
  std::shared_ptr<const std::string> key_;
};

}  // namespace vorn::window::handle
