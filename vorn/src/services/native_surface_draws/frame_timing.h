#pragma once
// How long the GPU took over the frames that drew native surfaces, and when they completed: a
// pool of timestamp query pairs (eight frames in flight), the slot one frame holds, and the
// completion thread that polls the device while such work is outstanding, so that the
// completion and map callbacks carrying the reports get run.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/native_surface/native_surface.h"

namespace vorn::native_surface::pipeline {

struct Imported;

// Eight slots of two timestamps each (pass begin, pass end) in one query set.
struct TimingPool {
  static constexpr uint32_t SLOTS = 8;
  std::mutex mutex;
  std::vector<uint32_t> free;  // under `mutex`; taken last in, first out
  gpu::QuerySet queries;
  explicit TimingPool(const gpu::Device& device);
};

// A pair of queries one frame holds until its readback is done; freed with its last holder.
struct TimingSlot {
  std::shared_ptr<TimingPool> pool;
  uint32_t index = 0;
  // The last free pair, or none when every slot is in flight.
  static std::shared_ptr<TimingSlot> take(const std::shared_ptr<TimingPool>& pool);
  ~TimingSlot();
};

// One drawn surface's report of a frame, kept until the frame's work completed.
struct TimingReport {
  NativeSurface surface;
  std::shared_ptr<Imported> imported;  // its textures live until the GPU is done with them
  FrameTiming timing;
};

// The completion thread's wake-up: a channel of capacity one without payload. The channel
// closes when the last Kick handle (the renderer's and those callbacks hold) goes.
class Kick {
 public:
  // Offers a wake-up without blocking; one already waiting is enough.
  void send() const;
  // Starts the completion thread ("vorn-video-comp") polling `device` after each kick; it
  // ends once every handle has gone. `join` waits for that.
  static std::shared_ptr<Kick> start(const gpu::Device& device);
  ~Kick();

 private:
  struct Channel {
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false, closed = false;
  };
  explicit Kick(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  std::shared_ptr<Channel> channel_;
};

// The reports of a frame whose work was submitted with timestamps written into `slot`: once
// the work is done, resolve and read them back, then report completion with the GPU times.
// Without a slot, completion is reported when the work is done. Runs from any thread's poll.
void report_on_completion(const gpu::Device& device, const gpu::Queue& queue, std::shared_ptr<Kick> kick,
                          std::shared_ptr<TimingSlot> slot, std::vector<TimingReport> reports);

}  // namespace vorn::native_surface::pipeline
