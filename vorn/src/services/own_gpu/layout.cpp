/*
 * Turns a pipeline layout's bind groups into slot numbers in Metal's flat tables. from_interface
 * sorts each group's entries through BindGroupLayout::create and passes them to from_groups, which
 * walks the groups in order and gives an entry the next free slot in each stage that sees it.
 * These buffers count up from 0 while vertex buffers count down from 30, so check_vertex_buffers
 * refuses a vertex stage where the two ranges would meet.
 */
#include "vorn/src/services/own_gpu/layout.h"

#include <algorithm>
#include <string>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/refusal.h"

namespace vorn::gpu::metal::layout {

std::shared_ptr<const BindGroupLayout> BindGroupLayout::create(std::vector<::gpu::BindGroupLayoutEntry> entries) {
  // from_groups hands out slots in entry order, so this sort makes the binding numbers decide the
  // slots, not the caller's listing order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.binding < b.binding; });
  for (const auto& e : entries) {
    if (e.count) refuse("binding arrays");
  }
  auto layout = std::make_shared<BindGroupLayout>();
  layout->entries = std::make_shared<const std::vector<::gpu::BindGroupLayoutEntry>>(std::move(entries));
  return layout;
}

const SlotTarget* StageMap::find(std::uint32_t group, std::uint32_t binding) const {
  auto it = slots.find({group, binding});
  // Null means the stage does not see this binding. The pointer aims into the map, so it must not
  // outlive the StageMap.
  return it == slots.end() ? nullptr : &it->second;
}

std::shared_ptr<const BindGroupLayout> LayoutRaw::group(std::uint32_t index) const {
  if (index >= groups.size()) vorn::fatal("no bind group " + std::to_string(index) + " in the pipeline's layout");
  auto layout = std::make_shared<BindGroupLayout>();
  layout->entries = groups[index];
  return layout;
}

namespace {

constexpr const char* STAGE_NAMES[3] = {"vertex", "fragment", "compute"};

// Takes the next slot of a table, refusing a stage that would outgrow Metal's table (the
// 8-bit counters would wrap and bind two resources to one slot).
std::uint8_t take(std::uint8_t& counter, unsigned most, const char* what, int stage) {
  if (counter >= most) {
    refuse(std::string("more than ") + std::to_string(most) + " " + what + " in a " + STAGE_NAMES[stage] + " stage");
  }
  return counter++;
}

}  // namespace

// Counters run separately for each stage. For example, with immediates set, a uniform buffer seen
// by vertex and fragment, then a storage buffer seen by fragment alone, gives the uniform buffer
// slot 1 in both stages, the storage buffer fragment slot 2, and the fragment stage's length
// buffer slot 3.
std::shared_ptr<const LayoutRaw> PipelineLayout::from_groups(
    const std::vector<std::shared_ptr<const BindGroupLayout>>& groups, std::uint32_t immediates) {
  auto raw = std::make_shared<LayoutRaw>();
  std::array<Counts, 3> counts{};
  raw->immediates = immediates;
  if (immediates != 0) {
    for (int s = 0; s < 3; ++s) {
      raw->stages[s].immediates = 0;
      counts[s].buffers = 1;
    }
  }
  std::array<bool, 3> has_storage{};
  static const Entries NONE = std::make_shared<const std::vector<::gpu::BindGroupLayoutEntry>>();
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    // Taken before the group's own entries are counted, so it holds the group's first slots and
    // not its last.
    raw->bases.push_back(counts);
    const Entries entries = groups[g] ? groups[g]->entries : NONE;
    raw->groups.push_back(entries);
    for (const auto& e : *entries) {
      for (int s = 0; s < 3; ++s) {
        if (!(e.visibility & STAGE_BITS[s])) continue;
        SlotTarget target;
        switch (e.type) {
          case ::gpu::BindingType::UniformBuffer:
            target.buffer = take(counts[s].buffers, MOST_BUFFERS, "buffers", s);
            break;
          case ::gpu::BindingType::StorageBuffer:
            target.buffer = take(counts[s].buffers, MOST_BUFFERS, "buffers", s);
            target.writable = !e.read_only;
            has_storage[s] = true;
            break;
          case ::gpu::BindingType::Sampler:
            target.sampler = take(counts[s].samplers, MOST_SAMPLERS, "samplers", s);
            break;
          case ::gpu::BindingType::Texture:
            target.texture = take(counts[s].textures, MOST_TEXTURES, "textures", s);
            break;
          case ::gpu::BindingType::StorageTexture:
            target.texture = take(counts[s].textures, MOST_TEXTURES, "textures", s);
            target.writable = e.access != ::gpu::StorageAccess::ReadOnly;
            break;
        }
        raw->stages[s].slots[{g, e.binding}] = target;
      }
    }
  }
  // The length buffer is placed after the last group, so its presence shifts no group's slots. A
  // stage gets one however many storage buffers it has.
  for (int s = 0; s < 3; ++s) {
    if (has_storage[s]) raw->stages[s].sizes = take(counts[s].buffers, MOST_BUFFERS, "buffers", s);
  }
  return raw;
}

std::shared_ptr<const LayoutRaw> PipelineLayout::from_interface(const ::gpu::PipelineLayoutState& layout) {
  std::vector<std::shared_ptr<const BindGroupLayout>> groups;
  for (const auto& g : layout.groups) groups.push_back(g ? BindGroupLayout::create(g->entries) : nullptr);
  return from_groups(groups, layout.immediate_size);
}

std::uint8_t vertex_buffer_index(std::uint32_t slot) {
  if (slot >= MOST_VERTEX_BUFFERS) refuse("vertex buffer slot " + std::to_string(slot) + " (at most 8 vertex buffers)");
  // Slot 0 becomes 30 and slot 7 becomes 23.
  return std::uint8_t(MOST_BUFFERS - 1 - slot);
}

void check_vertex_buffers(const LayoutRaw& layout, std::uint32_t vertex_buffers) {
  if (vertex_buffers == 0) return;
  const std::uint8_t lowest = vertex_buffer_index(vertex_buffers - 1);
  // From here on, used is one past the highest bound buffer index, so it can equal lowest without
  // overlap: eight vertex buffers reach down to 23, and bound buffers 0 to 22 give 23, which
  // passes.
  std::uint32_t used = layout.stages[VERTEX].sizes ? *layout.stages[VERTEX].sizes + 1u : 0u;
  for (const auto& [key, target] : layout.stages[VERTEX].slots) {
    if (target.buffer) used = std::max<std::uint32_t>(used, *target.buffer + 1u);
  }
  if (layout.stages[VERTEX].immediates) used = std::max<std::uint32_t>(used, 1u);
  if (used > lowest) {
    refuse("a vertex stage whose " + std::to_string(used) + " bound buffers reach its " +
           std::to_string(vertex_buffers) + " vertex buffers");
  }
}

}  // namespace vorn::gpu::metal::layout
