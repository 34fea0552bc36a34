/*
 * Holds makers until a binding exists, then turns each into an event with the bound index. One
 * mutex covers the queue and the binding, so `send` finds either no binding or a queue already
 * flushed.
 */
#include "vorn/src/engine/windowing/window_handle.h"

#include <utility>

namespace vorn::window::handle {

void NativeWindow::send(Maker maker) {
  std::lock_guard lock(mutex_);
  if (!binding_) {
    pending_.push_back(std::move(maker));
    return;
  }
  // A loop that is gone drops the event quietly.
  (void)binding_->proxy->send_event(maker(binding_->index));
}

void NativeWindow::bind(std::shared_ptr<EventLoopProxy> proxy, size_t index) {
  std::lock_guard lock(mutex_);
  // Queued makers go out before `binding_` is set and under the lock, so a concurrent `send`
  // cannot overtake them.
  for (Maker& maker : pending_) (void)proxy->send_event(maker(index));
  pending_.clear();
  binding_ = Binding{std::move(proxy), index};
}

std::vector<WakeEvent> NativeWindow::take_headless() {
  std::vector<Maker> makers;
  {
    std::lock_guard lock(mutex_);
    // Taking the list out lets the makers run below without the lock.
    makers = std::exchange(pending_, {});
  }
  std::vector<WakeEvent> events;
  events.reserve(makers.size());
  for (Maker& maker : makers) events.push_back(maker(0));
  return events;
}

bool NativeWindow::headless_pending() const {
  std::lock_guard lock(mutex_);
  return !pending_.empty();
}

WindowHandle::WindowHandle(std::string key)
    : native_(std::make_shared<NativeWindow>()),
      key_(std::make_shared<const std::string>(std::move(key))) {}

}  // namespace vorn::window::handle
