#pragma once
// The command encoder's record: the Metal command buffer made on first need, the blit encoder
// transfers share, and the keep list that holds everything the recording uses until the GPU has
// finished with it. Transfers (clears and the four copies) are recorded here.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/query.h"
#include "vorn/src/services/own_gpu/texture.h"

namespace vorn::gpu::metal::encode {

struct Rec {
  std::shared_ptr<device::Shared> shared;
  std::shared_ptr<::metal::CommandBuffer> cb;
  std::shared_ptr<::metal::BlitCommandEncoder> open_blit;
  KeepList keep;
  bool drawable = false;

  // Makes the command buffer when there is none, counting it as recording.
  ::metal::CommandBuffer& command_buffer();
  // The open blit encoder, opened on the command buffer when there is none.
  ::metal::BlitCommandEncoder& blit();
  void end_blit();
  // Teardown of a record never finished: its command buffer stops counting as recording.
  ~Rec();
};

// The pipeline cache: it holds nothing, so a later run gets no data back.
struct Inert final : ::gpu::CustomPipelineCache {
  std::optional<std::vector<std::uint8_t>> data() const override { return std::nullopt; }
  std::string debug() const { return "Inert"; }
};

struct TextureLocation {
  std::shared_ptr<resource::TextureRaw> texture;
  std::uint32_t level = 0;
  ::gpu::Origin3d origin;
};

class MetalEncoder {
 public:
  explicit MetalEncoder(std::shared_ptr<device::Shared> shared);

  void clear_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size);
  void copy_buffer_to_buffer(const ::gpu::Buffer& src, std::uint64_t src_offset, const ::gpu::Buffer& dst,
                             std::uint64_t dst_offset, std::optional<std::uint64_t> size);
  void copy_buffer_to_texture(const ::gpu::Buffer& src, const ::gpu::TexelCopyBufferLayout& layout,
                              const TextureLocation& dst, ::gpu::Extent3d size);
  void copy_texture_to_buffer(const TextureLocation& src, const ::gpu::Buffer& dst,
                              const ::gpu::TexelCopyBufferLayout& layout, ::gpu::Extent3d size);
  void copy_texture_to_texture(const TextureLocation& src, const TextureLocation& dst, ::gpu::Extent3d size);
  // Writes timestamps [first, first + count) of the query set into the buffer at `offset`.
  void resolve_query_set(const query::QuerySet& set, std::uint32_t first, std::uint32_t count,
                         const ::gpu::Buffer& destination, std::uint64_t offset);
  // Operations the back end does not offer.
  [[noreturn]] void clear_texture();
  [[noreturn]] void write_timestamp();
  [[noreturn]] void build_acceleration_structures();
  // Debug groups and markers are accepted and do nothing.
  void insert_debug_marker(std::string_view) {}
  void push_debug_group(std::string_view) {}
  void pop_debug_group() {}

  // What was recorded, for submission; none when nothing was.
  std::shared_ptr<device::Recorded> finish();

  struct Guarded {
    std::mutex mutex;
    Rec rec;
    // A pass that ended hands over what it kept; its emptied list goes back to the pool.
    void absorb(KeepList keep);
  };
  const std::shared_ptr<Guarded> rec;
};

}  // namespace vorn::gpu::metal::encode
