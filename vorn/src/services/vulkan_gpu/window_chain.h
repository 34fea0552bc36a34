#pragma once
// A window surface's chain on an X window: a Vulkan surface of the window and a swap chain of
// the configuration's size, format, alpha and present mode. Frames are drawn into the chain's
// own images and presented to the window by the driver; the surface hears of each frame without
// its texels (`PresentedImage::on_window`).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sys/gpu/custom_surface.h"
#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/context.h"

namespace vorn::gpu::vulkan {

struct ImageRecord;

// Why a window chain could not be made: `lasting` when the window or the device will never
// have one (the frames then go through memory for good), else a passing state such as a
// configuration whose size the window does not have yet.
struct NoWindowChain {
  std::string why;
  bool lasting = true;
};

class WindowSwapChain final : public ::gpu::CustomSwapChain {
 public:
  static std::variant<std::shared_ptr<WindowSwapChain>, NoWindowChain> make(std::shared_ptr<Context> context,
                                                                            const ::gpu::SurfaceConfiguration& config,
                                                                            const ::gpu::XcbWindow& window,
                                                                            ::gpu::CustomSurfaces::Shown shown);
  // Waits for the work that uses the chain's images, then lets the chain and the surface go.
  ~WindowSwapChain() override;
  // The next image of the chain once the driver has handed it over. Acquiring again before
  // presenting gives the same image: Vulkan takes an image back only through a present.
  ::gpu::SurfaceTexture acquire() override;
  // Moves the image into the present layout after the frame's work and queues its present.
  void present(std::uint64_t number) override;

 private:
  WindowSwapChain(std::shared_ptr<Context> context, const ::gpu::SurfaceConfiguration& config,
                  ::gpu::CustomSurfaces::Shown shown)
      : context_(std::move(context)), config_(config), shown_(std::move(shown)) {}

  std::shared_ptr<Context> context_;
  ::gpu::SurfaceConfiguration config_;
  ::gpu::CustomSurfaces::Shown shown_;
  VkSurfaceKHR surface_ = VK_NULL_HANDLE;
  VkSwapchainKHR chain_ = VK_NULL_HANDLE;
  VkFence acquired_fence_ = VK_NULL_HANDLE;
  struct Image {
    ::gpu::Texture texture;
    std::shared_ptr<ImageRecord> record;
    VkSemaphore drawn = VK_NULL_HANDLE;  // signalled once the frame in it has been drawn
    bool presented_before = false;       // in the present layout, else never used
  };
  std::vector<Image> images_;
  std::optional<std::uint32_t> acquired_;
};

}  // namespace vorn::gpu::vulkan
