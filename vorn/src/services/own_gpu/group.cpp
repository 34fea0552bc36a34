#include "vorn/src/services/own_gpu/group.h"

#include <algorithm>
#include <limits>

#include "base/src/fatal.h"

namespace vorn::gpu::metal::layout {

GroupRaw::~GroupRaw() {
  if (live) *live -= 1;
}

BindGroup BindGroup::create(device::Shared& shared, const BindGroupLayout& layout, const std::vector<GroupEntry>& entries) {
  auto raw = std::make_shared<GroupRaw>();
  std::array<Counts, 3> counts{};
  std::uint32_t dynamic = 0;
  for (const auto& le : *layout.entries) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const GroupEntry& e) { return e.binding == le.binding; });
    if (found == entries.end()) vorn::fatal("a bind group entry for every layout entry");
    const bool is_buffer = le.type == ::gpu::BindingType::UniformBuffer || le.type == ::gpu::BindingType::StorageBuffer;
    std::optional<std::uint32_t> dynamic_index;
    resource::MetalBuffer* buffer = nullptr;
    const ::gpu::BufferBinding* binding = nullptr;
    if (is_buffer) {
      binding = std::get_if<::gpu::BufferBinding>(&found->resource);
      if (!binding) vorn::fatal("a Metal buffer");
      buffer = dynamic_cast<resource::MetalBuffer*>(binding->buffer.custom());
      if (!buffer) vorn::fatal("a Metal buffer");
      std::uint64_t size = 0;
      {
        std::lock_guard lock(buffer->store->mutex);
        size = buffer->store->slots.current->size;
      }
      // An offset or size past the buffer used to bind memory beyond it.
      if (binding->offset > size || (binding->size && *binding->size > size - binding->offset)) {
        vorn::fatal("a binding past the end of a buffer");
      }
      if (le.dynamic) dynamic_index = dynamic++;
      if (le.type == ::gpu::BindingType::StorageBuffer) {
        const std::uint64_t length = binding->size.value_or(size - binding->offset);
        raw->sizes.emplace_back(le.binding, std::uint32_t(std::min<std::uint64_t>(length, std::numeric_limits<std::uint32_t>::max())));
      }
    }
    for (int s = 0; s < 3; ++s) {
      if (!(le.visibility & STAGE_BITS[s])) continue;
      auto& stage = raw->stages[s];
      switch (le.type) {
        case ::gpu::BindingType::UniformBuffer:
        case ::gpu::BindingType::StorageBuffer:
          if (le.type == ::gpu::BindingType::StorageBuffer && !le.read_only) buffer->store->pinned = true;
          stage.buffers.push_back({counts[s].buffers++, buffer->store, binding->offset, dynamic_index});
          break;
        case ::gpu::BindingType::Sampler: {
          auto* sampler = std::get_if<std::shared_ptr<resource::SamplerRaw>>(&found->resource);
          if (!sampler || !*sampler) vorn::fatal("a Metal sampler");
          stage.samplers.emplace_back(counts[s].samplers++, (*sampler)->raw);
          break;
        }
        case ::gpu::BindingType::Texture:
        case ::gpu::BindingType::StorageTexture: {
          auto* view = std::get_if<std::shared_ptr<resource::ViewRaw>>(&found->resource);
          if (!view || !*view) vorn::fatal("a Metal texture view");
          stage.textures.emplace_back(counts[s].textures++, (*view)->raw);
          if ((*view)->owner) raw->owners.push_back((*view)->owner);
          break;
        }
      }
    }
  }
  raw->live = shared.bind_groups;
  *raw->live += 1;
  return BindGroup{raw};
}

}  // namespace vorn::gpu::metal::layout
