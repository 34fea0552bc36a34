#pragma once
// The GPU interface's texture and pipeline handles on this back end, and the submission of the
// command lists the interface's encoders record: each list becomes one Metal command buffer
// (transfers on a blit encoder, each render pass on a render encoder through the lazy binder).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/own_gpu/compute.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/pipeline.h"
#include "vorn/src/services/own_gpu/texture.h"

namespace vorn::gpu::metal::handles {

class MetalTexture final : public ::gpu::CustomObject {
 public:
  explicit MetalTexture(std::shared_ptr<resource::TextureRaw> raw) : raw(std::move(raw)) {}
  const std::shared_ptr<resource::TextureRaw> raw;
};

class MetalPipeline final : public ::gpu::CustomObject {
 public:
  explicit MetalPipeline(std::shared_ptr<const pipeline::PipelineRaw> raw) : raw(std::move(raw)) {}
  const std::shared_ptr<const pipeline::PipelineRaw> raw;
};

class MetalComputePipeline final : public ::gpu::CustomObject {
 public:
  explicit MetalComputePipeline(std::shared_ptr<const compute::ComputeRaw> raw) : raw(std::move(raw)) {}
  const std::shared_ptr<const compute::ComputeRaw> raw;
};

// One object a mip level: level 0 is the texture, each other a view of its one level.
std::vector<std::shared_ptr<::gpu::CustomObject>> create_texture(device::Shared& shared,
                                                                 const ::gpu::TextureDescriptor& desc);
std::shared_ptr<const ::gpu::CustomObject> create_render_pipeline(const device::Shared& shared,
                                                                 const ::gpu::RenderPipelineDescriptor& desc);
std::shared_ptr<const ::gpu::CustomObject> create_compute_pipeline(const device::Shared& shared,
                                                                  const ::gpu::ComputePipelineDescriptor& desc);
// An external texture: a Metal texture over the owner's memory, which draws sample in place.
std::shared_ptr<::gpu::CustomObject> create_external_texture(device::Shared& shared, const ::gpu::TextureDescriptor& desc,
                                                             const std::uint8_t* texels, std::shared_ptr<const void> owner);
// The interface's handle of a surface's current texture (a drawable's): one level with the
// configured format and usage; passes into it leave their command buffer held for the present.
::gpu::Texture surface_texture(std::shared_ptr<resource::TextureRaw> raw, ::gpu::TextureFormat format,
                               std::uint32_t usage);
// The back end's texture of an interface handle; a handle of another back end stops the program.
const std::shared_ptr<resource::TextureRaw>& texture_of(const ::gpu::Texture& texture);
void write_texture(device::Shared& shared, const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes);
// Records and submits the lists in order; their maps run once the work is done.
std::uint64_t submit(const std::shared_ptr<device::Shared>& shared, std::vector<std::unique_ptr<::gpu::CommandList>>& lists);

}  // namespace vorn::gpu::metal::handles
