#pragma once
// A narrow, Metal-shaped object model: exactly the calls the framework's Metal back end makes
// (devices, one command queue and shared event each, command buffers with blit work, buffers
// in shared memory). Here the devices are soft ones: each runs its committed command buffers in
// order on an executor thread of its own, blits are memory copies, and every committed command
// buffer signals its shared events when its work is done.
//
// Tests steer the executor (pause, step, hang), make creation calls return nothing, and put
// waits on a fake clock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace metal {

class Device;
class Executor;

// One Metal buffer in CPU-visible shared memory; `contents` is fixed for its life.
class Buffer {
 public:
  explicit Buffer(std::uint64_t length) : bytes_(length) {}
  std::uint8_t* contents() { return bytes_.data(); }
  std::uint64_t length() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A counter that command buffers signal on completion and waiters block on.
class SharedEvent {
 public:
  explicit SharedEvent(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {}
  std::uint64_t signaled_value() const;
  // True once the value is reached; false when `timeout_ms` passed first (on the fake clock
  // when it is on).
  bool wait_until_signaled_value(std::uint64_t value, std::uint64_t timeout_ms);
  void signal(std::uint64_t value);  // done by the executor

 private:
  std::shared_ptr<Executor> executor_;
  std::uint64_t value_ = 0;  // guarded by the executor's mutex
  friend class Executor;
};

// A blit encoder records memory copies into its command buffer.
class CommandBuffer;
class BlitCommandEncoder {
 public:
  explicit BlitCommandEncoder(CommandBuffer* owner) : owner_(owner) {}
  // A range past either buffer stops the program with "a copy past the end of a buffer".
  void copy_from_buffer(std::shared_ptr<Buffer> src, std::uint64_t src_offset, std::shared_ptr<Buffer> dst,
                        std::uint64_t dst_offset, std::uint64_t size);
  void end_encoding() { owner_ = nullptr; }

 private:
  CommandBuffer* owner_;
};

enum class CommandBufferStatus : std::uint8_t { NotEnqueued, Committed, Scheduled, Completed };

class CommandBuffer {
 public:
  explicit CommandBuffer(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {}
  // Nothing when the device was told to refuse blit encoders.
  std::shared_ptr<BlitCommandEncoder> blit_command_encoder();
  void encode_signal_event(std::shared_ptr<SharedEvent> event, std::uint64_t value);
  // Work of the executor's own, run in order with the rest (draws and dispatches).
  void add_work(std::function<void()> work) { work_.push_back(std::move(work)); }
  // Hands the work to the executor; a second commit stops the program.
  void commit();
  void wait_until_scheduled();
  CommandBufferStatus status() const;
  std::size_t commands() const { return work_.size(); }

 private:
  friend class BlitCommandEncoder;
  std::shared_ptr<Executor> executor_;
  std::vector<std::function<void()>> work_;
  std::shared_ptr<CommandBufferStatus> status_ = std::make_shared<CommandBufferStatus>(CommandBufferStatus::NotEnqueued);
};

class CommandQueue {
 public:
  explicit CommandQueue(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {}
  // Nothing when the device was told to refuse command buffers.
  std::shared_ptr<CommandBuffer> command_buffer_with_unretained_references();

 private:
  std::shared_ptr<Executor> executor_;
};

// Creation calls a test can make return nothing.
enum class Creation : std::uint8_t { CommandQueue, SharedEvent, Buffer, CommandBuffer, BlitEncoder };

class Device {
 public:
  Device(std::string name, bool unified);
  ~Device();
  const std::string& name() const { return name_; }
  bool has_unified_memory() const { return unified_; }
  // Counter sampling at stage boundaries: soft devices sample their monotonic clock.
  bool supports_counter_sampling_at_stage_boundary() const { return true; }

  std::shared_ptr<CommandQueue> new_command_queue();
  std::shared_ptr<SharedEvent> new_shared_event();
  // Length at least as asked; nothing when refused.
  std::shared_ptr<Buffer> new_buffer(std::uint64_t length);
  std::shared_ptr<Buffer> new_buffer_with_bytes(std::span<const std::uint8_t> bytes);

  Executor& executor() { return *executor_; }
  void refuse(Creation what, bool on);

 private:
  std::string name_;
  bool unified_;
  std::shared_ptr<Executor> executor_;
};

// The devices of the process, in list order, from VORN_SOFT_METAL_DEVICES ("Name:unified;
// Other:discrete"; default one unified "Vorn Soft Metal"). The same text gives the same devices.
std::vector<std::shared_ptr<Device>> copy_all_devices();

// The operating system's product version text ("15.4.1"), as sysctl kern.osproductversion
// gives it; none when unreadable. Settable for tests.
std::optional<std::string> os_product_version();
void set_os_product_version(std::optional<std::string> version);

// The executor: runs committed command buffers in commit order on its own thread.
class Executor {
 public:
  Executor();
  ~Executor();

  // Tests: a paused executor runs nothing until stepped or resumed; a hung one never runs
  // again (its waits time out).
  void pause();
  void resume();
  void hang();
  bool can_progress() const;
  // Runs the next `count` committed command buffers of a paused executor; how many ran.
  std::size_t step(std::size_t count = 1);
  // Waits until everything committed so far has run (a running executor).
  void drain();
  std::size_t queued() const;
  std::uint64_t completed() const;

  // The clock of waits: real, or fake (a wait that cannot end advances it by its time-out at
  // once). Waits report how long they took on it.
  void set_fake_clock(bool on);
  bool fake_clock() const;
  std::chrono::milliseconds fake_elapsed() const;
  // Monotonic nanoseconds, for counter samples.
  std::uint64_t now_ns() const;

  // Creation calls of this executor's device that return nothing (tests).
  void set_refused(Creation what, bool on);
  bool refuses(Creation what) const;

  // Internal: committed work and event waits.
  void enqueue(std::shared_ptr<CommandBufferStatus> status, std::vector<std::function<void()>> work);
  bool wait_for(const std::function<bool()>& done, std::uint64_t timeout_ms);
  void wait_scheduled(const std::shared_ptr<CommandBufferStatus>& status);
  void notify_all();
  CommandBufferStatus status_of(const std::shared_ptr<CommandBufferStatus>& status) const;
  // Runs `f` under the executor's lock.
  void locked(const std::function<void()>& f) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace metal
