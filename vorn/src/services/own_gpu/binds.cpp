/*
 * Records binding state for a pass and replays the changed part of it into stage sinks. The
 * setters only store values and raise dirty marks; flush turns the marks into sink calls using the
 * slot plan of the current layout, then clears them. take_swaps has to run before flush for
 * replaced storage buffers to be sent again. Whatever the encoder is given from groups is also put
 * on the caller's keep list, which holds a reference to it.
 */
#include "vorn/src/services/own_gpu/binds.h"

#include <cstring>
#include <string>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/refusal.h"

namespace vorn::gpu::metal::pass {

LazyBinds::LazyBinds() : swaps_(store::SWAPS.load()) {}

void LazyBinds::all_dirty() {
  for (std::uint32_t i = 0; i < groups_.size(); ++i) {
    if (groups_[i]) dirty_ |= 1u << i;
  }
}

void LazyBinds::pipeline_bound(const layout::LayoutRaw* before, const layout::LayoutRaw& now) {
  // Layouts are compared by address, so pipelines sharing one layout object keep their groups and
  // immediate data. With no earlier pipeline, before is null and everything is marked.
  if (before != &now) {
    all_dirty();
    // Immediate data set before a change of layout is replaced by zeros here, so it has to be set
    // after the pipeline.
    immediates_.assign(now.immediates, 0);
    immediates_dirty_ = true;
  }
  // The list of sizes belongs to the pipeline, not the layout, so lengths are resent even when the
  // layout stays.
  sizes_dirty_ = true;
}

void LazyBinds::set_bind_group(std::uint32_t index, const std::shared_ptr<const layout::GroupRaw>& group,
                               std::vector<std::uint32_t> offsets, KeepList& keep) {
  if (index >= groups_.size()) refuse("bind group " + std::to_string(index));
  if (!group) {
    groups_[index].reset();
    return;
  }
  // The same group with the same offsets costs nothing; a change in offsets alone still resends
  // the group.
  if (groups_[index] && groups_[index]->first == group && groups_[index]->second == offsets) return;
  keep.push_back(group);
  groups_[index] = std::pair{group, std::move(offsets)};
  dirty_ |= 1u << index;
}

void LazyBinds::set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  // Immediate data is at most 4096 bytes; more used to be sent past what the shader declares.
  if (std::uint64_t(offset) + bytes.size() > MOST_IMMEDIATE_BYTES) vorn::fatal("immediate data past 4096 bytes");
  // Grows with zeros up to the end of the write: 4 bytes at offset 8 into empty data give 12
  // bytes, the first 8 zero.
  if (immediates_.size() < offset + bytes.size()) immediates_.resize(offset + bytes.size(), 0);
  if (!bytes.empty()) std::memcpy(immediates_.data() + offset, bytes.data(), bytes.size());
  immediates_dirty_ = true;
}

bool LazyBinds::take_swaps() {
  const std::uint64_t swaps = store::SWAPS.load();
  if (swaps == swaps_) return false;
  swaps_ = swaps;
  all_dirty();
  return true;
}

void LazyBinds::flush(const layout::LayoutRaw& plan, std::span<const SinkStage> stages, KeepList& keep) {
  for (std::uint32_t i = 0; dirty_ != 0 && i < groups_.size(); ++i) {
    if (!(dirty_ & (1u << i))) continue;
    // The mark is cleared even if the plan has no such group. A later pipeline with another layout
    // marks the group again through all_dirty.
    dirty_ &= ~(1u << i);
    if (i >= plan.groups.size() || !groups_[i]) continue;
    const auto& [group, offsets] = *groups_[i];
    for (const auto& s : stages) {
      const auto& base = plan.bases[i][s.stage];
      const auto& binds = group->stages[s.stage];
      for (const auto& b : binds.buffers) {
        // The dynamic offset adds to the fixed one: 256 with a dynamic 512 binds at 768. An index
        // beyond the given offsets counts as 0.
        const std::uint64_t dynamic = b.dynamic && *b.dynamic < offsets.size() ? offsets[*b.dynamic] : 0;
        std::shared_ptr<resource::BufferRaw> raw;
        {
          // The lock covers only the copy of the pointer. The copy then goes on the keep list, so
          // this buffer outlives a swap that follows.
          std::lock_guard lock(b.store->mutex);
          raw = b.store->slots.current;
        }
        s.sink->buffer(raw->buffer, b.offset + dynamic, b.slot + base.buffers);
        keep.push_back(raw);
      }
      for (const auto& [slot, texture] : binds.textures) s.sink->texture(texture, slot + base.textures);
      for (const auto& [slot, sampler] : binds.samplers) s.sink->sampler(sampler, slot + base.samplers);
    }
    sizes_dirty_ = true;
  }
  // Must come after the group loop, which raises this flag whenever it sends a group, since
  // lengths come from the groups.
  if (sizes_dirty_) {
    sizes_dirty_ = false;
    for (const auto& s : stages) {
      const auto& slot = plan.stages[s.stage].sizes;
      if (!slot || !s.sizes || s.sizes->empty()) continue;
      std::vector<std::uint8_t> bytes;
      for (const auto& [group, binding] : *s.sizes) {
        std::uint32_t length = 0;
        if (group < groups_.size() && groups_[group]) {
          for (const auto& [b, len] : groups_[group]->first->sizes) {
            if (b == binding) length = len;
          }
        }
        // Lengths go out in the order of the pipeline's list, low byte first: 258 becomes 2, 1, 0,
        // 0. A binding without a group or entry sends 0.
        for (int k = 0; k < 4; ++k) bytes.push_back(std::uint8_t(length >> (8 * k)));
      }
      s.sink->bytes(bytes, *slot);
    }
  }
  if (immediates_dirty_) {
    immediates_dirty_ = false;
    if (!immediates_.empty()) {
      for (const auto& s : stages) {
        if (auto at = plan.stages[s.stage].immediates) s.sink->bytes(immediates_, *at);
      }
    }
  }
}

}  // namespace vorn::gpu::metal::pass
