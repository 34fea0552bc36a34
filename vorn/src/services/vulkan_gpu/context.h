#pragma once
// The process's Vulkan instance and the record every object of one device shares: the device and
// its queue, the memory types, the staging memory that queue writes go through, the caches of
// objects the interface leaves to the back end (set layouts, render passes, samplers, query
// pools), and the submissions in flight with the callbacks that wait for them.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/vk.h"

namespace vorn::gpu::vulkan {

// The one instance of the process, made at first need and kept until the process ends. The
// Khronos validation layer is on when VORN_VULKAN_VALIDATION is set to anything but "0" at that
// moment; what it reports is printed as "vorn: vulkan: ..." lines and counted.
struct InstanceRecord {
  VkInstance instance = VK_NULL_HANDLE;
  std::vector<VkPhysicalDevice> physical;
  bool validation = false;
  // Whether the instance makes surfaces of X windows (VK_KHR_surface and VK_KHR_xcb_surface).
  bool xcb_surfaces = false;
};
// The instance, or why there is none (no loader, no instance, no device).
std::variant<const InstanceRecord*, std::string> process_instance();
// Warnings and errors the validation layer has reported in this process.
std::uint64_t validation_messages();

// Whether the queue family writes 64-bit timestamps whose ticks are nanoseconds, as the
// interface's query sets hold them.
bool has_ns_timestamps(VkPhysicalDevice physical, std::uint32_t family);

// Counted references a submission keeps alive until it has completed.
using KeepList = std::vector<std::shared_ptr<const void>>;

// Host-visible memory queue writes are staged in, handed out in pieces and reused once the
// submission that copied out of it has completed.
struct StagingChunk {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint8_t* at = nullptr;
  VkDeviceSize size = 0, used = 0;
};

struct StagedPiece {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  std::uint8_t* at = nullptr;
};

struct QueryRecord;

// A pass timestamp to copy into its query set's values once its submission has completed.
struct TimestampRead {
  std::shared_ptr<QueryRecord> pool;
  std::shared_ptr<std::vector<std::uint64_t>> values;
  std::uint32_t index = 0;
};

// What one queue submission holds until its fence signals.
struct Submission {
  std::uint64_t index = 0;
  VkFence fence = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> command_buffers;
  std::vector<VkDescriptorPool> descriptor_pools;
  std::vector<VkFramebuffer> framebuffers;
  std::vector<std::unique_ptr<StagingChunk>> chunks;
  std::vector<TimestampRead> timestamps;
  // Signalled once the submission's commands have run (a present waits for one).
  std::vector<VkSemaphore> signal;
  KeepList keep;
};

class Context {
 public:
  Context(VkPhysicalDevice physical, VkDevice device, std::uint32_t family);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const VkPhysicalDevice physical;
  const VkDevice device;
  const std::uint32_t family;
  VkQueue queue = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memory{};
  // Whether the queue writes timestamps whose ticks are nanoseconds.
  bool timestamps = false;
  // Whether the device presents to window surfaces (VK_KHR_swapchain is on).
  bool swap_chains = false;

  // The interface's record of the device, where errors go (set once the device is made).
  std::weak_ptr<::gpu::DeviceShared> interface;
  void report(::gpu::ErrorFilter kind, std::string message) const;

  // A memory type among `bits` with every property of `want` (none: no such type).
  std::optional<std::uint32_t> memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const;

  // Everything below is under `mutex`.
  std::mutex mutex;
  // A piece of staging memory of `size` bytes, aligned to 16.
  StagedPiece stage(VkDeviceSize size);
  // The command buffer of staged writes, recorded ahead of the next submission (opened on
  // first need).
  VkCommandBuffer uploads();
  // Keeps `object` alive until the writes recorded now have run.
  void keep_for_uploads(std::shared_ptr<const void> object) { pending_.keep.push_back(std::move(object)); }
  VkCommandBuffer new_command_buffer();
  // Submits the staged writes and `recorded` (already ended) as one submission; its index.
  std::uint64_t submit(Submission recorded);
  std::uint64_t last_submitted() const { return last_; }
  // The last submission known to have completed; `reap` looks again.
  std::uint64_t completed() const { return completed_; }
  // Lets go of the submissions that have completed (their callbacks wait for a poll).
  void reap();
  // Runs `callback` from the first poll after submission `after` has completed.
  void after(std::uint64_t after, std::function<void()> callback, ::gpu::Delivery delivery);

  // Looks for finished work, or waits for it, then runs the callbacks that are due. Not under
  // `mutex`.
  ::gpu::PollResult poll(const ::gpu::PollType& type);
  // Submits what is staged and waits for all work; then every callback that is due has run.
  void finish();

  // Caches, kept for the life of the device.
  VkDescriptorSetLayout set_layout(const ::gpu::BindGroupLayout& layout);
  VkRenderPass render_pass(VkFormat format, bool clear, bool store);
  VkSampler sampler(bool linear);
  std::shared_ptr<QueryRecord> query_pool(const ::gpu::QuerySet& set);

 private:
  // Checks the fences of work in flight; the callbacks that became due. Under `mutex`.
  std::vector<std::function<void()>> retire(bool any_thread_only);
  void release(Submission& done);
  std::uint64_t last_ = 0, completed_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> spare_command_buffers_;
  std::vector<VkFence> spare_fences_;
  Submission pending_;  // the staged writes not yet submitted
  VkCommandBuffer uploads_ = VK_NULL_HANDLE;
  std::vector<std::unique_ptr<StagingChunk>> spare_chunks_;
  std::deque<Submission> in_flight_;
  struct Waiting {
    std::uint64_t after = 0;
    std::function<void()> callback;
    ::gpu::Delivery delivery = ::gpu::Delivery::Caller;
  };
  std::deque<Waiting> waiting_;
  struct CachedSetLayout {
    std::weak_ptr<const ::gpu::BindGroupLayoutState> from;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  };
  std::map<const ::gpu::BindGroupLayoutState*, CachedSetLayout> set_layouts_;
  std::vector<VkDescriptorSetLayout> retired_set_layouts_;
  std::map<std::tuple<VkFormat, bool, bool>, VkRenderPass> render_passes_;
  VkSampler samplers_[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
  struct CachedQueryPool {
    std::weak_ptr<const ::gpu::QuerySetState> from;
    std::shared_ptr<QueryRecord> pool;
  };
  std::map<const ::gpu::QuerySetState*, CachedQueryPool> query_pools_;
};

// A timestamp query pool standing for one interface query set.
// Only the device's caches and its submissions hold one, so the device outlives it.
struct QueryRecord {
  VkDevice device = VK_NULL_HANDLE;
  VkQueryPool pool = VK_NULL_HANDLE;
  std::uint32_t count = 0;
  std::vector<bool> written;  // recorded writes since the pool was reset, under the context's mutex
  bool reset = false;
  ~QueryRecord();
};

// A global memory dependency from every earlier command to every later one. The back end keeps
// every image in the general layout, so ordering memory is all commands need between them.
void full_barrier(VkCommandBuffer cb);

// What one image's layout change waits for and makes visible: the access and stage on each side.
struct LayoutChange {
  VkImageLayout from, to;
  VkAccessFlags src_access, dst_access;
  VkPipelineStageFlags src_stage, dst_stage;
};
// Moves `range` of `image` between layouts: a new image out of the undefined layout into the
// general one it is kept in, and a swap chain's image into and out of the present layout.
void layout_barrier(VkCommandBuffer cb, VkImage image, const VkImageSubresourceRange& range, const LayoutChange& change);

}  // namespace vorn::gpu::vulkan
