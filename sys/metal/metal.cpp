#include "sys/metal/metal.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/src/fatal.h"

namespace metal {

// ---- executor ----------------------------------------------------------------------------------

struct Executor::Impl {
  struct Job {
    std::shared_ptr<CommandBufferStatus> status;
    std::vector<std::function<void()>> work;
  };
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<Job> jobs;
  std::size_t steps = 0;  // runs granted to a paused executor
  bool paused = false, hung = false, quit = false, running_job = false;
  std::uint64_t completed = 0;
  bool fake = false;
  std::chrono::milliseconds fake_elapsed{0};
  std::atomic<std::uint32_t> refused{0};
  std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  std::thread thread;

  bool may_run() const { return !jobs.empty() && !hung && (!paused || steps > 0); }

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return quit || may_run(); });
      if (quit) return;
      if (paused) --steps;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      *job.status = CommandBufferStatus::Scheduled;
      running_job = true;
      changed.notify_all();
      lock.unlock();
      // Work runs without the lock: a signal takes it to wake the waiters.
      for (auto& w : job.work) w();
      lock.lock();
      running_job = false;
      *job.status = CommandBufferStatus::Completed;
      ++completed;
      changed.notify_all();
    }
  }
};

Executor::Executor() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

Executor::~Executor() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->quit = true;
  }
  impl_->changed.notify_all();
  impl_->thread.join();
}

void Executor::pause() {
  std::lock_guard lock(impl_->mutex);
  impl_->paused = true;
  impl_->steps = 0;
}

void Executor::resume() {
  std::lock_guard lock(impl_->mutex);
  impl_->paused = false;
  impl_->hung = false;
  impl_->changed.notify_all();
}

void Executor::hang() {
  std::lock_guard lock(impl_->mutex);
  impl_->hung = true;
}

bool Executor::can_progress() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->hung && !impl_->paused;
}

std::size_t Executor::step(std::size_t count) {
  std::unique_lock lock(impl_->mutex);
  if (impl_->hung) return 0;
  const std::uint64_t before = impl_->completed;
  const std::size_t runs = std::min(count, impl_->jobs.size());
  impl_->steps += runs;
  impl_->changed.notify_all();
  impl_->changed.wait(lock, [&] { return impl_->completed >= before + runs; });
  return runs;
}

void Executor::drain() {
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait(lock, [&] { return (impl_->jobs.empty() && !impl_->running_job) || impl_->paused || impl_->hung; });
}

std::size_t Executor::queued() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->jobs.size();
}

std::uint64_t Executor::completed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->completed;
}

void Executor::set_fake_clock(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->fake = on;
  impl_->fake_elapsed = std::chrono::milliseconds(0);
}

bool Executor::fake_clock() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->fake;
}

std::chrono::milliseconds Executor::fake_elapsed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->fake_elapsed;
}

std::uint64_t Executor::now_ns() const {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - impl_->origin).count());
}

void Executor::set_refused(Creation what, bool on) {
  const std::uint32_t bit = 1u << unsigned(what);
  if (on) impl_->refused |= bit;
  else impl_->refused &= ~bit;
}

bool Executor::refuses(Creation what) const { return impl_->refused & (1u << unsigned(what)); }

void Executor::enqueue(std::shared_ptr<CommandBufferStatus> status, std::vector<std::function<void()>> work) {
  std::lock_guard lock(impl_->mutex);
  *status = CommandBufferStatus::Committed;
  impl_->jobs.push_back({std::move(status), std::move(work)});
  impl_->changed.notify_all();
}

bool Executor::wait_for(const std::function<bool()>& done, std::uint64_t timeout_ms) {
  std::unique_lock lock(impl_->mutex);
  if (done()) return true;
  auto stuck = [&] { return impl_->hung || (impl_->paused && impl_->steps == 0); };
  if (impl_->fake) {
    // The fake clock: wait as long as the executor can get there; when it cannot, the whole
    // time-out passes at once.
    impl_->changed.wait(lock, [&] { return done() || stuck() || (impl_->jobs.empty() && !impl_->running_job); });
    if (done()) return true;
    impl_->fake_elapsed += std::chrono::milliseconds(timeout_ms);
    return false;
  }
  const auto limit = timeout_ms > std::uint64_t(365) * 24 * 3600 * 1000 ? std::chrono::milliseconds::max()
                                                                          : std::chrono::milliseconds(timeout_ms);
  if (limit == std::chrono::milliseconds::max()) {
    impl_->changed.wait(lock, done);
    return true;
  }
  return impl_->changed.wait_for(lock, limit, done);
}

void Executor::wait_scheduled(const std::shared_ptr<CommandBufferStatus>& status) {
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait(lock, [&] {
    return *status == CommandBufferStatus::Scheduled || *status == CommandBufferStatus::Completed || impl_->hung ||
           impl_->paused;
  });
}

void Executor::notify_all() { impl_->changed.notify_all(); }

CommandBufferStatus Executor::status_of(const std::shared_ptr<CommandBufferStatus>& status) const {
  std::lock_guard lock(impl_->mutex);
  return *status;
}

void Executor::locked(const std::function<void()>& f) const {
  std::lock_guard lock(impl_->mutex);
  f();
}

// ---- events, command buffers, queues --------------------------------------------------------------

std::uint64_t SharedEvent::signaled_value() const {
  std::uint64_t v = 0;
  executor_->locked([&] { v = value_; });
  return v;
}

bool SharedEvent::wait_until_signaled_value(std::uint64_t value, std::uint64_t timeout_ms) {
  return executor_->wait_for([&] { return value_ >= value; }, timeout_ms);
}

void SharedEvent::signal(std::uint64_t value) {
  executor_->locked([&] { value_ = std::max(value_, value); });
  executor_->notify_all();
}

void BlitCommandEncoder::copy_from_buffer(std::shared_ptr<Buffer> src, std::uint64_t src_offset,
                                          std::shared_ptr<Buffer> dst, std::uint64_t dst_offset, std::uint64_t size) {
  // Checked in 64 bits without wrapping: an offset past the end is already out.
  if (src_offset > src->length() || size > src->length() - src_offset || dst_offset > dst->length() ||
      size > dst->length() - dst_offset) {
    vorn::fatal("a copy past the end of a buffer");
  }
  owner_->add_work([src = std::move(src), src_offset, dst = std::move(dst), dst_offset, size] {
    if (size) std::memmove(dst->contents() + dst_offset, src->contents() + src_offset, size);
  });
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blit_command_encoder() {
  if (executor_->refuses(Creation::BlitEncoder)) return nullptr;
  return std::make_shared<BlitCommandEncoder>(this);
}

void CommandBuffer::encode_signal_event(std::shared_ptr<SharedEvent> event, std::uint64_t value) {
  add_work([event = std::move(event), value] { event->signal(value); });
}

void CommandBuffer::commit() {
  if (executor_->status_of(status_) != CommandBufferStatus::NotEnqueued) vorn::fatal("a command buffer committed twice");
  executor_->enqueue(status_, std::move(work_));
  work_.clear();
}

void CommandBuffer::wait_until_scheduled() { executor_->wait_scheduled(status_); }

CommandBufferStatus CommandBuffer::status() const { return executor_->status_of(status_); }

std::shared_ptr<CommandBuffer> CommandQueue::command_buffer_with_unretained_references() {
  if (executor_->refuses(Creation::CommandBuffer)) return nullptr;
  return std::make_shared<CommandBuffer>(executor_);
}

// ---- devices --------------------------------------------------------------------------------------

Device::Device(std::string name, bool unified)
    : name_(std::move(name)), unified_(unified), executor_(std::make_shared<Executor>()) {}

Device::~Device() = default;

void Device::refuse(Creation what, bool on) { executor_->set_refused(what, on); }

std::shared_ptr<CommandQueue> Device::new_command_queue() {
  if (executor_->refuses(Creation::CommandQueue)) return nullptr;
  return std::make_shared<CommandQueue>(executor_);
}

std::shared_ptr<SharedEvent> Device::new_shared_event() {
  if (executor_->refuses(Creation::SharedEvent)) return nullptr;
  return std::make_shared<SharedEvent>(executor_);
}

std::shared_ptr<Buffer> Device::new_buffer(std::uint64_t length) {
  if (executor_->refuses(Creation::Buffer)) return nullptr;
  return std::make_shared<Buffer>(length);
}

std::shared_ptr<Buffer> Device::new_buffer_with_bytes(std::span<const std::uint8_t> bytes) {
  auto buffer = new_buffer(bytes.size());
  if (buffer && !bytes.empty()) std::memcpy(buffer->contents(), bytes.data(), bytes.size());
  return buffer;
}

namespace {

std::mutex soft_devices_mutex;
std::map<std::string, std::vector<std::shared_ptr<Device>>>& soft_devices() {
  static auto* made = new std::map<std::string, std::vector<std::shared_ptr<Device>>>();
  return *made;
}

std::vector<std::shared_ptr<Device>> parse_soft_devices(std::string_view text) {
  std::vector<std::shared_ptr<Device>> out;
  while (!text.empty()) {
    const auto end = text.find(';');
    std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (item.empty()) continue;
    const auto colon = item.rfind(':');
    std::string_view name = item.substr(0, colon);
    const bool unified = colon == std::string_view::npos || item.substr(colon + 1) != "discrete";
    out.push_back(std::make_shared<Device>(std::string(name), unified));
  }
  return out;
}

std::mutex os_version_mutex;
std::optional<std::string>& os_version_value() {
  static std::optional<std::string> value = std::string("15.4.1");
  return value;
}

}  // namespace

std::vector<std::shared_ptr<Device>> copy_all_devices() {
  const char* env = std::getenv("VORN_SOFT_METAL_DEVICES");
  const std::string key = env ? env : "Vorn Soft Metal:unified";
  std::lock_guard lock(soft_devices_mutex);
  auto& made = soft_devices();
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, parse_soft_devices(key)).first;
  return it->second;
}

std::optional<std::string> os_product_version() {
  std::lock_guard lock(os_version_mutex);
  return os_version_value();
}

void set_os_product_version(std::optional<std::string> version) {
  std::lock_guard lock(os_version_mutex);
  os_version_value() = std::move(version);
}

}  // namespace metal
