#pragma once
// Buffers and textures on a Vulkan device. Every buffer lives in host-visible memory mapped for
// its whole life: mapping is then only waiting for the work that uses it, and a queue write into
// a buffer no work in flight uses is a plain copy. Every image stays in the general layout from
// its first clear on, so commands need only memory barriers between them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/context.h"

namespace vorn::gpu::vulkan {

struct BufferRecord {
  std::shared_ptr<Context> context;
  std::string label;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint8_t* at = nullptr;  // none when the memory could not be had
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  // Under the context's mutex: the last submission that uses the buffer (one not yet made when
  // a staged write or a recorded list waits for it).
  std::uint64_t last_use = 0;
  ~BufferRecord();
};

class VulkanBuffer final : public ::gpu::CustomBuffer {
 public:
  explicit VulkanBuffer(std::shared_ptr<BufferRecord> record) : record(std::move(record)) {}
  std::span<std::uint8_t> mapped_range(std::uint64_t start, std::uint64_t end) override;
  // Due once the work submitted so far has completed; fails for a buffer without the map usage.
  void map_async(::gpu::MapMode mode, ::gpu::MapCallback callback) override;
  const std::shared_ptr<BufferRecord> record;
};

// A buffer for the descriptor; a bad descriptor is reported and gives an empty buffer.
std::shared_ptr<VulkanBuffer> make_buffer(const std::shared_ptr<Context>& context, const ::gpu::BufferDescriptor& desc,
                                          const ::gpu::Limits& limits);
// The interface's queue write: checked, then copied at once when no work in flight uses the
// buffer, else staged ahead of the next submission. Takes the context's mutex.
void write_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes);
// The back end's record of an interface buffer; none for a buffer of another back end.
BufferRecord* buffer_of(const ::gpu::Buffer& buffer);

struct ImageRecord {
  std::shared_ptr<Context> context;
  std::string label;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  ::gpu::TextureFormat format = ::gpu::TextureFormat::Rgba8Unorm;
  VkFormat vk_format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  std::uint32_t width = 1, height = 1, levels = 1;
  // Whether views may read the texels as the format's plain/sRGB twin (the image was made with
  // mutable formats).
  bool twin_views = false;
  // A window swap chain's image: the chain owns it, and lets the record's views go before it
  // goes (forget_image).
  bool borrowed = false;
  // An external texture's texels in their owner's memory, copied in ahead of each submission
  // that reads them, so draws see what the owner holds when they are submitted.
  const std::uint8_t* external = nullptr;
  std::shared_ptr<const void> owner;
  std::mutex views_mutex;
  std::map<std::pair<std::uint32_t, VkFormat>, VkImageView> views;
  ~ImageRecord();
};

// Lets go of the image's views and, unless the image is borrowed, of the image; the record then
// names no image (a list using it is refused).
void forget_image(ImageRecord& record);

// One mip level of an image: what the interface holds as one texture.
class VulkanTexture final : public ::gpu::CustomObject {
 public:
  VulkanTexture(std::shared_ptr<ImageRecord> image, std::uint32_t level);
  // The level's view reading and writing its texels as `format` (the image's own format or its
  // plain/sRGB twin).
  VkImageView view(::gpu::TextureFormat format) const;
  const std::shared_ptr<ImageRecord> image;
  const std::uint32_t level;
  const std::uint32_t width, height;
};

// The Vulkan format standing for an interface format on this device.
VkFormat vk_format(const Context& context, ::gpu::TextureFormat format);
// One object a mip level, level 0 first; a bad descriptor is reported and clamped as the stock
// back end clamps it. The levels start cleared to zero.
std::vector<std::shared_ptr<::gpu::CustomObject>> make_texture(const std::shared_ptr<Context>& context,
                                                               const ::gpu::TextureDescriptor& desc,
                                                               const ::gpu::Limits& limits);
std::shared_ptr<::gpu::CustomObject> make_external_texture(const std::shared_ptr<Context>& context,
                                                           const ::gpu::TextureDescriptor& desc,
                                                           const std::uint8_t* texels, std::shared_ptr<const void> owner);
// Stages a whole level-0 write (tight rows; the interface has checked the size). Takes the
// context's mutex.
void write_texture(const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes);
// Records, ahead of the next submission, every level of a new image brought into the general
// layout and cleared to zero. Under the context's mutex.
void clear_new_image(Context& context, const ImageRecord& record);
// Records a copy of tight rows staged now into the level. Under the context's mutex.
void stage_texels(Context& context, VkCommandBuffer cb, const VulkanTexture& texture, const std::uint8_t* texels);
// The back end's level of an interface texture; none for a texture of another back end.
const VulkanTexture* texture_of(const ::gpu::Texture& texture);

}  // namespace vorn::gpu::vulkan
