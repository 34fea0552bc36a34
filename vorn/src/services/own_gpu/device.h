#pragma once
// The Metal back end's instance, adapter and device, and the record every object of a device
// shares: the Metal device with its one command queue and shared event, the shading-language
// version, the submission state (submit.h), the live counters and the set-once zero buffer.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sys/gpu/custom_external_texture.h"
#include "sys/gpu/custom_surface.h"
#include "sys/gpu/gpu.h"
#include "sys/gpu/pipeline_cache.h"
#include "vorn/src/services/own_gpu/names.h"
#include "vorn/src/services/own_gpu/replay.h"
#include "sys/metal/layer.h"
#include "sys/metal/library.h"
#include "sys/metal/metal.h"

namespace vorn::gpu::metal {

// Counted references a command buffer keeps alive until its stamp is signalled.
using KeepList = std::vector<std::shared_ptr<const void>>;

struct MslVersion {
  std::uint8_t major = 3, minor = 0;
  std::uint32_t language_version = 0x30000;  // the value Metal compilation takes
  bool operator==(const MslVersion&) const = default;
};
// The shading-language version for an operating-system version text (none: unreadable).
MslVersion msl_for_os(const std::optional<std::string>& os_version);

namespace layout {
struct GroupRaw;
}
namespace query {
struct QueryRaw;
}

namespace device {

// The submission state, under `Shared::mutex`.
struct SubmissionState {
  std::deque<std::pair<std::uint64_t, KeepList>> keep;          // stamp order
  std::deque<std::pair<std::uint64_t, std::function<void()>>> callbacks;  // arrival order
  std::deque<std::uint64_t> frames;                            // stamps of presented frames
  std::vector<KeepList> spares;                                // at most 8
  struct Uploads {
    KeepList keep;
    std::shared_ptr<::metal::CommandBuffer> command_buffer;
    std::shared_ptr<::metal::BlitCommandEncoder> blit;
  };
  std::optional<Uploads> uploads;
  std::uint64_t last = 0;
  struct Held {
    std::shared_ptr<::metal::CommandBuffer> command_buffer;
    std::uint64_t stamp = 0;
  };
  std::optional<Held> held;
};

// What finishing a command encoder leaves for submission.
struct Recorded {
  std::mutex mutex;
  bool taken = false;
  KeepList keep;
  std::shared_ptr<::metal::CommandBuffer> command_buffer;
  bool drawable = false;
};

class Shared {
 public:
  Shared(std::shared_ptr<::metal::Device> device, MslVersion msl);
  ~Shared();
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  const std::shared_ptr<::metal::Device> device;
  const std::shared_ptr<::metal::CommandQueue> queue;
  const std::shared_ptr<::metal::SharedEvent> event;
  const MslVersion msl;
  std::mutex mutex;
  SubmissionState state;  // under `mutex`
  const std::shared_ptr<std::atomic<std::uint64_t>> buffers = std::make_shared<std::atomic<std::uint64_t>>(0);
  const std::shared_ptr<std::atomic<std::uint64_t>> bind_groups = std::make_shared<std::atomic<std::uint64_t>>(0);
  const std::shared_ptr<std::atomic<std::uint64_t>> textures = std::make_shared<std::atomic<std::uint64_t>>(0);
  // What the device has made so far (never counting down), for probes: Metal buffers, keep lists,
  // stages translated from WGSL and stages served by the precompiled library; and how long the
  // last frame's pacing waited.
  const std::shared_ptr<std::atomic<std::uint64_t>> made_buffers = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<std::uint64_t> made_keep_lists{0};
  const std::shared_ptr<std::atomic<std::uint64_t>> translated = std::make_shared<std::atomic<std::uint64_t>>(0);
  const std::shared_ptr<std::atomic<std::uint64_t>> library_hits = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<std::uint64_t> last_pace_ms{0};
  // The embedded shader library, loaded at the first table hit (none when it does not load).
  mutable std::once_flag builtin_once;
  mutable std::shared_ptr<::metal::Library> builtin;
  // Command encoders holding an open Metal command buffer.
  std::atomic<std::uint64_t> recording{0};
  // The back end's form of each interface bind group, made at the group's first submission and
  // kept while the group lives: the renderer keeps its groups from frame to frame, and converting
  // each again every frame cost more than drawing the frame's unchanged tiles.
  struct ConvertedGroup {
    std::weak_ptr<const ::gpu::BindGroupState> from;
    std::shared_ptr<const layout::GroupRaw> raw;
  };
  std::mutex groups_mutex;
  std::unordered_map<const ::gpu::BindGroupState*, ConvertedGroup> converted_groups;  // under `groups_mutex`
  // Likewise each interface query set's counter sample buffer, which passes of one submission
  // write and a resolve of a later one reads.
  struct ConvertedQuerySet {
    std::weak_ptr<const ::gpu::QuerySetState> from;
    std::shared_ptr<query::QueryRaw> raw;
  };
  std::unordered_map<const ::gpu::QuerySetState*, ConvertedQuerySet> converted_query_sets;  // under `groups_mutex`
  // Runs of render passes submitted before, with the soft device's passes made of them.
  replay::Runs pass_runs;
  // 256 KiB of zeros that new textures are cleared from; made on first need, never written.
  std::shared_ptr<::metal::Buffer> zeros();

  // ---- submission (submit.cpp) ----
  std::shared_ptr<::metal::CommandBuffer> command_buffer();
  // The caller holds `mutex`.
  std::uint64_t stamp(SubmissionState& s, ::metal::CommandBuffer& cb, KeepList keep);
  void commit_uploads(SubmissionState& s);
  // The upload command buffer's blit encoder, opened when needed; the caller holds `mutex`.
  SubmissionState::Uploads& uploads(SubmissionState& s);
  void after(std::function<void()> callback);
  std::uint64_t retire();
  void recycle(KeepList list);
  KeepList keep_list();
  void pace();
  // Submits recorded command buffers in order; the submission index.
  std::uint64_t submit(std::span<const std::shared_ptr<Recorded>> recorded);
  // Commits the frame's held command buffer (or one of its own) with the drawable's presentation
  // and counts it as a presented frame. With a transaction the drawable is presented once the
  // command buffer is scheduled.
  void present(std::shared_ptr<::metal::Drawable> drawable = nullptr, bool transaction = false);
  // Commits a held command buffer without presenting it (a discarded surface texture).
  void commit_held();
  // Commits what is held or pending and waits at most 10 s for all submitted work; whether it
  // finished.
  bool finish_all();
  ::gpu::PollResult poll(const ::gpu::PollType& type);

  // Set when teardown gave up waiting and left its kept resources alive (tests).
  static std::atomic<std::uint64_t> LEAKED_KEEP_LISTS;

 private:
  std::once_flag zeros_once_;
  std::shared_ptr<::metal::Buffer> zeros_;
};

class MetalDevice final : public ::gpu::CustomDevice,
                          public ::gpu::CustomPipelineCaches,
                          public ::gpu::CustomSurfaces,
                          public ::gpu::CustomExternalTextures {
 public:
  MetalDevice(std::shared_ptr<Shared> shared, std::uint32_t features, ::gpu::Limits limits)
      : shared(std::move(shared)), features(features), limits(limits) {}
  // The device's last handle is gone: its work finishes first. The keep lists of work in flight
  // hold resources that hold the shared record, so without this wait the record outlived the
  // device and the process could end while the GPU still ran a frame.
  ~MetalDevice() override;
  std::shared_ptr<::gpu::CustomBuffer> create_buffer(const ::gpu::BufferDescriptor& desc) override;
  ::gpu::PollResult poll(const ::gpu::PollType& type) override { return shared->poll(type); }
  void refuse(std::string_view operation) override;
  // Every runtime check on: the interface's callers pass none.
  std::shared_ptr<const ::gpu::ShaderProgram> create_shader_module(const std::string& label, const std::string& source,
                                                                   const std::string& digest) override;
  std::vector<std::shared_ptr<::gpu::CustomObject>> create_texture(const ::gpu::TextureDescriptor& desc) override;
  std::shared_ptr<const ::gpu::CustomObject> create_render_pipeline(const ::gpu::RenderPipelineDescriptor& desc) override;
  std::shared_ptr<const ::gpu::CustomObject> create_compute_pipeline(const ::gpu::ComputePipelineDescriptor& desc) override;
  // Accepted and empty: the back end keeps no compiled pipelines between runs.
  std::shared_ptr<::gpu::CustomPipelineCache> create_pipeline_cache(const ::gpu::PipelineCacheDescriptor& desc) override;
  // A texture over the owner's memory, sampled in place (handles::create_external_texture).
  std::shared_ptr<::gpu::CustomObject> create_external_texture(const ::gpu::TextureDescriptor& desc,
                                                               const std::uint8_t* texels,
                                                               std::shared_ptr<const void> owner) override;
  // A window surface's chain over a Metal layer of its own (swap_chain.h).
  std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create_swap_chain(
      const ::gpu::SurfaceConfiguration& config, Shown shown) override;

  const std::shared_ptr<Shared> shared;
  const std::uint32_t features;
  const ::gpu::Limits limits;
};

// Makes the device's shared record: its queue, event and shading-language version.
std::shared_ptr<Shared> make_shared_record(std::shared_ptr<::metal::Device> device);

}  // namespace device

namespace submit {
class MetalQueue final : public ::gpu::CustomQueue {
 public:
  explicit MetalQueue(std::shared_ptr<device::Shared> shared) : shared(std::move(shared)) {}
  void write_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  void on_submitted_work_done(std::function<void()> done) override { shared->after(std::move(done)); }
  std::uint64_t submit() override { return shared->submit({}); }
  std::optional<std::uint64_t> submit(std::vector<std::unique_ptr<::gpu::CommandList>>& lists) override;
  void write_texture(const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes) override;
  const std::shared_ptr<device::Shared> shared;
};
}  // namespace submit

class MetalAdapter final : public ::gpu::CustomAdapter {
 public:
  explicit MetalAdapter(std::shared_ptr<::metal::Device> device) : device(std::move(device)) {}
  ::gpu::AdapterInfo info() const override;
  std::uint32_t features() const override;
  ::gpu::Limits limits() const override;
  // Fails, as the stock back end does, for features or limits beyond the adapter's.
  std::variant<Made, std::string> request_device(std::uint32_t features, const ::gpu::Limits& limits) override;
  const std::shared_ptr<::metal::Device> device;
};

class MetalInstance final : public ::gpu::CustomInstance {
 public:
  std::vector<std::shared_ptr<::gpu::CustomAdapter>> enumerate_adapters() override;
  // High performance takes the first device without unified memory, any other preference the
  // first with it; the first device when none fits.
  std::shared_ptr<::gpu::CustomAdapter> request_adapter(::gpu::PowerPreference preference) override;
};

// The adapter information of a Metal device.
::gpu::AdapterInfo info(const ::metal::Device& device);
// The limits every Metal adapter reports.
::gpu::Limits adapter_limits();

}  // namespace vorn::gpu::metal
