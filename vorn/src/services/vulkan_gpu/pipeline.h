#pragma once
// Shader modules and render and compute pipelines on a Vulkan device. A WGSL module is checked when it is
// made and translated to SPIR-V once per pipeline stage, with the pipeline's override constants;
// a SPIR-V module is taken as it is.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/context.h"

namespace vorn::gpu::metal::wgsl {
struct Checked;
}

namespace vorn::gpu::vulkan {

class VulkanProgram final : public ::gpu::ShaderProgram {
 public:
  // A checked WGSL module, translated for each pipeline stage that uses it.
  std::shared_ptr<const metal::wgsl::Checked> wgsl;
  // Else SPIR-V given as is: its entry points by name, its specialisation constants set from the
  // pipeline constants named by their constant id ("0", "1", ...) as 32-bit floats.
  std::vector<std::uint32_t> spirv;
};

// A module of SPIR-V words, taken as they are.
::gpu::ShaderModule create_spirv_module(const ::gpu::Device& device, std::string label, std::vector<std::uint32_t> words);
// The back end's form of a WGSL module, or the reason it has none.
std::variant<std::shared_ptr<const VulkanProgram>, std::string> compile_wgsl(const std::string& source);

class VulkanPipeline final : public ::gpu::CustomObject {
 public:
  explicit VulkanPipeline(std::shared_ptr<Context> context) : context(std::move(context)) {}
  ~VulkanPipeline() override;
  const std::shared_ptr<Context> context;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  // The layout's immediates: push constants from offset 0, seen by these stages.
  VkShaderStageFlags immediate_stages = 0;
  std::uint32_t immediate_size = 0;
};

// The pipeline for the descriptor, or none after reporting why it cannot be made.
std::shared_ptr<const VulkanPipeline> make_render_pipeline(const std::shared_ptr<Context>& context,
                                                           const ::gpu::RenderPipelineDescriptor& desc);
std::shared_ptr<const VulkanPipeline> make_compute_pipeline(const std::shared_ptr<Context>& context,
                                                            const ::gpu::ComputePipelineDescriptor& desc);

}  // namespace vorn::gpu::vulkan
