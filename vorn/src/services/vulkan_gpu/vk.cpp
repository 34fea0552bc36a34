/*
 * Fills one process-wide table of Vulkan function pointers in two steps and puts names to result
 * codes. open_loader finds vkGetInstanceProcAddr in the system's library and loads the global
 * entry points through it; load_instance later uses the same function, with a live instance, for
 * the rest. The header's macro lists drive both the table's members and these loads, so a name
 * added there is declared and loaded together.
 */
#include "vorn/src/services/vulkan_gpu/vk.h"

#include <dlfcn.h>

namespace vorn::gpu::vulkan {

Api& vk() {
  static Api api;
  return api;
}

namespace {
// Set by open_loader. load_instance calls through it unchecked, so open_loader must have succeeded
// first.
PFN_vkGetInstanceProcAddr get_proc = nullptr;
}  // namespace

bool open_loader(std::string& why) {
  if (get_proc) return true;
  // Never closed: the entry points stay valid for the life of the process.
  void* library = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    why = "no Vulkan loader (libvulkan.so.1)";
    return false;
  }
  get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library, "vkGetInstanceProcAddr"));
  if (!get_proc) {
    why = "the Vulkan loader has no vkGetInstanceProcAddr";
    return false;
  }
  Api& api = vk();
// For vkCreateInstance this casts get_proc(nullptr, "vkCreateInstance") to PFN_vkCreateInstance.
// Vulkan allows a null instance for global commands only.
#define VORN_VK_LOAD(name) api.name = reinterpret_cast<PFN_##name>(get_proc(nullptr, #name));
  VORN_VK_GLOBAL(VORN_VK_LOAD)
#undef VORN_VK_LOAD
  if (!api.vkCreateInstance) why = "the Vulkan loader has no vkCreateInstance";
  return api.vkCreateInstance != nullptr;
}

void load_instance(VkInstance instance) {
  Api& api = vk();
// These pointers belong to the given instance and its devices; a second call with another instance
// replaces them all.
#define VORN_VK_LOAD(name) api.name = reinterpret_cast<PFN_##name>(get_proc(instance, #name));
  VORN_VK_INSTANCE(VORN_VK_LOAD)
#undef VORN_VK_LOAD
}

std::string result_name(VkResult result) {
  switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    // A code without a case keeps its number: -13 gives "VkResult -13".
    default: return "VkResult " + std::to_string(int(result));
  }
}

}  // namespace vorn::gpu::vulkan
