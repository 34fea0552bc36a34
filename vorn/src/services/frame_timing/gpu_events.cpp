/*
 * Feeds one hook from two entry points: a start raises `waiting`, and the present that lowers it
 * again is the one reported.
 */
#include "vorn/src/services/frame_timing/gpu_events.h"

#include <atomic>
#include <mutex>

namespace vorn::frame_timing::gpu_events {
namespace {
std::once_flag hook_set;
std::function<void(Event)> hook;
std::atomic<bool> hook_ready{false};
std::atomic<bool> waiting{false};

void call(Event e) {
  if (hook_ready.load(std::memory_order_acquire)) hook(e);
}
}  // namespace

bool set_hook(std::function<void(Event)> h) {
  bool installed = false;
  std::call_once(hook_set, [&] {
    hook = std::move(h);
    // Stored last, with release: a thread whose acquire load in call() sees true also sees the
    // finished hook.
    hook_ready.store(true, std::memory_order_release);
    installed = true;
  });
  return installed;
}

void starting() {
  waiting.store(true);
  call(Event::Starting);
}

void presented() {
  if (!waiting.exchange(false)) return;
  call(Event::Presented);
}

}  // namespace vorn::frame_timing::gpu_events
