#pragma once
// Bind groups of the Metal back end, resolved once at creation into per-stage lists of Metal
// objects with slots relative to the group's bases, so that binding one in a pass is a walk
// over short arrays. Storage buffers' lengths ride along for the shaders' sizes buffer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/src/services/own_gpu/layout.h"
#include "vorn/src/services/own_gpu/resource.h"
#include "vorn/src/services/own_gpu/texture.h"

namespace vorn::gpu::metal::layout {

struct BufferBind {
  std::uint8_t slot = 0;
  std::shared_ptr<store::Store> store;  // its Metal buffer is looked up at each bind
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> dynamic;  // index into the dynamic offsets given with the group
};

struct StageBinds {
  std::vector<BufferBind> buffers;
  std::vector<std::pair<std::uint8_t, std::shared_ptr<::metal::Texture>>> textures;
  std::vector<std::pair<std::uint8_t, std::shared_ptr<::metal::SamplerState>>> samplers;
};

struct GroupRaw {
  std::array<StageBinds, 3> stages;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;  // (binding, byte length) of storage buffers
  std::vector<std::shared_ptr<const void>> owners;
  std::shared_ptr<std::atomic<std::uint64_t>> live;
  ~GroupRaw();
};

struct GroupEntry {
  std::uint32_t binding = 0;
  std::variant<::gpu::BufferBinding, std::shared_ptr<resource::ViewRaw>, std::shared_ptr<resource::SamplerRaw>> resource;
};

struct BindGroup {
  std::shared_ptr<const GroupRaw> raw;
  static BindGroup create(device::Shared& shared, const BindGroupLayout& layout, const std::vector<GroupEntry>& entries);
};

}  // namespace vorn::gpu::metal::layout
