#pragma once
// Metal has no bind groups: each shader stage has flat tables of buffer, texture and sampler
// slots. A pipeline layout's bind group layouts become slot numbers here, one rule for every
// user of the plan (the shader translator, the precompiled-library key, bind groups, passes).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/own_gpu/names.h"

namespace vorn::gpu::metal::layout {

// Metal's per-stage tables: buffer indices 0..30 (vertex buffers count down from 30), 128
// textures, 16 samplers; the framework binds at most 8 vertex buffers.
inline constexpr unsigned MOST_BUFFERS = 31, MOST_TEXTURES = 128, MOST_SAMPLERS = 16, MOST_VERTEX_BUFFERS = 8;

enum Stage : std::uint8_t { VERTEX = 0, FRAGMENT = 1, COMPUTE = 2 };
// The visibility bit of each stage, in stage order.
inline constexpr std::uint32_t STAGE_BITS[3] = {::gpu::ShaderStage::VERTEX, ::gpu::ShaderStage::FRAGMENT,
                                                ::gpu::ShaderStage::COMPUTE};

using Entries = std::shared_ptr<const std::vector<::gpu::BindGroupLayoutEntry>>;

struct BindGroupLayout {
  Entries entries;
  // Sorted by binding number, stably; an entry with an array count is refused.
  static std::shared_ptr<const BindGroupLayout> create(std::vector<::gpu::BindGroupLayoutEntry> entries);
};

struct Counts {
  std::uint8_t buffers = 0, textures = 0, samplers = 0;
  bool operator==(const Counts&) const = default;
};

struct SlotTarget {
  std::optional<std::uint8_t> buffer, texture, sampler;
  bool writable = false;  // a storage buffer the shader writes, a storage texture not read-only
  bool operator==(const SlotTarget&) const = default;
};

struct StageMap {
  std::map<std::pair<std::uint32_t, std::uint32_t>, SlotTarget> slots;  // (group, binding)
  std::optional<std::uint8_t> immediates;  // the immediate data's buffer slot
  std::optional<std::uint8_t> sizes;       // the buffer of runtime-sized array lengths
  const SlotTarget* find(std::uint32_t group, std::uint32_t binding) const;
};

struct LayoutRaw {
  std::vector<std::array<Counts, 3>> bases;  // per group, the first slots it takes in each stage
  std::array<StageMap, 3> stages;
  std::uint32_t immediates = 0;
  std::vector<Entries> groups;  // an empty list for a missing layout
  // A layout sharing the group's entries; past the last group the program stops.
  std::shared_ptr<const BindGroupLayout> group(std::uint32_t index) const;
};

struct PipelineLayout {
  std::shared_ptr<const LayoutRaw> raw;
  // The slot assignment; a missing group is an empty one.
  static std::shared_ptr<const LayoutRaw> from_groups(const std::vector<std::shared_ptr<const BindGroupLayout>>& groups,
                                                      std::uint32_t immediates);
  // From the GPU interface's layout record.
  static std::shared_ptr<const LayoutRaw> from_interface(const ::gpu::PipelineLayoutState& layout);
};

// The Metal buffer index of vertex buffer `slot` (they count down from the top of the table).
// A slot at or past 8 is refused.
std::uint8_t vertex_buffer_index(std::uint32_t slot);
// Refuses a vertex stage whose bound buffers reach the vertex buffers' indices.
void check_vertex_buffers(const LayoutRaw& layout, std::uint32_t vertex_buffers);

}  // namespace vorn::gpu::metal::layout
