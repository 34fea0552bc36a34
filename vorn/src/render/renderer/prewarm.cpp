/*
 * Builds one Gpu and Renderer on a worker thread and passes them to whoever asks first, through a
 * mutex-guarded slot. Slot::start launches body and moves the state from Idle to Running. take and
 * discard both go through close, which marks the slot Closed and moves the thread and its future
 * out, so the join happens without the lock held.
 */
#include "vorn/src/render/renderer/prewarm.h"

#include <pthread.h>

#include <future>
#include <mutex>
#include <thread>

#include "vorn/src/services/frame_timing/gpu_events.h"
#include "vorn/src/render/renderer/renderer.h"

namespace vorn::render::prewarm {

Prewarmed::Prewarmed(Gpu g, std::unique_ptr<Renderer> r) : gpu(std::move(g)), renderer(std::move(r)) {}
Prewarmed::Prewarmed(Prewarmed&&) noexcept = default;
Prewarmed::~Prewarmed() = default;

namespace {

struct Global {
  std::mutex mutex;
  State state = State::Idle;
  std::thread thread;
  std::future<std::optional<Prewarmed>> result;
};
Global& global() {
  static Global g;
  return g;
}

std::optional<Prewarmed> body() {
  pthread_setname_np(pthread_self(), "vorn-gpu-prewarm");
  frame_timing::gpu_events::starting();
  auto g = Gpu::try_for(Gpu::instance_for(0, true), nullptr, 0, false);
  if (!g) return std::nullopt;
  // The renderer is built from g->device, so this must come before *g is moved into the result.
  auto renderer = std::make_unique<Renderer>(g->device, gpu::TextureFormat::Bgra8Unorm);
  return Prewarmed{std::move(*g), std::move(renderer)};
}

// Closes the slot and hands back a running thread with its result, to wait for outside the lock.
std::pair<std::thread, std::future<std::optional<Prewarmed>>> close() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  // Closing an Idle slot also counts: a later start then does nothing, and a second close gets an
  // empty pair.
  const State was = std::exchange(g.state, State::Closed);
  if (was != State::Running) return {};
  return {std::move(g.thread), std::move(g.result)};
}

}  // namespace

void Slot::start() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  if (g.state != State::Idle) return;
  try {
    std::packaged_task<std::optional<Prewarmed>()> task(body);
    g.result = task.get_future();
    g.thread = std::thread(std::move(task));
    g.state = State::Running;
  } catch (const std::system_error&) {
    g.state = State::Closed;  // windows make their own GPU objects
  }
}

std::optional<Prewarmed> take() {
  auto [thread, result] = close();
  if (!thread.joinable()) return std::nullopt;
  thread.join();
  try {
    // get rethrows whatever body threw on the worker.
    return result.get();
  } catch (...) {
    return std::nullopt;  // a failed prewarm yields nothing
  }
}

void discard() {
  auto [thread, result] = close();
  // Leaving the scope after the join destroys the future and with it the unused result.
  if (thread.joinable()) thread.join();
}

State state() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  return g.state;
}

void reset_for_tests() {
  discard();
  auto& g = global();
  std::lock_guard lock(g.mutex);
  g.state = State::Idle;
}

}  // namespace vorn::render::prewarm
