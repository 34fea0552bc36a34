#pragma once
// How the soft device runs a render pass: each draw becomes a draw of the CPU back end, through
// the kernel of the WGSL module its functions were translated from (by digest), with the
// resources found at the slots the functions' plans name. The pass's target and every buffer and
// texture are read and written in place: the soft layer keeps their memory as the CPU back end's
// records.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sys/gpu/gpu.h"
#include "sys/metal/metal.h"

namespace metal {

class RenderPipelineState;
enum class PrimitiveType : std::uint8_t;

// What one stage has bound at each slot when a draw is recorded.
struct StageBindings {
  std::map<std::uint32_t, std::pair<std::shared_ptr<Buffer>, std::uint64_t>> buffers;
  std::map<std::uint32_t, std::shared_ptr<Texture>> textures;
  std::map<std::uint32_t, std::shared_ptr<SamplerState>> samplers;
};

// The CPU back end's pipeline for a Metal pipeline state drawn as a triangle list or strip; none
// when the state has no vertex function. A function without a kernel, or a pixel format or blend
// the CPU back end lacks, stops the program. Made once a state (RenderPipelineState::cpu_form).
gpu::RenderPipeline cpu_pipeline(const RenderPipelineState& state, PrimitiveType type);

// The CPU back end's bind groups for the resources the functions' plans name.
std::array<gpu::BindGroup, 4> cpu_groups(const RenderPipelineState& state, const StageBindings& vertex,
                                         const StageBindings& fragment);

// The Metal buffer index vertex buffer slot `slot` sits at: they count down from 30.
inline constexpr std::uint32_t vertex_buffer_slot(std::uint32_t index) { return 30 - index; }

// A texture's image as the CPU back end's view, in the texture's pixel format.
gpu::TextureView cpu_view(Texture& texture);

// Runs render passes, in order, on the CPU back end (one shared by every soft device).
void run_cpu_passes(const gpu::CommandList& passes);

}  // namespace metal
