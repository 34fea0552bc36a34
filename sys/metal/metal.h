#pragma once
// A narrow, Metal-shaped object model: exactly the calls the framework's Metal back end makes
// (devices, one command queue and shared event each, command buffers with blit work, buffers
// in shared memory). Here the devices are soft ones: each runs its committed command buffers in
// order on an executor thread of its own (a thread waiting for their end without limit runs
// those the executor has not started itself), blits are memory copies, and every committed
// command buffer signals its shared events when its work is done.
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
#include <variant>
#include <vector>

#include "sys/gpu/gpu.h"

namespace metal {

class Device;
class Executor;
class CounterSampleBuffer;

// One Metal buffer in CPU-visible shared memory; `contents` is fixed for its life. The memory is
// held as the CPU back end's buffer record, so that draws the soft device runs through that back
// end's kernels read it in place.
class Buffer {
 public:
  explicit Buffer(std::uint64_t length);
  std::uint8_t* contents() { return memory_->bytes.data(); }
  std::uint64_t length() const { return memory_->size; }
  const std::shared_ptr<gpu::BufferState>& memory() const { return memory_; }

 private:
  std::shared_ptr<gpu::BufferState> memory_;
};

// A texture in private memory, reached through blit copies; each (slice, level) image holds its
// rows tightly, `bytes_per_texel` a texel. Each image is held as the CPU back end's texture record
// (of the pixel format's counterpart, where it has one), which draws render into and sample in
// place.
enum class TextureType : std::uint8_t { Type1D, Type2D, Type2DArray, Type3D, Cube, CubeArray };
struct TextureDescriptor {
  TextureType type = TextureType::Type2D;
  std::uint32_t pixel_format = 0;
  std::uint32_t width = 1, height = 1, depth = 1, array_length = 1, mip_levels = 1;
  std::uint32_t bytes_per_texel = 4;
  bool shader_read = false, shader_write = false, render_target = false, pixel_format_view = false;
};

class Texture {
 public:
  explicit Texture(const TextureDescriptor& desc);
  // One image over memory its owner keeps (rows tightly packed), read in place: such a texture is
  // only sampled, never a blit's source or destination. `owner` lives as long as the texture.
  Texture(const TextureDescriptor& desc, const std::uint8_t* texels, std::shared_ptr<const void> owner);
  // A view: some levels and slices of `parent`, seen with another type or pixel format; it
  // reads and writes the parent's images and keeps the parent alive.
  Texture(std::shared_ptr<Texture> parent, const TextureDescriptor& desc, std::uint32_t base_level,
          std::uint32_t base_slice);
  const std::shared_ptr<Texture>& parent() const { return parent_; }
  const TextureDescriptor& descriptor() const { return desc_; }
  std::uint32_t width_at(std::uint32_t level) const;
  std::uint32_t height_at(std::uint32_t level) const;
  std::uint32_t depth_at(std::uint32_t level) const;
  // The image of one slice (array layer) and level; a texture over external memory has none to
  // copy (it stops the program).
  std::span<std::uint8_t> image(std::uint32_t slice, std::uint32_t level);
  const std::shared_ptr<gpu::TextureState>& image_state(std::uint32_t slice, std::uint32_t level);
  // After a write by other means than a draw: the image's texels changed, its tile marks are void.
  void written(std::uint32_t slice, std::uint32_t level);

 private:
  TextureDescriptor desc_;
  std::vector<std::shared_ptr<gpu::TextureState>> images_;  // slice-major, then level
  std::shared_ptr<Texture> parent_;
  std::uint32_t base_level_ = 0, base_slice_ = 0;
};

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat, ClampToBorderColor };
enum class Filter : std::uint8_t { Nearest, Linear };
enum class CompareFunction : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BorderColor : std::uint8_t { TransparentBlack, OpaqueBlack, OpaqueWhite };

struct SamplerDescriptor {
  AddressMode s = AddressMode::ClampToEdge, t = AddressMode::ClampToEdge, r = AddressMode::ClampToEdge;
  Filter min = Filter::Nearest, mag = Filter::Nearest, mip = Filter::Nearest;
  float lod_min = 0, lod_max = 32;
  std::uint16_t max_anisotropy = 1;
  std::optional<CompareFunction> compare;
  BorderColor border = BorderColor::TransparentBlack;
};

class SamplerState {
 public:
  explicit SamplerState(const SamplerDescriptor& desc) : descriptor(desc) {}
  const SamplerDescriptor descriptor;
};

// The CPU back end's format of a pixel format, where it has one.
std::optional<gpu::TextureFormat> cpu_format(std::uint32_t pixel_format);

struct Size3 {
  std::uint32_t width = 0, height = 0, depth = 1;
};
struct Origin3 {
  std::uint32_t x = 0, y = 0, z = 0;
};

// A counter that command buffers signal on completion and waiters block on.
class SharedEvent {
 public:
  explicit SharedEvent(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {}
  std::uint64_t signaled_value() const;
  // True once the value is reached; false when `timeout_ms` passed first (on the fake clock
  // when it is on).
  bool wait_until_signaled_value(std::uint64_t value, std::uint64_t timeout_ms);
  // Waits without limit; meanwhile the calling thread runs, in order, the committed command
  // buffers the executor thread has not started (Executor::wait_running).
  void wait_running_until_signaled_value(std::uint64_t value);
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
  // Rows of `bytes_per_row` (images of `bytes_per_image` when the size is deep) into one slice and
  // level; a range past the buffer or the texture stops the program.
  void copy_from_buffer_to_texture(std::shared_ptr<Buffer> src, std::uint64_t src_offset, std::uint64_t bytes_per_row,
                                   std::uint64_t bytes_per_image, Size3 size, std::shared_ptr<Texture> dst,
                                   std::uint32_t slice, std::uint32_t level, Origin3 origin);
  // Texture to buffer and texture to texture, the mirrors of the copy above.
  void copy_from_texture_to_buffer(std::shared_ptr<Texture> src, std::uint32_t slice, std::uint32_t level, Origin3 origin,
                                   Size3 size, std::shared_ptr<Buffer> dst, std::uint64_t dst_offset,
                                   std::uint64_t bytes_per_row, std::uint64_t bytes_per_image);
  void copy_from_texture_to_texture(std::shared_ptr<Texture> src, std::uint32_t src_slice, std::uint32_t src_level,
                                    Origin3 src_origin, Size3 size, std::shared_ptr<Texture> dst, std::uint32_t dst_slice,
                                    std::uint32_t dst_level, Origin3 dst_origin);
  void fill_buffer(std::shared_ptr<Buffer> buffer, std::uint64_t offset, std::uint64_t size, std::uint8_t value);
  // Writes samples [first, first + count) as 64-bit numbers into the buffer at `offset`.
  void resolve_counters(std::shared_ptr<CounterSampleBuffer> samples, std::uint32_t first, std::uint32_t count,
                        std::shared_ptr<Buffer> dst, std::uint64_t offset);
  std::size_t copies() const { return copies_; }
  void end_encoding() { owner_ = nullptr; }
  bool ended() const { return owner_ == nullptr; }

 private:
  CommandBuffer* owner_;
  std::size_t copies_ = 0;
};

enum class CommandBufferStatus : std::uint8_t { NotEnqueued, Committed, Scheduled, Completed };

class RenderCommandEncoder;
struct RenderPassDescriptor;
class ComputeCommandEncoder;
struct ComputePassDescriptor;

class CommandBuffer {
 public:
  explicit CommandBuffer(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {}
  // Nothing when the device was told to refuse blit encoders.
  std::shared_ptr<BlitCommandEncoder> blit_command_encoder();
  // Nothing when the device was told to refuse render encoders.
  std::shared_ptr<RenderCommandEncoder> render_command_encoder(const RenderPassDescriptor& desc);
  std::shared_ptr<ComputeCommandEncoder> compute_command_encoder(const ComputePassDescriptor& desc);
  void encode_signal_event(std::shared_ptr<SharedEvent> event, std::uint64_t value);
  // Work of the executor's own, run in order with the rest (draws and dispatches).
  void add_work(std::function<void()> work) {
    open_passes_.reset();
    work_.push_back(std::move(work));
  }
  // A render pass for the CPU back end. Passes added one after another, with no other work between
  // them, run as one of its command lists: it draws those that do not depend on each other together.
  void add_render_pass(gpu::RenderPassCommand pass);
  // Passes made once and run again: a list of them added as it is, shared with whoever keeps it.
  void add_render_passes(std::shared_ptr<const gpu::CommandList> passes);
  // Render passes added from here on go to a list of their own. `take_marked_passes` closes that
  // list (later passes start another) and gives it: none when no pass came, nothing at all when
  // other work came between the passes.
  void mark_passes();
  std::optional<std::shared_ptr<const gpu::CommandList>> take_marked_passes();
  // Hands the work to the executor; a second commit stops the program.
  void commit();
  void wait_until_scheduled();
  CommandBufferStatus status() const;
  std::size_t commands() const { return work_.size(); }

 private:
  friend class BlitCommandEncoder;
  std::shared_ptr<Executor> executor_;
  std::vector<std::function<void()>> work_;
  std::shared_ptr<gpu::CommandList> open_passes_;  // the passes of the last work item, while it takes more
  std::size_t marked_work_ = 0;                      // work items when `mark_passes` was called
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

// Timestamps sampled at pass boundaries: `count` slots of monotonic nanoseconds.
class CounterSampleBuffer {
 public:
  explicit CounterSampleBuffer(std::uint32_t count) : samples_(count, 0) {}
  std::uint32_t sample_count() const { return std::uint32_t(samples_.size()); }
  std::vector<std::uint64_t>& samples() { return samples_; }

 private:
  std::vector<std::uint64_t> samples_;
};

// Creation calls a test can make return nothing.
enum class Creation : std::uint8_t {
  CommandQueue, SharedEvent, Buffer, CommandBuffer, BlitEncoder, Texture, CounterSets, TextureView, SamplerState,
  RenderEncoder, ComputeEncoder
};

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
  std::shared_ptr<Texture> new_texture(const TextureDescriptor& desc);
  // A 2D texture of one level over `texels`, which `owner` keeps (Texture above); nothing when
  // refused.
  std::shared_ptr<Texture> new_texture_with_memory(const TextureDescriptor& desc, const std::uint8_t* texels,
                                                   std::shared_ptr<const void> owner);
  // A view of `texture` over levels [base_level, base_level + levels) and slices likewise.
  std::shared_ptr<Texture> new_texture_view(const std::shared_ptr<Texture>& texture, std::uint32_t pixel_format,
                                            TextureType type, std::uint32_t base_level, std::uint32_t levels,
                                            std::uint32_t base_slice, std::uint32_t slices);
  std::shared_ptr<SamplerState> new_sampler_state(const SamplerDescriptor& desc);
  // The device's counter sets by name ("timestamp"); none when refused.
  std::optional<std::vector<std::string>> counter_sets() const;
  // A sample buffer of the named set, or the error's description.
  std::variant<std::shared_ptr<CounterSampleBuffer>, std::string> new_counter_sample_buffer(std::string_view counter_set,
                                                                                           std::uint32_t count);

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

  // Creation calls of this executor's device that return nothing (tests).
  void set_refused(Creation what, bool on);
  bool refuses(Creation what) const;

  // Internal: committed work and event waits.
  void enqueue(std::shared_ptr<CommandBufferStatus> status, std::vector<std::function<void()>> work);
  bool wait_for(const std::function<bool()>& done, std::uint64_t timeout_ms);
  // Waits until `done`, running on the calling thread each committed command buffer the executor
  // thread has not started, in order, while the executor is neither paused nor hung: a thread
  // that waits for the work anyway does it without the two wake-ups of handing it over and
  // back, which cost tens to hundreds of microseconds each. The caller holds no lock the work
  // takes (a present's hooks take the surface's).
  void wait_running(const std::function<bool()>& done);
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
