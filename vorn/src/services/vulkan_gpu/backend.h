#pragma once
// The Vulkan back end as the GPU interface takes it: an instance listing every physical device,
// adapters that make a device with one graphics queue, and the device and queue objects the
// interface hands its calls to.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sys/gpu/custom_external_texture.h"
#include "sys/gpu/custom_surface.h"
#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/context.h"

namespace vorn::gpu::vulkan {

class VulkanDevice final : public ::gpu::CustomDevice,
                           public ::gpu::CustomExternalTextures,
                           public ::gpu::CustomSurfaces {
 public:
  VulkanDevice(std::shared_ptr<Context> context, ::gpu::Limits limits)
      : context(std::move(context)), limits(limits) {}
  // The last handle is gone: the device's work finishes and what it kept is let go.
  ~VulkanDevice() override;
  void attached(const std::weak_ptr<::gpu::DeviceShared>& shared) override { context->interface = shared; }
  std::shared_ptr<::gpu::CustomBuffer> create_buffer(const ::gpu::BufferDescriptor& desc) override;
  std::shared_ptr<const ::gpu::ShaderProgram> create_shader_module(const std::string& label, const std::string& source,
                                                                   const std::string& digest) override;
  std::vector<std::shared_ptr<::gpu::CustomObject>> create_texture(const ::gpu::TextureDescriptor& desc) override;
  std::shared_ptr<const ::gpu::CustomObject> create_render_pipeline(const ::gpu::RenderPipelineDescriptor& desc) override;
  std::shared_ptr<const ::gpu::CustomObject> create_compute_pipeline(const ::gpu::ComputePipelineDescriptor& desc) override;
  std::shared_ptr<::gpu::CustomObject> create_external_texture(const ::gpu::TextureDescriptor& desc,
                                                               const std::uint8_t* texels,
                                                               std::shared_ptr<const void> owner) override;
  // A window surface's chain of textures read back into the surface's image (swap_chain.h).
  std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create_swap_chain(
      const ::gpu::SurfaceConfiguration& config, Shown shown) override;
  // An X window's chain presented by the driver (window_chain.h); the chain read back into memory
  // where the window or the device has none, said once per device.
  std::variant<std::shared_ptr<::gpu::CustomSwapChain>, std::string> create_window_swap_chain(
      const ::gpu::SurfaceConfiguration& config, const ::gpu::XcbWindow& window, Shown shown) override;
  ::gpu::PollResult poll(const ::gpu::PollType& type) override { return context->poll(type); }
  // What the back end lacks is a validation error on the device, not the end of the program.
  void refuse(std::string_view operation) override;

  const std::shared_ptr<Context> context;
  const ::gpu::Limits limits;

 private:
  std::atomic<bool> told_no_window_chain_{false};
};

class VulkanQueue final : public ::gpu::CustomQueue {
 public:
  explicit VulkanQueue(std::shared_ptr<Context> context) : context(std::move(context)) {}
  void write_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
  void on_submitted_work_done(std::function<void()> done) override;
  std::uint64_t submit() override;
  std::optional<std::uint64_t> submit(std::vector<std::unique_ptr<::gpu::CommandList>>& lists) override;
  void write_texture(const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes) override;
  const std::shared_ptr<Context> context;
};

class VulkanAdapter final : public ::gpu::CustomAdapter {
 public:
  explicit VulkanAdapter(VkPhysicalDevice physical);
  ::gpu::AdapterInfo info() const override { return info_; }
  std::uint32_t features() const override { return features_; }
  ::gpu::Limits limits() const override { return limits_; }
  // Fails for features or limits beyond the adapter's, and when the driver makes no device.
  std::variant<Made, std::string> request_device(std::uint32_t features, const ::gpu::Limits& limits) override;
  const VkPhysicalDevice physical;

 private:
  ::gpu::AdapterInfo info_;
  std::uint32_t features_ = 0;
  ::gpu::Limits limits_;
};

class VulkanInstance final : public ::gpu::CustomInstance {
 public:
  // Every physical device of the machine; none without a loader or a device.
  std::vector<std::shared_ptr<::gpu::CustomAdapter>> enumerate_adapters() override;
  // High performance takes the first discrete GPU, low power the first integrated one; otherwise
  // (or when none fits) the first that is not a CPU, else the first.
  std::shared_ptr<::gpu::CustomAdapter> request_adapter(::gpu::PowerPreference preference) override;
};

// Why the machine has no Vulkan device to draw with, if it has none.
std::optional<std::string> unavailable();

}  // namespace vorn::gpu::vulkan
