/*
 * Connects the general GPU interface to Vulkan, from finding adapters to submitting work. The
 * instance wraps each physical device in an adapter, and an adapter's `request_device` returns a
 * device and a queue that share one `Context`. The device passes creation calls to the resource,
 * pipeline and swap chain helpers; the queue records command lists and ties callbacks to
 * submission numbers. Code that reads or advances those numbers holds the context's mutex. Bad
 * shaders, refused operations and failed recordings are reported through the context, while a
 * failed device request comes back as text.
 */
#include "vorn/src/services/vulkan_gpu/backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vorn/src/services/vulkan_gpu/pipeline.h"
#include "vorn/src/services/vulkan_gpu/record.h"
#include "vorn/src/services/vulkan_gpu/resources.h"
#include "vorn/src/services/vulkan_gpu/swap_chain.h"
#include "vorn/src/services/vulkan_gpu/window_chain.h"

namespace vorn::gpu::vulkan {

// ---- device and queue -----------------------------------------------------------------------------

VulkanDevice::~VulkanDevice() { context->finish(); }

// The limits given on are those the device was requested with, which may be lower than the
// adapter's.
std::shared_ptr<::gpu::CustomBuffer> VulkanDevice::create_buffer(const ::gpu::BufferDescriptor& desc) {
  return make_buffer(context, desc, limits);
}

// A compile failure is not thrown: it is reported as a validation error carrying the label and the
// compiler's text, and the caller gets null.
std::shared_ptr<const ::gpu::ShaderProgram> VulkanDevice::create_shader_module(const std::string& label,
                                                                               const std::string& source,
                                                                               const std::string& digest) {
  (void)digest;
  auto compiled = compile_wgsl(source);
  if (auto* why = std::get_if<std::string>(&compiled)) {
    context->report(::gpu::ErrorFilter::Validation, "shader module \"" + label + "\": " + *why);
    return nullptr;
  }
  return std::get<std::shared_ptr<const VulkanProgram>>(compiled);
}

std::vector<std::shared_ptr<::gpu::CustomObject>> VulkanDevice::create_texture(const ::gpu::TextureDescriptor& desc) {
  return make_texture(context, desc, limits);
}

std::shared_ptr<const ::gpu::CustomObject> VulkanDevice::create_render_pipeline(const ::gpu::RenderPipelineDescriptor& desc) {
  return make_render_pipeline(context, desc);
}

std::shared_ptr<const ::gpu::CustomObject> VulkanDevice::create_compute_pipeline(const ::gpu::ComputePipelineDescriptor& desc) {
  return make_compute_pipeline(context, desc);
}

std::shared_ptr<::gpu::CustomObject> VulkanDevice::create_external_texture(const ::gpu::TextureDescriptor& desc,
                                                                           const std::uint8_t* texels,
                                                                           std::shared_ptr<const void> owner) {
  return make_external_texture(context, desc, texels, std::move(owner));
}

std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> VulkanDevice::create_swap_chain(
    const ::gpu::SurfaceConfiguration& config, Shown shown) {
  // The namespace must be spelled out, since the bare name would find this member function and not
  // the free one.
  return vulkan::create_swap_chain(config, std::move(shown));
}

// Tries a chain on the window itself first and falls back to the chain that goes through memory,
// so a window without Vulkan presentation still gets its frames.
std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> VulkanDevice::create_window_swap_chain(
    const ::gpu::SurfaceConfiguration& config, const ::gpu::XcbWindow& window, Shown shown) {
  // `shown` is passed without a move because the fallback below still needs it.
  auto made = WindowSwapChain::make(context, config, window, shown);
  if (auto* chain = std::get_if<std::shared_ptr<WindowSwapChain>>(&made)) return *chain;
  const NoWindowChain& no = std::get<NoWindowChain>(made);
  // Only a lasting reason sets the flag, so a passing failure neither prints nor uses up the one
  // message each device may print. The atomic exchange lets just one of several threads print it.
  if (no.lasting && !told_no_window_chain_.exchange(true)) {
    std::fprintf(stderr, "vorn: the Vulkan back end shows the window's frames through memory: %s\n", no.why.c_str());
  }
  return vulkan::create_swap_chain(config, std::move(shown));
}

void VulkanDevice::refuse(std::string_view operation) {
  context->report(::gpu::ErrorFilter::Validation, "the Vulkan back end has no " + std::string(operation));
}

void VulkanQueue::write_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  vulkan::write_buffer(buffer, offset, bytes);
}

void VulkanQueue::write_texture(const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes) {
  vulkan::write_texture(texture, bytes);
}

void VulkanQueue::on_submitted_work_done(std::function<void()> done) {
  // The lock covers both reading the last number and registering the callback, so no submission
  // made through this queue can slip in between.
  std::lock_guard lock(context->mutex);
  context->after(context->last_submitted(), std::move(done), ::gpu::Delivery::Caller);
}

// An empty submission still goes through the context and returns its number.
std::uint64_t VulkanQueue::submit() {
  std::lock_guard lock(context->mutex);
  return context->submit({});
}

// Records all lists into one submission. A list that fails to record is reported and skipped while
// the others go on, so one bad list does not cancel the batch.
std::optional<std::uint64_t> VulkanQueue::submit(std::vector<std::unique_ptr<::gpu::CommandList>>& lists) {
  std::lock_guard lock(context->mutex);
  Submission s;
  // The number is worked out before submitting because map callbacks are registered against it
  // during recording. It holds only because the mutex stays locked until the submit at the end.
  const std::uint64_t index = context->last_submitted() + 1;
  for (auto& list : lists) {
    if (auto problem = record(*context, *list, s)) {
      // The list's maps fail as it goes.
      context->report(::gpu::ErrorFilter::Validation, "submit: " + *problem);
      continue;
    }
    for (auto& m : list->maps) {
      const std::uint32_t needed = m.mode == ::gpu::MapMode::Read ? ::gpu::BufferUsage::MAP_READ : ::gpu::BufferUsage::MAP_WRITE;
      // The buffer must exist and have been created with the usage that matches the mode: a read
      // map of a buffer with only MAP_WRITE fails. The result is fixed here, but even a failure is
      // delivered through the same queue of callbacks, after this submission.
      const bool ok = m.buffer && (m.buffer.usage() & needed);
      context->after(index,
                     [ok, callback = std::move(m.callback)] {
                       if (callback) callback(ok ? ::gpu::MapStatus::Success : ::gpu::MapStatus::Failed);
                     },
                     m.delivery);
    }
    // The callbacks have been moved out. Clearing the entries keeps the list from failing these
    // maps when it is destroyed.
    list->maps.clear();
  }
  return context->submit(std::move(s));
}

// ---- adapters -----------------------------------------------------------------------------------------

namespace {

::gpu::DeviceType device_type(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return ::gpu::DeviceType::IntegratedGpu;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return ::gpu::DeviceType::DiscreteGpu;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return ::gpu::DeviceType::VirtualGpu;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return ::gpu::DeviceType::Cpu;
    default: return ::gpu::DeviceType::Other;
  }
}

// Vulkan packs the major number from bit 22, the minor from bit 12 and the patch below that, so
// 4206592 reads as "1.3.0".
std::string version_text(std::uint32_t v) {
  return std::to_string(VK_API_VERSION_MAJOR(v)) + "." + std::to_string(VK_API_VERSION_MINOR(v)) + "." +
         std::to_string(VK_API_VERSION_PATCH(v));
}

// The first queue family that draws; none on a device that only computes or copies.
std::optional<std::uint32_t> graphics_family(VkPhysicalDevice physical) {
  // Vulkan's usual two calls: the first, with a null array, gives only the count, and the second
  // fills an array of that size.
  std::uint32_t count = 0;
  vk().vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vk().vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) return i;
  }
  return std::nullopt;
}

// The null layer name restricts the search to extensions of the driver itself and of implicitly
// enabled layers.
bool has_device_extension(VkPhysicalDevice physical, const char* name) {
  std::uint32_t count = 0;
  vk().vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> extensions(count);
  vk().vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, extensions.data());
  for (const auto& e : extensions) {
    if (std::strcmp(e.extensionName, name) == 0) return true;
  }
  return false;
}

// Most limits are maxima, so a request may not exceed what the adapter has. The alignment is a
// minimum and compares the other way: with 256 available, asking for 256 or 512 passes, while 64
// is refused because it would promise offsets the adapter does not offer.
bool within(const ::gpu::Limits& want, const ::gpu::Limits& have) {
  return want.max_texture_dimension_2d <= have.max_texture_dimension_2d &&
         want.max_buffer_size <= have.max_buffer_size &&
         want.max_inter_stage_shader_variables <= have.max_inter_stage_shader_variables &&
         want.max_color_attachments <= have.max_color_attachments &&
         want.max_compute_workgroup_storage_size <= have.max_compute_workgroup_storage_size &&
         want.max_storage_buffers_per_shader_stage <= have.max_storage_buffers_per_shader_stage &&
         want.max_uniform_buffer_binding_size <= have.max_uniform_buffer_binding_size &&
         want.max_buffers_per_shader_stage <= have.max_buffers_per_shader_stage &&
         want.max_immediate_size <= have.max_immediate_size &&
         want.min_uniform_buffer_offset_alignment >= have.min_uniform_buffer_offset_alignment;
}

}  // namespace

VulkanAdapter::VulkanAdapter(VkPhysicalDevice physical) : physical(physical) {
  VkPhysicalDeviceProperties p;
  vk().vkGetPhysicalDeviceProperties(physical, &p);
  info_.name = p.deviceName;
  info_.backend = "vulkan";
  info_.kind = ::gpu::BackendKind::Vulkan;
  info_.device_type = device_type(p.deviceType);
  info_.integrated = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
  // The API version has a standard packing, but each vendor encodes the driver version in its own
  // way, so that one is printed as a plain number.
  info_.driver = "Vulkan " + version_text(p.apiVersion) + ", driver " + std::to_string(p.driverVersion);
  const VkPhysicalDeviceLimits& l = p.limits;
  // Limits are the device's values cut to fixed ceilings, so a device with 32768 texels a side
  // reports 16384. The next one is a minimum and is raised instead: a device that accepts 64-byte
  // alignment reports 256.
  limits_.max_texture_dimension_2d = std::min<std::uint32_t>(l.maxImageDimension2D, 16384);
  limits_.min_uniform_buffer_offset_alignment = std::max<std::uint32_t>(std::uint32_t(l.minUniformBufferOffsetAlignment), 256);
  // Fixed at 1 GiB (1073741824 bytes), whatever the device reports.
  limits_.max_buffer_size = std::uint64_t(1) << 30;
  // Vulkan counts single components and a shader variable takes a slot of four, so 128 components
  // make 32 variables, cut to 16.
  limits_.max_inter_stage_shader_variables = std::min<std::uint32_t>(l.maxVertexOutputComponents / 4, 16);
  limits_.max_color_attachments = std::min<std::uint32_t>(l.maxColorAttachments, 8);
  limits_.max_compute_workgroup_storage_size = std::min<std::uint32_t>(l.maxComputeSharedMemorySize, 16384);
  limits_.max_storage_buffers_per_shader_stage = std::min<std::uint32_t>(l.maxPerStageDescriptorStorageBuffers, 8);
  limits_.max_uniform_buffer_binding_size = std::min<std::uint32_t>(l.maxUniformBufferRange, 65536);
  limits_.max_buffers_per_shader_stage =
      std::min<std::uint32_t>(l.maxPerStageDescriptorUniformBuffers + l.maxPerStageDescriptorStorageBuffers, 28);
  // Immediates are push constants; WebGPU offers at most 4,096 bytes of them.
  limits_.max_immediate_size = std::min<std::uint32_t>(l.maxPushConstantsSize, 4096);
  features_ |= ::gpu::Feature::IMMEDIATES;
  // Timestamps are checked on the family that `request_device` will choose with the same function,
  // so the feature describes the queue that will really be used.
  if (auto family = graphics_family(physical); family && has_ns_timestamps(physical, *family)) {
    features_ |= ::gpu::Feature::TIMESTAMP_QUERY;
  }
}

// Features and limits are checked before any Vulkan object is made, so those refusals leave
// nothing to release.
std::variant<::gpu::CustomAdapter::Made, std::string> VulkanAdapter::request_device(std::uint32_t features,
                                                                                   const ::gpu::Limits& limits) {
  // Leaves the bits that were asked for but not offered; any such bit refuses the request.
  if (features & ~features_) return std::string("requested features the adapter lacks");
  if (!within(limits, limits_)) return std::string("requested limits beyond the adapter's");
  auto family = graphics_family(physical);
  if (!family) return info_.name + " has no graphics queue";
  // Vulkan reads this through a pointer, so it must live until vkCreateDevice returns. The same
  // goes for the queue description and the extension name below.
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue.queueFamilyIndex = *family;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  // Windows are presented to where the instance makes their surfaces and the device has chains.
  const auto instance = process_instance();
  // Three conditions, tested in order: an instance exists, it can make XCB surfaces, and the
  // device lists the swap chain extension. Naming an extension the device lacks would make
  // vkCreateDevice fail.
  const bool swap_chains = std::holds_alternative<const InstanceRecord*>(instance) &&
                           std::get<const InstanceRecord*>(instance)->xcb_surfaces &&
                           has_device_extension(physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  const char* swap_chain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  if (swap_chains) {
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &swap_chain_extension;
  }
  VkDevice device = VK_NULL_HANDLE;
  if (VkResult r = vk().vkCreateDevice(physical, &info, nullptr, &device); r != VK_SUCCESS) {
    return info_.name + " made no Vulkan device (" + result_name(r) + ")";
  }
  auto context = std::make_shared<Context>(physical, device, *family);
  // Recorded so that later code can tell whether the extension was enabled on this device.
  context->swap_chains = swap_chains;
  // Device and queue share ownership of the context, so it outlives whichever of them goes first.
  // The device gets the requested limits, not the adapter's.
  return Made{std::make_shared<VulkanDevice>(context, limits), std::make_shared<VulkanQueue>(context)};
}

// ---- instance ------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<::gpu::CustomAdapter>> VulkanInstance::enumerate_adapters() {
  std::vector<std::shared_ptr<::gpu::CustomAdapter>> out;
  auto instance = process_instance();
  // With no Vulkan instance the list is simply empty; `unavailable` gives the reason.
  if (!std::holds_alternative<const InstanceRecord*>(instance)) return out;
  for (VkPhysicalDevice physical : std::get<const InstanceRecord*>(instance)->physical) {
    out.push_back(std::make_shared<VulkanAdapter>(physical));
  }
  return out;
}

// Prefers the matching device type, then the first adapter that is not a CPU, then the first of
// all. With a CPU, an integrated and a discrete adapter in that order, high performance picks the
// discrete one, and low power or no preference the integrated one. A software adapter is returned
// only when there is nothing else, and null only when the list is empty.
std::shared_ptr<::gpu::CustomAdapter> VulkanInstance::request_adapter(::gpu::PowerPreference preference) {
  auto adapters = enumerate_adapters();
  if (adapters.empty()) return nullptr;
  auto first_of = [&](auto keep) -> std::shared_ptr<::gpu::CustomAdapter> {
    for (const auto& a : adapters) {
      if (keep(a->info().device_type)) return a;
    }
    return nullptr;
  };
  std::shared_ptr<::gpu::CustomAdapter> found;
  if (preference == ::gpu::PowerPreference::HighPerformance) {
    found = first_of([](::gpu::DeviceType t) { return t == ::gpu::DeviceType::DiscreteGpu; });
  } else if (preference == ::gpu::PowerPreference::LowPower) {
    found = first_of([](::gpu::DeviceType t) { return t == ::gpu::DeviceType::IntegratedGpu; });
  }
  if (!found) found = first_of([](::gpu::DeviceType t) { return t != ::gpu::DeviceType::Cpu; });
  return found ? found : adapters.front();
}

// No value means that Vulkan can be used; otherwise the text says why the process has no instance.
// It does not look at adapters, so the list may still be empty.
std::optional<std::string> unavailable() {
  auto instance = process_instance();
  if (const auto* why = std::get_if<std::string>(&instance)) return *why;
  return std::nullopt;
}

}  // namespace vorn::gpu::vulkan
