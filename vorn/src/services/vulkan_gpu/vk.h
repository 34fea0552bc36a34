#pragma once
// The Vulkan entry points the back end calls, loaded from the system's loader at run time, so a
// machine without one still runs the program (on the CPU back end) instead of failing to start.
#define VK_NO_PROTOTYPES
#define VK_USE_PLATFORM_XCB_KHR  // window surfaces on X11
#include <vulkan/vulkan.h>

#include <string>

#include "vorn/src/services/own_gpu/names.h"

namespace vorn::gpu::vulkan {

#define VORN_VK_GLOBAL(X) \
  X(vkCreateInstance)     \
  X(vkEnumerateInstanceLayerProperties) \
  X(vkEnumerateInstanceExtensionProperties)

#define VORN_VK_INSTANCE(X)                    \
  X(vkDestroyInstance)                         \
  X(vkEnumeratePhysicalDevices)                \
  X(vkGetPhysicalDeviceProperties)             \
  X(vkGetPhysicalDeviceProperties2)            \
  X(vkGetPhysicalDeviceQueueFamilyProperties)  \
  X(vkGetPhysicalDeviceMemoryProperties)       \
  X(vkGetPhysicalDeviceFormatProperties)       \
  X(vkCreateDevice)                            \
  X(vkCreateDebugUtilsMessengerEXT)            \
  X(vkDestroyDebugUtilsMessengerEXT)           \
  X(vkDestroyDevice)                           \
  X(vkGetDeviceQueue)                          \
  X(vkDeviceWaitIdle)                          \
  X(vkQueueSubmit)                             \
  X(vkCreateFence)                             \
  X(vkDestroyFence)                            \
  X(vkWaitForFences)                           \
  X(vkGetFenceStatus)                          \
  X(vkResetFences)                             \
  X(vkCreateCommandPool)                       \
  X(vkDestroyCommandPool)                      \
  X(vkAllocateCommandBuffers)                  \
  X(vkFreeCommandBuffers)                      \
  X(vkBeginCommandBuffer)                      \
  X(vkEndCommandBuffer)                        \
  X(vkCreateBuffer)                            \
  X(vkDestroyBuffer)                           \
  X(vkGetBufferMemoryRequirements)             \
  X(vkBindBufferMemory)                        \
  X(vkAllocateMemory)                          \
  X(vkFreeMemory)                              \
  X(vkMapMemory)                               \
  X(vkCreateImage)                             \
  X(vkDestroyImage)                            \
  X(vkGetImageMemoryRequirements)              \
  X(vkBindImageMemory)                         \
  X(vkCreateImageView)                         \
  X(vkDestroyImageView)                        \
  X(vkCreateSampler)                           \
  X(vkDestroySampler)                          \
  X(vkCreateDescriptorSetLayout)               \
  X(vkDestroyDescriptorSetLayout)              \
  X(vkCreateDescriptorPool)                    \
  X(vkDestroyDescriptorPool)                   \
  X(vkAllocateDescriptorSets)                  \
  X(vkUpdateDescriptorSets)                    \
  X(vkCreatePipelineLayout)                    \
  X(vkDestroyPipelineLayout)                   \
  X(vkCreateShaderModule)                      \
  X(vkDestroyShaderModule)                     \
  X(vkCreateGraphicsPipelines)                 \
  X(vkDestroyPipeline)                         \
  X(vkCreateRenderPass)                        \
  X(vkDestroyRenderPass)                       \
  X(vkCreateFramebuffer)                       \
  X(vkDestroyFramebuffer)                      \
  X(vkCreateQueryPool)                         \
  X(vkDestroyQueryPool)                        \
  X(vkGetQueryPoolResults)                     \
  X(vkCmdPipelineBarrier)                      \
  X(vkCmdCopyBuffer)                           \
  X(vkCmdCopyBufferToImage)                    \
  X(vkCmdCopyImageToBuffer)                    \
  X(vkCmdCopyImage)                            \
  X(vkCmdClearColorImage)                      \
  X(vkCmdClearDepthStencilImage)               \
  X(vkCmdBeginRenderPass)                      \
  X(vkCmdEndRenderPass)                        \
  X(vkCmdBindPipeline)                         \
  X(vkCmdBindDescriptorSets)                   \
  X(vkCmdBindVertexBuffers)                    \
  X(vkCmdSetViewport)                          \
  X(vkCmdSetScissor)                           \
  X(vkCmdDraw)                                 \
  X(vkCmdBindIndexBuffer)                      \
  X(vkCmdDrawIndexed)                          \
  X(vkCmdPushConstants)                        \
  X(vkCreateComputePipelines)                  \
  X(vkCmdDispatch)                             \
  X(vkCmdDispatchIndirect)                     \
  X(vkCmdResetQueryPool)                       \
  X(vkCmdWriteTimestamp)                       \
  X(vkCmdCopyQueryPoolResults)                 \
  X(vkCmdFillBuffer)                           \
  X(vkCreateSemaphore)                         \
  X(vkDestroySemaphore)                        \
  X(vkCreateXcbSurfaceKHR)                     \
  X(vkDestroySurfaceKHR)                       \
  X(vkGetPhysicalDeviceSurfaceSupportKHR)      \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR)      \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
  X(vkEnumerateDeviceExtensionProperties)      \
  X(vkCreateSwapchainKHR)                      \
  X(vkDestroySwapchainKHR)                     \
  X(vkGetSwapchainImagesKHR)                   \
  X(vkAcquireNextImageKHR)                     \
  X(vkQueuePresentKHR)

struct Api {
#define VORN_VK_MEMBER(name) PFN_##name name = nullptr;
  VORN_VK_GLOBAL(VORN_VK_MEMBER)
  VORN_VK_INSTANCE(VORN_VK_MEMBER)
#undef VORN_VK_MEMBER
};

// The process's entry points: the global ones once the loader is open, the others once
// `load_instance` has run. Calls go through `vk()`.
Api& vk();
// Opens the system's loader; false (with `why` set) when the machine has none.
bool open_loader(std::string& why);
// Loads every other entry point through the instance (the loader's dispatching forms, valid for
// any device of it); the debug-utils pair stays empty without that extension, the surface and
// swap-chain ones without theirs.
void load_instance(VkInstance instance);

// "VK_ERROR_OUT_OF_DEVICE_MEMORY", ... for diagnostics.
std::string result_name(VkResult result);

}  // namespace vorn::gpu::vulkan
