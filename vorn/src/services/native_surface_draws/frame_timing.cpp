/*
 * Follows submitted frames to their completion and reports it to the surfaces, with GPU times when
 * the frame held a timing slot. A work-done callback either reports at once or submits a second
 * piece of work that resolves and maps the timestamps, whose map callback then reports. A detached
 * thread sleeps on the Kick channel and polls the device while such callbacks are outstanding.
 * Slots and kicks are captured by the callbacks, so their lifetime follows the work.
 */
#include "vorn/src/services/native_surface_draws/frame_timing.h"

#include <pthread.h>

#include <system_error>

#include "base/src/fatal.h"

namespace vorn::native_surface::pipeline {

TimingPool::TimingPool(const gpu::Device& device)
    : queries(device.create_query_set("video frame timestamps", 2 * SLOTS)) {
  // Each entry is the first query of a pair: 0, 2, up to 14. A slot owns that index and the next.
  for (uint32_t i = 0; i < SLOTS; ++i) free.push_back(2 * i);
}

std::shared_ptr<TimingSlot> TimingSlot::take(const std::shared_ptr<TimingPool>& pool) {
  std::lock_guard lock(pool->mutex);
  // Running out is normal under load; the caller then draws the frame untimed.
  if (pool->free.empty()) return nullptr;
  auto slot = std::make_shared<TimingSlot>();
  slot->pool = pool;
  slot->index = pool->free.back();
  pool->free.pop_back();
  return slot;
}

TimingSlot::~TimingSlot() {
  std::lock_guard lock(pool->mutex);
  pool->free.push_back(index);
}

void Kick::send() const {
  {
    std::lock_guard lock(channel_->mutex);
    // A flag rather than a count: several kicks before the thread wakes merge into one round of
    // polling.
    channel_->pending = true;
  }
  channel_->wake.notify_one();
}

Kick::~Kick() {
  {
    std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
  }
  channel_->wake.notify_one();
}

std::shared_ptr<Kick> Kick::start(const gpu::Device& device) {
  auto channel = std::make_shared<Channel>();
  // The thread polls only for callbacks meant for any thread: the renderer's own stay for its
  // polls. It polls between a kick and the moment nothing of that kind is left, every 1 ms.
  auto loop = [channel, device] {
    // The thread holds its own references to the channel and the device, so both outlive the
    // handles after the detach.
    pthread_setname_np(pthread_self(), "vorn-video-comp");
    for (;;) {
      {
        std::unique_lock lock(channel->mutex);
        channel->wake.wait(lock, [&] { return channel->pending || channel->closed; });
        // Pending is tested before closed is obeyed, so a kick sent just before the last handle
        // went is still served.
        if (!channel->pending) return;  // closed: every sender has gone
        channel->pending = false;
      }
      for (;;) {
        const gpu::PollResult polled = device.poll(gpu::PollType{false, std::nullopt, std::nullopt, true});
        // A failed poll ends the thread for good; later kicks then wake nobody.
        if (!polled) return;
        if (*polled == gpu::PollStatus::QueueEmpty) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  };
  try {
    std::thread(std::move(loop)).detach();
  } catch (const std::system_error&) {
    fatal("video completion thread");
  }
  return std::shared_ptr<Kick>(new Kick(std::move(channel)));
}

namespace {

uint64_t little_endian_u64(const uint8_t* p) {
  uint64_t v = 0;
  // Starts at the highest byte: 01 02 followed by six zeros gives 0x0201.
  for (int b = 7; b >= 0; --b) v = v << 8 | p[b];
  return v;
}

void report_all(std::vector<TimingReport>& reports, std::chrono::steady_clock::time_point done,
                std::optional<std::pair<double, double>> gpu_times) {
  for (TimingReport& r : reports) {
    FrameTiming timing = r.timing;
    timing.completed = done;
    if (gpu_times) {
      timing.gpu_begin = gpu_times->first;
      timing.gpu_end = gpu_times->second;
    }
    r.surface.report(timing);
  }
}

// Once the frame's work is done: resolve the slot's two timestamps, read them back, and report.
void read_back(const gpu::Device& device, const gpu::Queue& queue, const std::shared_ptr<Kick>& kick,
               std::shared_ptr<TimingSlot> slot, const gpu::Buffer& resolved, const gpu::Buffer& readback,
               double scale, std::vector<TimingReport> reports) {
  // Taken before the readback is submitted, so that the reported completion does not include the
  // readback's own time.
  const auto done = std::chrono::steady_clock::now();
  auto encoder = device.create_command_encoder("video timestamps");
  encoder.resolve_query_set(slot->pool->queries, slot->index, 2, resolved, 0);
  encoder.copy_buffer_to_buffer(resolved, 0, readback, 0, 16);
  encoder.map_buffer_on_submit(
      readback, gpu::MapMode::Read,
      [readback, slot = std::move(slot), scale, done, reports = std::move(reports)](gpu::MapStatus status) mutable {
        std::optional<std::pair<double, double>> times;
        if (status == gpu::MapStatus::Success) {
          const auto bytes = readback.mapped_range();
          if (bytes.size() < 16) fatal("mapped timestamps");
          const uint64_t t0 = little_endian_u64(bytes.data()), t1 = little_endian_u64(bytes.data() + 8);
          // Times that run backwards or an end of zero are dropped; the frame is still reported as
          // complete, just without GPU times.
          if (t1 >= t0 && t1 != 0) times = std::pair{double(t0) * scale, double(t1) * scale};
          readback.unmap();
        }
        // Lets go of the pair before the surfaces' callbacks run, so a slow callback does not hold
        // it. It returns to the pool once the renderer has dropped its reference too.
        slot.reset();
        report_all(reports, done, times);
      },
      gpu::Delivery::AnyThread);
  queue.submit(encoder.finish());
  // The map callback is new work, and the thread may already have found the queue empty and gone
  // back to sleep. The kick is null on a custom back end.
  if (kick) kick->send();
}

}  // namespace

void report_on_completion(const gpu::Device& device, const gpu::Queue& queue, std::shared_ptr<Kick> kick,
                          std::shared_ptr<TimingSlot> slot, std::vector<TimingReport> reports) {
  if (!slot) {
    // The captured kick is not called; holding it keeps the channel open until the report has run.
    queue.on_submitted_work_done(
        [kick, reports = std::move(reports)]() mutable { report_all(reports, std::chrono::steady_clock::now(), {}); },
        gpu::Delivery::AnyThread);
    return;
  }
  const gpu::Buffer resolved = device.create_buffer(
      {"video timestamps", 16, gpu::BufferUsage::QUERY_RESOLVE | gpu::BufferUsage::COPY_SRC, false});
  const gpu::Buffer readback = device.create_buffer(
      {"video timestamp readback", 16, gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST, false});
  // The period is in nanoseconds a tick, so scale converts ticks to seconds: at a period of 2,
  // 500,000,000 ticks make 1.0 s.
  const double scale = double(queue.timestamp_period()) * 1e-9;
  // The captured slot keeps its two queries from being reused by a later frame before they have
  // been read.
  queue.on_submitted_work_done(
      [device, queue, kick, slot = std::move(slot), resolved, readback, scale, reports = std::move(reports)]() mutable {
        read_back(device, queue, kick, std::move(slot), resolved, readback, scale, std::move(reports));
      },
      gpu::Delivery::AnyThread);
}

}  // namespace vorn::native_surface::pipeline
