/*
 * Presents frames straight to an X window through a Vulkan swap chain, with no copy into host
 * memory. WindowSwapChain::make checks the configuration against what the surface offers, creates
 * the chain and wraps its images as ordinary textures, or returns the reason it could not. Each
 * frame then goes through acquire, which waits for an image and brings it into the general layout,
 * and present, which moves it to the present layout and queues it behind a semaphore. acquired_
 * ties the two calls together, and recording, submitting and presenting happen under the context's
 * mutex.
 */
#include "vorn/src/services/vulkan_gpu/window_chain.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "vorn/src/services/vulkan_gpu/resources.h"

namespace vorn::gpu::vulkan {

namespace {

// How long an acquire waits for the driver to hand an image over before the frame is skipped.
constexpr std::uint64_t ACQUIRE_WAIT_NS = 1'000'000'000;

// A process without a usable instance gives a null handle, which make turns into a refusal.
VkInstance instance_handle() {
  auto instance = process_instance();
  return std::holds_alternative<const InstanceRecord*>(instance) ? std::get<const InstanceRecord*>(instance)->instance
                                                                 : VK_NULL_HANDLE;
}

// Picks the single alpha bit for the mode, or nothing when the surface does not offer it, on which
// make refuses the configuration. Auto tries opaque, then inherit: a surface offering only
// pre-multiplied alpha gives Auto nothing.
std::optional<VkCompositeAlphaFlagBitsKHR> composite_alpha(::gpu::CompositeAlphaMode mode, VkCompositeAlphaFlagsKHR offered) {
  using M = ::gpu::CompositeAlphaMode;
  auto offered_bit = [&](VkCompositeAlphaFlagBitsKHR bit) -> std::optional<VkCompositeAlphaFlagBitsKHR> {
    return (offered & bit) ? std::optional(bit) : std::nullopt;
  };
  switch (mode) {
    case M::Auto:
      if (auto opaque = offered_bit(VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)) return opaque;
      return offered_bit(VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    case M::Opaque: return offered_bit(VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    case M::PreMultiplied: return offered_bit(VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR);
    case M::PostMultiplied: return offered_bit(VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR);
    case M::Inherit: return offered_bit(VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
  }
  return std::nullopt;
}

::gpu::SurfaceStatus status_of(VkResult r) {
  switch (r) {
    case VK_SUCCESS: return ::gpu::SurfaceStatus::Good;
    case VK_SUBOPTIMAL_KHR: return ::gpu::SurfaceStatus::Suboptimal;
    case VK_TIMEOUT:
    case VK_NOT_READY: return ::gpu::SurfaceStatus::Timeout;
    case VK_ERROR_OUT_OF_DATE_KHR: return ::gpu::SurfaceStatus::Outdated;
    case VK_ERROR_SURFACE_LOST_KHR: return ::gpu::SurfaceStatus::Lost;
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return ::gpu::SurfaceStatus::OutOfMemory;
    // Covers results with no status of their own here, a lost device among them.
    default: return ::gpu::SurfaceStatus::Other;
  }
}

// A swap chain's images are single-level colour images.
constexpr VkImageSubresourceRange kWholeColourImage{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// Runs Vulkan's two-call listing: the first call gets the count, the second fills the array. T has
// to be named by the caller, as it cannot be deduced from the query.
template <class T, class Query>
std::vector<T> listed(Query query) {
  std::uint32_t count = 0;
  query(&count, nullptr);
  std::vector<T> out(count);
  query(&count, out.data());
  // The second call writes back how many entries it filled; if 4 were counted and 3 written, the
  // empty tail is cut off.
  out.resize(count);
  return out;
}

// The Vulkan present mode for the configuration's, where the surface offers it; else FIFO, which
// every surface offers.
VkPresentModeKHR present_mode_for(::gpu::PresentMode asked, const std::vector<VkPresentModeKHR>& offered) {
  VkPresentModeKHR want = VK_PRESENT_MODE_FIFO_KHR;
  switch (asked) {
    case ::gpu::PresentMode::Fifo: want = VK_PRESENT_MODE_FIFO_KHR; break;
    case ::gpu::PresentMode::FifoRelaxed: want = VK_PRESENT_MODE_FIFO_RELAXED_KHR; break;
    case ::gpu::PresentMode::Immediate: want = VK_PRESENT_MODE_IMMEDIATE_KHR; break;
    case ::gpu::PresentMode::Mailbox: want = VK_PRESENT_MODE_MAILBOX_KHR; break;
  }
  // Asking for Mailbox where only FIFO and Immediate are offered gives FIFO, so an unavailable
  // mode never fails the configuration.
  return std::find(offered.begin(), offered.end(), want) != offered.end() ? want : VK_PRESENT_MODE_FIFO_KHR;
}

}  // namespace

// Checks run from the cheapest to the chain itself, and each early return drops out, whose
// destructor frees what was made so far. Some refusals, such as a size mismatch or a failed chain
// creation, pass false as the second value; the others leave it at its default.
std::variant<std::shared_ptr<WindowSwapChain>, NoWindowChain> WindowSwapChain::make(
    std::shared_ptr<Context> context, const ::gpu::SurfaceConfiguration& config, const ::gpu::XcbWindow& window,
    ::gpu::CustomSurfaces::Shown shown) {
  const VkInstance instance = instance_handle();
  if (!instance || !context->swap_chains) return NoWindowChain{"the Vulkan device presents to no X window"};
  if (!window.connection || !window.window) return NoWindowChain{"the surface names no X window"};
  // Made before the surface, so that whatever is made is let go by the destructor on the way out.
  std::shared_ptr<WindowSwapChain> out(new WindowSwapChain(context, config, std::move(shown)));
  const VkDevice device = context->device;

  VkXcbSurfaceCreateInfoKHR surface_info{VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR};
  surface_info.connection = static_cast<xcb_connection_t*>(window.connection);
  surface_info.window = window.window;
  if (VkResult r = vk().vkCreateXcbSurfaceKHR(instance, &surface_info, nullptr, &out->surface_); r != VK_SUCCESS) {
    // Nulled so that the destructor does not destroy a handle the failed call left undefined; the
    // chain, fence and semaphores below are treated the same way.
    out->surface_ = VK_NULL_HANDLE;
    return NoWindowChain{"the window has no Vulkan surface (" + result_name(r) + ")"};
  }
  VkBool32 presents = VK_FALSE;
  // Asked for the context's own queue family, because present uses the context's queue.
  vk().vkGetPhysicalDeviceSurfaceSupportKHR(context->physical, context->family, out->surface_, &presents);
  if (!presents) return NoWindowChain{"the device's queue does not present to the window"};

  VkSurfaceCapabilitiesKHR caps{};
  if (VkResult r = vk().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context->physical, out->surface_, &caps); r != VK_SUCCESS) {
    return NoWindowChain{"the window surface tells nothing of itself (" + result_name(r) + ")", false};
  }
  // X11 chains are the window's size: a configuration made before the window took its new size
  // waits for the configuration that follows it.
  if (config.width < caps.minImageExtent.width || config.width > caps.maxImageExtent.width ||
      config.height < caps.minImageExtent.height || config.height > caps.maxImageExtent.height) {
    // With a window now 800x600, the surface's least and greatest extents are both that size, so a
    // 640x480 configuration ends here.
    return NoWindowChain{"the window is " + std::to_string(caps.currentExtent.width) + "x" +
                             std::to_string(caps.currentExtent.height) + ", the configuration " +
                             std::to_string(config.width) + "x" + std::to_string(config.height),
                         false};
  }
  // Frames are drawn into the images, cleared and copied like every texture of the back end.
  VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  // Optional uses are added only when asked for, so a surface lacking them is not refused
  // needlessly.
  if (config.usage & ::gpu::TextureUsage::COPY_SRC) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (config.usage & ::gpu::TextureUsage::TEXTURE_BINDING) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if ((caps.supportedUsageFlags & usage) != usage) return NoWindowChain{"the window's images cannot be drawn as textures are"};

  const VkFormat format = vk_format(*context, config.format);
  const auto formats = listed<VkSurfaceFormatKHR>([&](std::uint32_t* n, VkSurfaceFormatKHR* f) {
    vk().vkGetPhysicalDeviceSurfaceFormatsKHR(context->physical, out->surface_, n, f);
  });
  // Format and colour space must match in the same entry, since the chain is created with exactly
  // this pair.
  const bool offered = std::any_of(formats.begin(), formats.end(), [&](const VkSurfaceFormatKHR& f) {
    return f.format == format && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  });
  if (!offered) return NoWindowChain{"the window surface shows no " + std::string(::gpu::format_name(config.format))};
  const auto alpha = composite_alpha(config.alpha_mode, caps.supportedCompositeAlpha);
  if (!alpha) return NoWindowChain{"the window surface blends with no such alpha mode"};
  const auto modes = listed<VkPresentModeKHR>([&](std::uint32_t* n, VkPresentModeKHR* m) {
    vk().vkGetPhysicalDeviceSurfacePresentModesKHR(context->physical, out->surface_, n, m);
  });

  // One image more than the frames the configuration lets wait, as the surface allows.
  std::uint32_t count = std::clamp(config.desired_maximum_frame_latency, 1u, 3u) + 1;
  // A latency of 2 asks for 3 images; a surface minimum of 4 raises that to 4. A maximum of 0
  // means no upper limit in Vulkan, so it must not be used as a bound.
  count = std::max(count, caps.minImageCount);
  if (caps.maxImageCount) count = std::min(count, caps.maxImageCount);
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = out->surface_;
  info.minImageCount = count;
  info.imageFormat = format;
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  info.imageExtent = {config.width, config.height};
  info.imageArrayLayers = 1;
  info.imageUsage = usage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // Keeping the surface's current transform means the presentation engine has no rotation to
  // apply.
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = *alpha;
  info.presentMode = present_mode_for(config.present_mode, modes);
  info.clipped = VK_TRUE;
  if (VkResult r = vk().vkCreateSwapchainKHR(device, &info, nullptr, &out->chain_); r != VK_SUCCESS) {
    out->chain_ = VK_NULL_HANDLE;
    return NoWindowChain{"the driver made no swap chain (" + result_name(r) + ")", false};
  }
  // Created unsignalled, as acquiring an image requires. One fence is enough for all images,
  // because acquire waits on it and resets it before handing an image out.
  VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (vk().vkCreateFence(device, &fence, nullptr, &out->acquired_fence_) != VK_SUCCESS) {
    out->acquired_fence_ = VK_NULL_HANDLE;
    return NoWindowChain{"no fence to acquire with", false};
  }
  // The driver may make more images than asked for, so they are listed rather than counted. Their
  // order matters: the index an acquire returns points into images_.
  const auto images = listed<VkImage>([&](std::uint32_t* n, VkImage* i) { vk().vkGetSwapchainImagesKHR(device, out->chain_, n, i); });
  for (VkImage image : images) {
    // The entry joins images_ before it is complete so that the destructor sees it. The destructor
    // dereferences its record, so the record must be set before any return from this loop.
    Image& held = out->images_.emplace_back();
    auto record = std::make_shared<ImageRecord>();
    record->context = context;
    record->label = "window image";
    record->image = image;
    // Makes forget_image destroy only the views; the image itself goes with the chain.
    record->borrowed = true;
    record->format = config.format;
    record->vk_format = format;
    record->width = config.width;
    record->height = config.height;
    auto state = std::make_shared<::gpu::TextureState>();
    state->label = "surface texture";
    state->width = config.width;
    state->height = config.height;
    state->format = config.format;
    state->usage = config.usage;
    state->custom = std::make_shared<VulkanTexture>(record, 0);
    held.texture = ::gpu::Texture(std::move(state));
    held.record = std::move(record);
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    // Each image has its own semaphore: with a shared one, a new frame could signal it while an
    // earlier present was still waiting on it.
    if (vk().vkCreateSemaphore(device, &semaphore, nullptr, &held.drawn) != VK_SUCCESS) {
      held.drawn = VK_NULL_HANDLE;
      return NoWindowChain{"no semaphore to present with", false};
    }
  }
  return out;
}

// Tears down in order of dependence: views and semaphores once the device is idle, then the fence,
// the chain, and last the surface the chain was made on. Handles may be null when make gave up
// part way.
WindowSwapChain::~WindowSwapChain() {
  const VkDevice device = context_->device;
  {
    // The images' last frames (and their presents' waits) have run before the chain goes.
    std::lock_guard lock(context_->mutex);
    // Waiting for the device needs exclusive use of its queues, hence the mutex around it.
    vk().vkDeviceWaitIdle(device);
  }
  for (Image& image : images_) {
    // A texture handed out earlier may outlive the chain; its record then names no image instead
    // of a destroyed one.
    forget_image(*image.record);
    if (image.drawn) vk().vkDestroySemaphore(device, image.drawn, nullptr);
  }
  if (acquired_fence_) vk().vkDestroyFence(device, acquired_fence_, nullptr);
  if (chain_) vk().vkDestroySwapchainKHR(device, chain_, nullptr);
  if (surface_) vk().vkDestroySurfaceKHR(instance_handle(), surface_, nullptr);
}

::gpu::SurfaceTexture WindowSwapChain::acquire() {
  // A repeated acquire before the present returns the same image and takes no further one from the
  // driver.
  if (acquired_) return {images_[*acquired_].texture, ::gpu::SurfaceStatus::Good, 0};
  const VkDevice device = context_->device;
  std::uint32_t index = 0;
  // Signals a fence and no semaphore: the wait happens here on the CPU, so the frame's submissions
  // need not wait for the image themselves.
  VkResult r = vk().vkAcquireNextImageKHR(device, chain_, ACQUIRE_WAIT_NS, VK_NULL_HANDLE, acquired_fence_, &index);
  // A suboptimal result still delivers an image, so the frame goes on and the status is passed
  // along at the end. Any other result returns an empty texture and leaves acquired_ unset, which
  // makes the following present do nothing.
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return {{}, status_of(r), 0};
  // The image is the frame's once the presentation engine has let it go.
  if (VkResult waited = vk().vkWaitForFences(device, 1, &acquired_fence_, VK_TRUE, ACQUIRE_WAIT_NS); waited != VK_SUCCESS) {
    // The fence stays pending: the next acquire cannot use it, so the chain asks to be made again.
    return {{}, waited == VK_TIMEOUT ? ::gpu::SurfaceStatus::Outdated : status_of(waited), 0};
  }
  // The next acquire needs the fence unsignalled; it is reset only after a successful wait, when
  // nothing is pending on it.
  vk().vkResetFences(device, 1, &acquired_fence_);
  Image& image = images_[index];
  {
    // Back in the general layout ahead of the frame's work, as every texture of the back end is.
    std::lock_guard lock(context_->mutex);
    // A chain image starts with undefined layout and contents, so its first use clears it. After a
    // present it is in the present layout and needs only a transition.
    if (!image.presented_before) {
      clear_new_image(*context_, *image.record);
    } else {
      VkCommandBuffer cb = context_->uploads();
      // The source side waits for nothing, as the fence has already shown that the presentation
      // engine is done. The old layout is named exactly, because an undefined one would let the
      // driver discard the texels.
      layout_barrier(cb, image.record->image, kWholeColourImage,
                     {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_GENERAL, 0,
                      VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                      VK_PIPELINE_STAGE_ALL_COMMANDS_BIT});
    }
  }
  acquired_ = index;
  return {image.texture, r == VK_SUBOPTIMAL_KHR ? ::gpu::SurfaceStatus::Suboptimal : ::gpu::SurfaceStatus::Good, 0};
}

// Expects the frame's drawing to be submitted already: what it submits itself is only the layout
// change. Without an acquired image it does nothing, and the callback is not called.
void WindowSwapChain::present(std::uint64_t number) {
  if (!acquired_) return;
  // Clears acquired_ so the next acquire asks the driver again. The index is kept in a local
  // because the present info points at it.
  const std::uint32_t index = *std::exchange(acquired_, std::nullopt);
  Image& image = images_[index];
  {
    std::lock_guard lock(context_->mutex);
    VkCommandBuffer cb = context_->new_command_buffer();
    // The source scope covers all earlier work on the queue, so drawing ends before the layout
    // changes. The destination side is empty because the semaphore orders the present after this
    // submission.
    layout_barrier(cb, image.record->image, kWholeColourImage,
                   {VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_MEMORY_WRITE_BIT, 0,
                    VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT});
    vk().vkEndCommandBuffer(cb);
    Submission s;
    s.command_buffers.push_back(cb);
    s.signal.push_back(image.drawn);
    // The signal must be submitted before the present that waits for it. Both calls use the queue,
    // so they stay under one lock.
    context_->submit(std::move(s));
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &image.drawn;
    info.swapchainCount = 1;
    info.pSwapchains = &chain_;
    info.pImageIndices = &index;
    // An outdated or lost window is told by the next acquire, which has the chain made again.
    vk().vkQueuePresentKHR(context_->queue, &info);
    // From now on acquire takes the transition path for this image instead of clearing it.
    image.presented_before = true;
  }
  ::gpu::PresentedImage shown;
  shown.width = config_.width;
  shown.height = config_.height;
  shown.format = config_.format;
  shown.number = number;
  // No bytes are filled in, unlike a readback present; this flag tells the callback that the
  // window has the frame itself.
  shown.on_window = true;
  shown.damage.push_back({0, 0, config_.width, config_.height});
  // Called after the lock is released, so the callback may reach code that takes the context's
  // mutex.
  shown_(std::move(shown));
}

}  // namespace vorn::gpu::vulkan
