/*
 * Opens the process-wide Vulkan instance once and runs one device's work through numbered
 * submissions. Staged bytes and upload commands gather in pending state until submit sends them
 * ahead of the caller's command buffers, with a fence and the next index. poll and finish later
 * see the fence signalled, move chunks, command buffers and fences to spare lists, and run the
 * callbacks waiting on that index. Those two take the mutex themselves, while stage, uploads,
 * submit, after and retire take no lock. Set layouts, render passes, samplers and query pools are
 * made on first use and cached.
 */
#include "vorn/src/services/vulkan_gpu/context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/src/fatal.h"

namespace vorn::gpu::vulkan {

namespace {

// Atomic because the driver may call on_validation from whichever thread is making a Vulkan call.
std::atomic<std::uint64_t> VALIDATION_MESSAGES{0};

// Counts and prints a message, then returns VK_FALSE so that the Vulkan call which triggered it
// carries on instead of being aborted.
VKAPI_ATTR VkBool32 VKAPI_CALL on_validation(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  ++VALIDATION_MESSAGES;
  std::fprintf(stderr, "vorn: vulkan: %s\n", data && data->pMessage ? data->pMessage : "(no message)");
  return VK_FALSE;
}

// Unset, empty and "0" mean off; other values turn validation on, even "false".
bool validation_wanted() {
  const char* v = std::getenv("VORN_VULKAN_VALIDATION");
  return v && std::string_view(v) != "0" && std::string_view(v) != "";
}

// Uses Vulkan's two-call pattern: the first call fills in the count, the second fills an array of
// that size. Asking for a layer that is not installed would make vkCreateInstance fail, so
// make_instance checks here first.
bool has_layer(const char* name) {
  std::uint32_t count = 0;
  vk().vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vk().vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const auto& l : layers) {
    if (std::strcmp(l.layerName, name) == 0) return true;
  }
  return false;
}

// The null layer name limits the search to extensions offered by the loader, the drivers and
// implicitly enabled layers.
bool has_instance_extension(const char* name) {
  std::uint32_t count = 0;
  vk().vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> extensions(count);
  vk().vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data());
  for (const auto& e : extensions) {
    if (std::strcmp(e.extensionName, name) == 0) return true;
  }
  return false;
}

// Returns either the filled record or a sentence saying why there is none. The loader must be open
// before the first call through vk(), including the layer and extension queries.
std::variant<InstanceRecord, std::string> make_instance() {
  std::string why;
  if (!open_loader(why)) return why;
  InstanceRecord record;
  std::vector<const char*> layers, extensions;
  const bool validation = validation_wanted();
  // Both are needed: the layer produces the messages and the debug utils extension delivers them
  // to on_validation. With either one missing, the instance is still made, just without
  // validation.
  if (validation && has_layer("VK_LAYER_KHRONOS_validation") &&
      has_instance_extension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
    layers.push_back("VK_LAYER_KHRONOS_validation");
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    record.validation = true;
  } else if (validation) {
    std::fprintf(stderr, "vorn: VORN_VULKAN_VALIDATION is set but the Khronos validation layer is not installed\n");
  }
  // The XCB extension depends on the general surface extension, so they are enabled as a pair or
  // not at all. xcb_surfaces records the outcome, and its absence is not an error.
  if (has_instance_extension(VK_KHR_SURFACE_EXTENSION_NAME) && has_instance_extension(VK_KHR_XCB_SURFACE_EXTENSION_NAME)) {
    extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
    extensions.push_back(VK_KHR_XCB_SURFACE_EXTENSION_NAME);
    record.xcb_surfaces = true;
  }
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "vorn";
  app.pEngineName = "vorn";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  info.enabledLayerCount = std::uint32_t(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = std::uint32_t(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  if (VkResult r = vk().vkCreateInstance(&info, nullptr, &record.instance); r != VK_SUCCESS) {
    return "no Vulkan instance (" + result_name(r) + ")";
  }
  // Instance-level functions such as the messenger and device enumeration calls below are looked
  // up from the new instance, so this has to come before them.
  load_instance(record.instance);
  if (record.validation) {
    VkDebugUtilsMessengerCreateInfoEXT m{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    m.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    m.pfnUserCallback = on_validation;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;  // lives as long as the instance
    vk().vkCreateDebugUtilsMessengerEXT(record.instance, &m, nullptr, &messenger);
  }
  std::uint32_t count = 0;
  vk().vkEnumeratePhysicalDevices(record.instance, &count, nullptr);
  record.physical.resize(count);
  vk().vkEnumeratePhysicalDevices(record.instance, &count, record.physical.data());
  // The second enumeration writes back how many handles it really filled in, so the list is cut to
  // that count and holds no null entries.
  record.physical.resize(count);
  if (record.physical.empty()) return std::string("no Vulkan device");
  return record;
}

}  // namespace

// The static is initialised once, even with several threads arriving together, and later calls
// reuse the result. A failure is kept as well, so a driver that appears later is not noticed. On
// success the pointer refers to the static record, which the caller must not free.
std::variant<const InstanceRecord*, std::string> process_instance() {
  static const auto made = make_instance();
  if (const auto* why = std::get_if<std::string>(&made)) return *why;
  return &std::get<InstanceRecord>(made);
}

std::uint64_t validation_messages() { return VALIDATION_MESSAGES; }

// True when raw timestamp values can be read as nanoseconds: one tick lasts exactly 1 ns and all
// 64 bits count, so no scaling or masking is needed. A device with a period of 52.08 ns is turned
// down. The family is checked against the count first, so an index out of range gives false
// instead of reading past the vector.
bool has_ns_timestamps(VkPhysicalDevice physical, std::uint32_t family) {
  VkPhysicalDeviceProperties p;
  vk().vkGetPhysicalDeviceProperties(physical, &p);
  std::uint32_t count = 0;
  vk().vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vk().vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  return family < count && p.limits.timestampPeriod == 1.0f && families[family].timestampValidBits >= 64 &&
         p.limits.timestampComputeAndGraphics;
}

// Makes everything recorded later wait for everything before it and see its writes. Only writes
// are named as the source, since earlier reads need ordering but have nothing to make visible.
// Image layouts stay as they are.
void full_barrier(VkCommandBuffer cb) {
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vk().vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier,
                            0, nullptr, 0, nullptr);
}

// Moves the given part of an image from one layout to another, with the stages and accesses chosen
// by the caller. change.from must be the layout the image is really in, or UNDEFINED, which lets
// the driver discard the contents.
void layout_barrier(VkCommandBuffer cb, VkImage image, const VkImageSubresourceRange& range, const LayoutChange& change) {
  VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  barrier.srcAccessMask = change.src_access;
  barrier.dstAccessMask = change.dst_access;
  barrier.oldLayout = change.from;
  barrier.newLayout = change.to;
  // No change of queue family ownership takes place; the context uses a single queue.
  barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = range;
  vk().vkCmdPipelineBarrier(cb, change.src_stage, change.dst_stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

namespace {
// Makes the device's writes visible to the host once the command buffer's work has completed.
void host_barrier(VkCommandBuffer cb) {
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vk().vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0,
                            nullptr, 0, nullptr);
}

// 1 MiB, the smallest staging chunk, so that many small uploads share one buffer and one memory
// allocation.
constexpr VkDeviceSize CHUNK_SIZE = VkDeviceSize(1) << 20;
}  // namespace

Context::Context(VkPhysicalDevice physical, VkDevice device, std::uint32_t family)
    : physical(physical), device(device), family(family) {
  vk().vkGetDeviceQueue(device, family, 0, &queue);
  vk().vkGetPhysicalDeviceProperties(physical, &properties);
  vk().vkGetPhysicalDeviceMemoryProperties(physical, &memory);
  // Decided once for the queue's own family, since valid timestamp bits can differ between
  // families.
  timestamps = has_ns_timestamps(physical, family);
  VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets a single command buffer be reset. new_command_buffer relies on this, because beginning a
  // used buffer resets it implicitly.
  info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  info.queueFamilyIndex = family;
  if (vk().vkCreateCommandPool(device, &info, nullptr, &pool_) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan command pool");
}

// finish comes first: it waits for the device and moves what submissions held into the spare
// lists, which are then destroyed. Vulkan requires the objects made from a device to be gone
// before the device is, so vkDestroyDevice stays last.
Context::~Context() {
  finish();
  for (auto& chunk : spare_chunks_) {
    vk().vkDestroyBuffer(device, chunk->buffer, nullptr);
    vk().vkFreeMemory(device, chunk->memory, nullptr);
  }
  for (VkFence f : spare_fences_) vk().vkDestroyFence(device, f, nullptr);
  for (auto& [key, cached] : set_layouts_) vk().vkDestroyDescriptorSetLayout(device, cached.layout, nullptr);
  for (VkDescriptorSetLayout l : retired_set_layouts_) vk().vkDestroyDescriptorSetLayout(device, l, nullptr);
  for (auto& [key, pass] : render_passes_) vk().vkDestroyRenderPass(device, pass, nullptr);
  for (VkSampler s : samplers_) {
    if (s) vk().vkDestroySampler(device, s, nullptr);
  }
  // Drops the cache's records while the device still exists, because a QueryRecord destroys its
  // pool through the device handle. Command buffers need no loop of their own: destroying the
  // command pool below frees them.
  query_pools_.clear();
  vk().vkDestroyCommandPool(device, pool_, nullptr);
  vk().vkDestroyDevice(device, nullptr);
}

// Goes to the interface's device while that is alive. Before it is attached or after it has gone,
// the weak pointer does not lock and the message goes to stderr instead.
void Context::report(::gpu::ErrorFilter kind, std::string message) const {
  if (auto shared = interface.lock()) return shared->report({kind, std::move(message)});
  std::fprintf(stderr, "vorn: vulkan: %s\n", message.c_str());
}

// Bit i of bits says whether memory type i is allowed, and the type must have all the wanted
// flags. With bits 0b110, where type 1 is only device-local and type 2 is host-visible and
// coherent, a request for host-visible and coherent memory gives 2. The first match wins, which
// follows the driver's order of preference.
std::optional<std::uint32_t> Context::memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const {
  for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & want) == want) return i;
  }
  return std::nullopt;
}

// Hands out a piece of mapped memory for bytes that a command in the next submission will copy.
// Only the newest pending chunk is tried; the space left in older ones stays unused until they are
// recycled. The piece may be written until that submission, and must not be touched after it
// completes, when the chunk can be given out again.
StagedPiece Context::stage(VkDeviceSize size) {
  // Rounds up to a multiple of 16, so 20 becomes 32 and every piece starts at an offset divisible
  // by 16.
  size = (size + 15) & ~VkDeviceSize(15);
  auto& chunks = pending_.chunks;
  if (chunks.empty() || chunks.back()->size - chunks.back()->used < size) {
    std::unique_ptr<StagingChunk> chunk;
    // Takes the first spare chunk that is large enough, not the closest fit. Spare chunks are no
    // longer in use by the device, since release puts them there after their fence has signalled.
    for (auto it = spare_chunks_.begin(); it != spare_chunks_.end(); ++it) {
      if ((*it)->size >= size) {
        chunk = std::move(*it);
        spare_chunks_.erase(it);
        break;
      }
    }
    if (!chunk) {
      chunk = std::make_unique<StagingChunk>();
      // A request above 1 MiB gets a chunk of its own rounded size: 3 MiB makes a 3 MiB chunk,
      // which later serves smaller pieces too.
      chunk->size = std::max(size, CHUNK_SIZE);
      VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
      info.size = chunk->size;
      info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
      if (vk().vkCreateBuffer(device, &info, nullptr, &chunk->buffer) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan staging buffer");
      VkMemoryRequirements req;
      vk().vkGetBufferMemoryRequirements(device, chunk->buffer, &req);
      // Coherent memory makes the host's writes visible to the device without a flush, so callers
      // can simply write through the pointer.
      auto type = memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
      VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
      alloc.allocationSize = req.size;
      alloc.memoryTypeIndex = type.value_or(0);
      void* at = nullptr;
      if (!type || vk().vkAllocateMemory(device, &alloc, nullptr, &chunk->memory) != VK_SUCCESS ||
          vk().vkBindBufferMemory(device, chunk->buffer, chunk->memory, 0) != VK_SUCCESS ||
          vk().vkMapMemory(device, chunk->memory, 0, VK_WHOLE_SIZE, 0, &at) != VK_SUCCESS) {
        vorn::fatal("vorn: no host-visible Vulkan memory for staging");
      }
      // The memory stays mapped for the chunk's whole life, including while it is spare, so reuse
      // costs no new mapping.
      chunk->at = static_cast<std::uint8_t*>(at);
    }
    chunk->used = 0;
    chunks.push_back(std::move(chunk));
  }
  StagingChunk& c = *chunks.back();
  StagedPiece piece{c.buffer, c.used, c.at + c.used};
  c.used += size;
  return piece;
}

// Returns a buffer already in the recording state. Whoever takes it must end it before submission;
// submit does so itself only for the upload buffer and its own tail.
VkCommandBuffer Context::new_command_buffer() {
  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (!spare_command_buffers_.empty()) {
    cb = spare_command_buffers_.back();
    spare_command_buffers_.pop_back();
  } else {
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = pool_;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    if (vk().vkAllocateCommandBuffers(device, &info, &cb) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan command buffer");
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vk().vkBeginCommandBuffer(cb, &begin);
  return cb;
}

// Starts the shared upload buffer on first use after a submission. The opening barrier makes its
// copies wait for work submitted earlier that may still use the same resources. It runs before the
// command buffers passed to submit, even when those were recorded first.
VkCommandBuffer Context::uploads() {
  if (!uploads_) {
    uploads_ = new_command_buffer();
    full_barrier(uploads_);
  }
  return uploads_;
}

// Sends pending uploads, then the caller's buffers, then a tail, as one batch under one fence. The
// returned index is what after and poll compare against. An empty Submission is valid: finish uses
// one to flush the uploads.
std::uint64_t Context::submit(Submission recorded) {
  Submission s;
  if (uploads_) {
    // Closes the uploads so that the caller's commands, which follow in the same batch, see the
    // copied data.
    full_barrier(uploads_);
    vk().vkEndCommandBuffer(uploads_);
    s.command_buffers.push_back(std::exchange(uploads_, VK_NULL_HANDLE));
  }
  s.chunks = std::move(pending_.chunks);
  s.keep = std::move(pending_.keep);
  // Starts the next round with empty lists. The chunks and kept objects now belong to this
  // submission and live until its fence signals.
  pending_ = {};
  for (VkCommandBuffer cb : recorded.command_buffers) s.command_buffers.push_back(cb);
  for (auto& c : recorded.chunks) s.chunks.push_back(std::move(c));
  for (auto& k : recorded.keep) s.keep.push_back(std::move(k));
  s.descriptor_pools = std::move(recorded.descriptor_pools);
  s.framebuffers = std::move(recorded.framebuffers);
  s.timestamps = std::move(recorded.timestamps);
  s.signal = std::move(recorded.signal);
  // The last command buffer makes the submission's writes visible to the host.
  VkCommandBuffer tail = new_command_buffer();
  // A signalled fence alone does not make device writes visible to host reads, so a barrier to the
  // host stage ends the batch.
  host_barrier(tail);
  vk().vkEndCommandBuffer(tail);
  s.command_buffers.push_back(tail);

  if (!spare_fences_.empty()) {
    s.fence = spare_fences_.back();
    spare_fences_.pop_back();
  } else {
    VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (vk().vkCreateFence(device, &info, nullptr, &s.fence) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan fence");
  }
  VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  info.commandBufferCount = std::uint32_t(s.command_buffers.size());
  info.pCommandBuffers = s.command_buffers.data();
  info.signalSemaphoreCount = std::uint32_t(s.signal.size());
  info.pSignalSemaphores = s.signal.data();
  if (VkResult r = vk().vkQueueSubmit(queue, 1, &info, s.fence); r != VK_SUCCESS) {
    vorn::fatal("vorn: a Vulkan queue submission failed (" + result_name(r) + ")");
  }
  // Indices rise by one with each successful submission, so in_flight_ stays sorted with the
  // oldest at the front, as reap needs.
  s.index = ++last_;
  in_flight_.push_back(std::move(s));
  return last_;
}

// Queues a callback for when submission number after has completed. It is never run from here,
// even if that work is already done; a later retire picks it up.
void Context::after(std::uint64_t after, std::function<void()> callback, ::gpu::Delivery delivery) {
  waiting_.push_back({after, std::move(callback), delivery});
}

// Takes back what a finished submission used. It may run only once the fence has signalled:
// descriptor pools and framebuffers are destroyed here, and chunks and command buffers become free
// for reuse.
void Context::release(Submission& done) {
  for (const auto& t : done.timestamps) {
    std::uint64_t value = 0;
    // There is no wait flag, so a query without a result leaves value at 0, and that is what gets
    // stored.
    vk().vkGetQueryPoolResults(device, t.pool->pool, t.index, 1, sizeof value, &value, sizeof value,
                               VK_QUERY_RESULT_64_BIT);
    if (t.index < t.values->size()) (*t.values)[t.index] = value;
  }
  for (VkDescriptorPool p : done.descriptor_pools) vk().vkDestroyDescriptorPool(device, p, nullptr);
  for (VkFramebuffer f : done.framebuffers) vk().vkDestroyFramebuffer(device, f, nullptr);
  for (VkCommandBuffer cb : done.command_buffers) spare_command_buffers_.push_back(cb);
  for (auto& c : done.chunks) spare_chunks_.push_back(std::move(c));
  // A fence must be unsignalled when it is next given to vkQueueSubmit, so it is reset before
  // joining the spares.
  vk().vkResetFences(device, 1, &done.fence);
  spare_fences_.push_back(done.fence);
  done.keep.clear();
}

// Stops at the first unfinished submission. With 5, 6 and 7 in flight and the fences of 5 and 6
// signalled, completed_ becomes 6 and only 7 remains.
void Context::reap() {
  while (!in_flight_.empty() && vk().vkGetFenceStatus(device, in_flight_.front().fence) == VK_SUCCESS) {
    completed_ = in_flight_.front().index;
    release(in_flight_.front());
    in_flight_.pop_front();
  }
}

// Collects the callbacks that are due, in the order they were added, but leaves running them to
// the caller, who can drop the lock first. With any_thread_only set, due callbacks of another
// delivery kind stay queued for a later call.
std::vector<std::function<void()>> Context::retire(bool any_thread_only) {
  reap();
  std::vector<std::function<void()>> due;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const bool ready = it->after <= completed_ && (!any_thread_only || it->delivery == ::gpu::Delivery::AnyThread);
    if (ready) {
      due.push_back(std::move(it->callback));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

::gpu::PollResult Context::poll(const ::gpu::PollType& type) {
  // Checks or waits for a submission under the lock, collects the due callbacks, then runs them
  // with the lock released so that they may call back into the context.
  std::vector<std::function<void()>> due;
  std::uint64_t last = 0;
  bool waited = false;
  {
    std::unique_lock lock(mutex);
    last = last_;
    // Without a given index the target is the newest submission.
    const std::uint64_t target = type.submission.value_or(last);
    // An index not yet handed out has no fence to wait on, so it is refused. With last at 5,
    // waiting for 6 is an error while 5 is fine.
    if (type.wait && target > last) {
      return std::unexpected(::gpu::PollError{::gpu::PollError::Kind::WrongSubmissionIndex, target, last});
    }
    VkFence fence = VK_NULL_HANDLE;
    // No match means the target was already reaped, or nothing was submitted yet; the fence stays
    // null and no wait is needed.
    for (const auto& s : in_flight_) {
      if (s.index == target) fence = s.fence;
    }
    if (type.wait && fence) {
      // A negative timeout is clamped to 0, since converting it to unsigned would turn it into a
      // huge wait. Without a timeout the wait has no practical limit.
      const std::uint64_t ns = type.timeout ? std::uint64_t(std::max<std::int64_t>(type.timeout->count(), 0))
                                            : std::numeric_limits<std::uint64_t>::max();
      // The wait holds the lock: submissions wait for it, callbacks are not run meanwhile.
      VkResult r = vk().vkWaitForFences(device, 1, &fence, VK_TRUE, ns);
      // Leaves before retire, so a timed-out poll runs no callbacks and reclaims nothing, even for
      // older submissions that are done.
      if (r == VK_TIMEOUT) return std::unexpected(::gpu::PollError{::gpu::PollError::Kind::Timeout, target, last});
      if (r != VK_SUCCESS) vorn::fatal("vorn: waiting for the Vulkan queue failed (" + result_name(r) + ")");
    }
    // Waiting for 3 when 5 is the newest gives WaitSucceeded. Waiting for the newest itself falls
    // through to the check below, which can say whether the queue is empty.
    waited = type.wait && target != last;
    due = retire(type.any_thread_only);
  }
  for (auto& callback : due) {
    if (callback) callback();
  }
  if (waited) return ::gpu::PollStatus::WaitSucceeded;
  // The lock is taken again after the callbacks, so work or callbacks they added count as left
  // over.
  std::lock_guard lock(mutex);
  const bool left = completed_ < last_ || !waiting_.empty();
  return left ? ::gpu::PollStatus::Poll : ::gpu::PollStatus::QueueEmpty;
}

// Flushes uploads that were recorded but not submitted, waits for the device to go idle, then
// retires with callbacks of both delivery kinds. The lock is free during the idle wait and while
// the callbacks run.
void Context::finish() {
  {
    std::lock_guard lock(mutex);
    if (uploads_) submit({});
  }
  vk().vkDeviceWaitIdle(device);
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex);
    due = retire(false);
  }
  for (auto& callback : due) {
    if (callback) callback();
  }
}

// Cached by the address of the interface's layout, with a weak handle telling whether that layout
// is still the one the entry was made for.
VkDescriptorSetLayout Context::set_layout(const ::gpu::BindGroupLayout& layout) {
  auto& cached = set_layouts_[layout.get()];
  if (cached.layout && !cached.from.expired()) return cached.layout;
  // An address reused by a new layout: the old set layout may still be named by pipelines.
  if (cached.layout) retired_set_layouts_.push_back(cached.layout);
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const auto& e : layout->entries) {
    VkDescriptorSetLayoutBinding b{};
    b.binding = e.binding;
    // A binding without a count is a single descriptor; one with a count becomes an array of that
    // size.
    b.descriptorCount = e.count.value_or(1);
    b.stageFlags = (e.visibility & ::gpu::ShaderStage::VERTEX ? VK_SHADER_STAGE_VERTEX_BIT : 0) |
                   (e.visibility & ::gpu::ShaderStage::FRAGMENT ? VK_SHADER_STAGE_FRAGMENT_BIT : 0) |
                   (e.visibility & ::gpu::ShaderStage::COMPUTE ? VK_SHADER_STAGE_COMPUTE_BIT : 0);
    switch (e.type) {
      case ::gpu::BindingType::UniformBuffer:
        b.descriptorType = e.dynamic ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        break;
      case ::gpu::BindingType::StorageBuffer: b.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER; break;
      case ::gpu::BindingType::Texture: b.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE; break;
      case ::gpu::BindingType::Sampler: b.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER; break;
      case ::gpu::BindingType::StorageTexture: b.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE; break;
    }
    bindings.push_back(b);
  }
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = std::uint32_t(bindings.size());
  info.pBindings = bindings.data();
  cached.layout = VK_NULL_HANDLE;
  if (vk().vkCreateDescriptorSetLayout(device, &info, nullptr, &cached.layout) != VK_SUCCESS) {
    vorn::fatal("vorn: no Vulkan descriptor set layout");
  }
  cached.from = layout;
  return cached.layout;
}

// One pass for each combination of format, clear and store, with a single colour attachment of one
// sample. clear false loads the existing contents, and store false lets the driver drop the
// result.
VkRenderPass Context::render_pass(VkFormat format, bool clear, bool store) {
  auto& pass = render_passes_[{format, clear, store}];
  if (pass) return pass;
  VkAttachmentDescription a{};
  a.format = format;
  a.samples = VK_SAMPLE_COUNT_1_BIT;
  a.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
  a.storeOp = store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
  a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  // The initial, subpass and final layouts are all GENERAL, so the pass changes no layout: the
  // image must already be in GENERAL and is left in it.
  a.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
  a.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
  VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_GENERAL};
  VkSubpassDescription sub{};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = 1;
  sub.pColorAttachments = &ref;
  VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  info.attachmentCount = 1;
  info.pAttachments = &a;
  info.subpassCount = 1;
  info.pSubpasses = &sub;
  if (vk().vkCreateRenderPass(device, &info, nullptr, &pass) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan render pass");
  return pass;
}

// Two samplers serve the whole context: slot 0 is nearest, slot 1 linear. The zeroed LOD range
// keeps sampling on the view's base level.
VkSampler Context::sampler(bool linear) {
  VkSampler& s = samplers_[linear ? 1 : 0];
  if (s) return s;
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = info.minFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  if (vk().vkCreateSampler(device, &info, nullptr, &s) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan sampler");
  return s;
}

// Cached by address like set_layout, but an outdated pool needs no retired list: replacing the
// entry drops only the cache's share, and the old pool lives until its last holder lets go.
std::shared_ptr<QueryRecord> Context::query_pool(const ::gpu::QuerySet& set) {
  auto& cached = query_pools_[set.get()];
  if (cached.pool && !cached.from.expired()) return cached.pool;
  auto record = std::make_shared<QueryRecord>();
  record->device = device;
  // Vulkan does not allow a pool of zero queries, so an empty set still gets one slot. release
  // checks the index against the size of the values for its part.
  record->count = std::max(set->count, 1u);
  record->written.assign(record->count, false);
  VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
  info.queryType = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = record->count;
  if (vk().vkCreateQueryPool(device, &info, nullptr, &record->pool) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan query pool");
  cached = {set, record};
  return record;
}

QueryRecord::~QueryRecord() {
  if (pool) vk().vkDestroyQueryPool(device, pool, nullptr);
}

}  // namespace vorn::gpu::vulkan
