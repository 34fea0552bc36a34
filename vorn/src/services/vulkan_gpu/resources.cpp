/*
 * Creates Vulkan buffers and 2D images and fills them with bytes from the CPU. A buffer handle
 * wraps one shared record, while a texture is handed out as one object per mip level, all sharing
 * a single image record. Bad descriptors and exhausted memory are reported through the context,
 * and an object still comes back, with size zero or a null image that later calls test for. Buffer
 * bytes go straight into mapped memory when the GPU is done with the buffer; otherwise, like new
 * images' clears and texel writes, they are recorded into the context's upload command buffer
 * under its mutex.
 */
#include "vorn/src/services/vulkan_gpu/resources.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/src/fatal.h"

namespace vorn::gpu::vulkan {

namespace {

// Both transfer bits are set whatever the descriptor asks for, so the device accepts staged copies
// into any buffer; whether the interface allows a write is decided in write_buffer from the
// record's own usage. MAP and COPY bits therefore add nothing here.
VkBufferUsageFlags buffer_usage(std::uint32_t usage) {
  VkBufferUsageFlags out = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (usage & ::gpu::BufferUsage::INDEX) out |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (usage & ::gpu::BufferUsage::VERTEX) out |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (usage & ::gpu::BufferUsage::UNIFORM) out |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (usage & ::gpu::BufferUsage::STORAGE) out |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (usage & ::gpu::BufferUsage::INDIRECT) out |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  return out;
}

// Memory for `req` with `want`, or none when the device has none to give.
VkDeviceMemory allocate(const Context& c, const VkMemoryRequirements& req, VkMemoryPropertyFlags want,
                        VkMemoryPropertyFlags fallback) {
  auto type = c.memory_type(req.memoryTypeBits, want);
  // The fallback is tried only when no memory type has the wanted properties, not when the
  // allocation itself fails. Images pass 0, which accepts any type the image allows; buffers pass
  // the same flags twice, because they must be mappable.
  if (!type) type = c.memory_type(req.memoryTypeBits, fallback);
  if (!type) return VK_NULL_HANDLE;
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = req.size;
  info.memoryTypeIndex = *type;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  if (vk().vkAllocateMemory(c.device, &info, nullptr, &memory) != VK_SUCCESS) return VK_NULL_HANDLE;
  return memory;
}

}  // namespace

// ---- buffers ----------------------------------------------------------------------------------------

BufferRecord::~BufferRecord() {
  // The buffer goes before the memory bound to it. Freeing the memory also ends its mapping, so
  // there is no separate unmap, and null handles left by a creation that failed halfway are
  // skipped.
  if (buffer) vk().vkDestroyBuffer(context->device, buffer, nullptr);
  if (memory) vk().vkFreeMemory(context->device, memory, nullptr);
}

// The range is half open: on a 16-byte buffer, (4, 12) gives 8 bytes from offset 4. Testing end <
// start first keeps the subtraction from wrapping. A buffer without memory, or a range past its
// size, gives an empty span.
std::span<std::uint8_t> VulkanBuffer::mapped_range(std::uint64_t start, std::uint64_t end) {
  if (!record->at || end < start || end > record->size) return {};
  return {record->at + start, std::size_t(end - start)};
}

// The memory is mapped from creation on, so nothing is mapped here: the call only checks that the
// usage permits the mode and lets the callback wait for the GPU.
void VulkanBuffer::map_async(::gpu::MapMode mode, ::gpu::MapCallback callback) {
  const std::uint32_t needed = mode == ::gpu::MapMode::Read ? ::gpu::BufferUsage::MAP_READ : ::gpu::BufferUsage::MAP_WRITE;
  const bool ok = (record->usage & needed) && record->at;
  Context& c = *record->context;
  std::lock_guard lock(c.mutex);
  // The wait covers work submitted up to now, not commands still being recorded. A refused mapping
  // takes the same path, so the callback hears of failure in the same way as of success.
  c.after(c.last_submitted(),
          [ok, callback = std::move(callback)] {
            if (callback) callback(ok ? ::gpu::MapStatus::Success : ::gpu::MapStatus::Failed);
          },
          ::gpu::Delivery::Caller);
}

std::shared_ptr<VulkanBuffer> make_buffer(const std::shared_ptr<Context>& context, const ::gpu::BufferDescriptor& desc,
                                          const ::gpu::Limits& limits) {
  using namespace ::gpu::BufferUsage;
  auto record = std::make_shared<BufferRecord>();
  record->context = context;
  record->label = desc.label;
  record->size = desc.size;
  record->usage = desc.usage;
  const std::string name = "buffer \"" + desc.label + "\"";
  // The mask leaves whatever is set besides the permitted pair: MAP_READ with COPY_DST leaves
  // nothing, MAP_READ with COPY_SRC leaves COPY_SRC and is reported. Creation carries on after the
  // report.
  if ((desc.usage & MAP_READ) && (desc.usage & ~(MAP_READ | COPY_DST))) {
    context->report(::gpu::ErrorFilter::Validation, name + ": MAP_READ only with COPY_DST");
  }
  if ((desc.usage & MAP_WRITE) && (desc.usage & ~(MAP_WRITE | COPY_SRC))) {
    context->report(::gpu::ErrorFilter::Validation, name + ": MAP_WRITE only with COPY_SRC");
  }
  if (desc.mapped_at_creation && desc.size % 4 != 0) {
    context->report(::gpu::ErrorFilter::Validation, name + ": mapped size not a multiple of 4");
  }
  if (desc.size > limits.max_buffer_size) {
    context->report(::gpu::ErrorFilter::OutOfMemory, name + " is too large");
    // With the size at zero the code below still makes a real 4-byte buffer, so the caller gets a
    // usable handle whose every non-empty range or write is refused.
    record->size = 0;
  }
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = std::max<VkDeviceSize>(record->size, 4);  // Vulkan has no empty buffers
  info.usage = buffer_usage(desc.usage);
  if (vk().vkCreateBuffer(context->device, &info, nullptr, &record->buffer) != VK_SUCCESS) {
    record->buffer = VK_NULL_HANDLE;
  }
  if (record->buffer) {
    VkMemoryRequirements req;
    vk().vkGetBufferMemoryRequirements(context->device, record->buffer, &req);
    // Host-visible memory lets write_buffer and mapped_range work through a plain pointer, and
    // coherent memory spares them explicit flushes and invalidations.
    record->memory = allocate(*context, req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    void* at = nullptr;
    if (record->memory && vk().vkBindBufferMemory(context->device, record->buffer, record->memory, 0) == VK_SUCCESS &&
        vk().vkMapMemory(context->device, record->memory, 0, VK_WHOLE_SIZE, 0, &at) == VK_SUCCESS) {
      record->at = static_cast<std::uint8_t*>(at);
      // Vulkan leaves new memory undefined; the interface's buffers start as zeros.
      std::memset(record->at, 0, std::size_t(info.size));
    }
  }
  // One test covers every failure above: no buffer, no memory, a failed bind or a failed map. Size
  // zero then keeps write_buffer from reaching the null pointer, and the record's destructor
  // releases whatever was created.
  if (!record->at) {
    context->report(::gpu::ErrorFilter::OutOfMemory, name + ": no memory for " + std::to_string(record->size) + " bytes");
    record->size = 0;
  }
  return std::make_shared<VulkanBuffer>(std::move(record));
}

// The pointer is borrowed from the handle's record, so it must not be kept longer than the buffer.
// An object of another back end gives null.
BufferRecord* buffer_of(const ::gpu::Buffer& buffer) {
  auto* custom = dynamic_cast<VulkanBuffer*>(buffer.custom());
  return custom ? custom->record.get() : nullptr;
}

void write_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  auto* custom = buffer ? dynamic_cast<VulkanBuffer*>(buffer.custom()) : nullptr;
  if (!custom) vorn::fatal("vorn: a queue write into a buffer of another back end");
  BufferRecord* record = custom->record.get();
  Context& c = *record->context;
  if (offset % 4 || bytes.size() % 4 || offset + bytes.size() > record->size ||
      !(record->usage & ::gpu::BufferUsage::COPY_DST)) {
    return c.report(::gpu::ErrorFilter::Validation, "write_buffer: invalid write");
  }
  if (bytes.empty()) return;
  std::lock_guard lock(c.mutex);
  // Reaping is attempted only when the buffer looks busy; completed() is then read again, since
  // work may have finished in the meantime.
  if (record->last_use > c.completed()) c.reap();
  if (record->last_use <= c.completed()) {
    // No submission still uses the buffer, so the bytes can be written in place without a copy on
    // the GPU.
    std::memcpy(record->at + offset, bytes.data(), bytes.size());
    return;
  }
  // Work in flight (or a staged write) still reads the old bytes: the write waits its turn.
  StagedPiece piece = c.stage(bytes.size());
  std::memcpy(piece.at, bytes.data(), bytes.size());
  VkBufferCopy region{piece.offset, offset, bytes.size()};
  vk().vkCmdCopyBuffer(c.uploads(), piece.buffer, record->buffer, 1, &region);
  // With submission 7 the latest, last_use becomes 8. A further write before 8 completes then also
  // takes the staged path instead of changing memory ahead of the copy recorded here.
  record->last_use = c.last_submitted() + 1;  // the submission the staged writes go with
  // The context gets a share of the record, as the recorded copy names the VkBuffer even if the
  // caller drops its last handle.
  c.keep_for_uploads(custom->record);
}

// ---- textures -----------------------------------------------------------------------------------------

VkFormat vk_format(const Context& context, ::gpu::TextureFormat format) {
  using F = ::gpu::TextureFormat;
  switch (format) {
    case F::R8Unorm: return VK_FORMAT_R8_UNORM;
    case F::Rg8Unorm: return VK_FORMAT_R8G8_UNORM;
    case F::R16Float: return VK_FORMAT_R16_SFLOAT;
    case F::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case F::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
    case F::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case F::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
    case F::Rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case F::Rgba32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case F::Depth24Plus: return VK_FORMAT_D32_SFLOAT;
    // Not every device can attach the packed 24-bit depth and 8-bit stencil format, so the device
    // is asked, and the 32-bit float depth with stencil stands in where it cannot.
    case F::Depth24PlusStencil8: {
      VkFormatProperties p;
      vk().vkGetPhysicalDeviceFormatProperties(context.physical, VK_FORMAT_D24_UNORM_S8_UINT, &p);
      return p.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT ? VK_FORMAT_D24_UNORM_S8_UINT
                                                                                        : VK_FORMAT_D32_SFLOAT_S8_UINT;
    }
  }
  return VK_FORMAT_UNDEFINED;
}

// Views go before the image they refer to, and a borrowed image is left for its owner to destroy.
// Nulling the handles makes a second call harmless, such as the destructor's after an explicit
// one, and makes view() return null from then on.
void forget_image(ImageRecord& r) {
  std::lock_guard lock(r.views_mutex);
  for (auto& [key, view] : r.views) vk().vkDestroyImageView(r.context->device, view, nullptr);
  r.views.clear();
  if (r.image && !r.borrowed) vk().vkDestroyImage(r.context->device, r.image, nullptr);
  if (r.memory) vk().vkFreeMemory(r.context->device, r.memory, nullptr);
  r.image = VK_NULL_HANDLE;
  r.memory = VK_NULL_HANDLE;
}

ImageRecord::~ImageRecord() { forget_image(*this); }

// Each level halves the size, rounding down but never below 1: a 5x3 image is 2x1 at level 1 and
// 1x1 at level 2.
VulkanTexture::VulkanTexture(std::shared_ptr<ImageRecord> image, std::uint32_t level)
    : image(std::move(image)),
      level(level),
      width(std::max(this->image->width >> level, 1u)),
      height(std::max(this->image->height >> level, 1u)) {}

VkImageView VulkanTexture::view(::gpu::TextureFormat format) const {
  ImageRecord& r = *image;
  if (!r.image) return VK_NULL_HANDLE;
  // A view in another format is made only for the image's own format or its sRGB twin, and the
  // twin only if the image was created to allow it. Any other request falls back to the image's
  // own format.
  const VkFormat f = format == r.format || (r.twin_views && ::gpu::srgb_twin(r.format) == format)
                         ? vk_format(*r.context, format)
                         : r.vk_format;
  std::lock_guard lock(r.views_mutex);
  // Checked again under the lock, because forget_image may have cleared the handle since the first
  // test.
  if (!r.image) return VK_NULL_HANDLE;
  // The reference points into the map: a missing key is inserted as a null handle, which the
  // creation below fills, so later calls for the same level and format reuse the view.
  VkImageView& view = r.views[{level, f}];
  if (view) return view;
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = r.image;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.format = f;
  // A depth-and-stencil image is sampled and drawn as its depth.
  info.subresourceRange = {r.aspect & VK_IMAGE_ASPECT_DEPTH_BIT ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : r.aspect,
                           level, 1, 0, 1};
  if (vk().vkCreateImageView(r.context->device, &info, nullptr, &view) != VK_SUCCESS) vorn::fatal("vorn: no Vulkan image view");
  return view;
}

namespace {

bool is_depth(::gpu::TextureFormat f) {
  return f == ::gpu::TextureFormat::Depth24Plus || f == ::gpu::TextureFormat::Depth24PlusStencil8;
}

// The image's usage, dropping (and reporting) what the device's format cannot do.
VkImageUsageFlags image_usage(const Context& c, const ::gpu::TextureDescriptor& desc, VkFormat format) {
  using namespace ::gpu::TextureUsage;
  VkFormatProperties p;
  vk().vkGetPhysicalDeviceFormatProperties(c.physical, format, &p);
  const VkFormatFeatureFlags have = p.optimalTilingFeatures;
  // Transfer use is always included: clear_new_image and stage_texels need the destination bit
  // whatever the descriptor says.
  VkImageUsageFlags out = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  std::string lacking;
  auto want = [&](std::uint32_t bit, VkFormatFeatureFlags feature, VkImageUsageFlags usage, const char* name) {
    // A use that was not asked for is never counted as lacking.
    if (!(desc.usage & bit)) return;
    if (have & feature) out |= usage;
    else lacking += std::string(lacking.empty() ? "" : ", ") + name;
  };
  want(TEXTURE_BINDING, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, VK_IMAGE_USAGE_SAMPLED_BIT, "TEXTURE_BINDING");
  want(STORAGE_BINDING, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, VK_IMAGE_USAGE_STORAGE_BIT, "STORAGE_BINDING");
  if (is_depth(desc.format)) {
    want(RENDER_ATTACHMENT, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
         "RENDER_ATTACHMENT");
  } else {
    want(RENDER_ATTACHMENT, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
         "RENDER_ATTACHMENT");
  }
  if (!lacking.empty()) {
    c.report(::gpu::ErrorFilter::Validation, "texture \"" + desc.label + "\": " +
                                                 std::string(::gpu::format_name(desc.format)) +
                                                 " on this device has no " + lacking);
  }
  return out;
}

}  // namespace

// Brings all levels from undefined to the general layout, which the later copies name, and zeroes
// them. Both aspects of a depth-and-stencil image are covered by the one range. The context's
// mutex must be held, since this records into the shared upload commands.
void clear_new_image(Context& c, const ImageRecord& r) {
  VkCommandBuffer cb = c.uploads();
  const VkImageSubresourceRange range{r.aspect, 0, r.levels, 0, 1};
  layout_barrier(cb, r.image, range,
                 {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT});
  if (r.aspect & VK_IMAGE_ASPECT_COLOR_BIT) {
    VkClearColorValue zero{};
    vk().vkCmdClearColorImage(cb, r.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
  } else {
    VkClearDepthStencilValue zero{};
    vk().vkCmdClearDepthStencilImage(cb, r.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
  }
}

namespace {

std::shared_ptr<ImageRecord> make_image(const std::shared_ptr<Context>& context, const ::gpu::TextureDescriptor& desc,
                                        std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
  auto r = std::make_shared<ImageRecord>();
  r->context = context;
  r->label = desc.label;
  r->format = desc.format;
  r->vk_format = vk_format(*context, desc.format);
  r->width = width;
  r->height = height;
  r->levels = levels;
  if (desc.format == ::gpu::TextureFormat::Depth24Plus) r->aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  if (desc.format == ::gpu::TextureFormat::Depth24PlusStencil8) {
    r->aspect = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
  }
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = r->vk_format;
  info.extent = {width, height, 1};
  info.mipLevels = levels;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = image_usage(*context, desc, r->vk_format);
  // The 8-bit formats are viewed plain or sRGB; storage images keep their own format.
  if (::gpu::srgb_twin(desc.format) && !(info.usage & VK_IMAGE_USAGE_STORAGE_BIT)) {
    // Vulkan allows a view in a format other than the image's only with this flag; twin_views
    // tells view() that it may make one.
    info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    r->twin_views = true;
  }
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (vk().vkCreateImage(context->device, &info, nullptr, &r->image) != VK_SUCCESS) r->image = VK_NULL_HANDLE;
  if (r->image) {
    VkMemoryRequirements req;
    vk().vkGetImageMemoryRequirements(context->device, r->image, &req);
    r->memory = allocate(*context, req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0);
    // Only the image is destroyed here; memory that was allocated but not bound stays in the
    // record and is freed by its destructor.
    if (!r->memory || vk().vkBindImageMemory(context->device, r->image, r->memory, 0) != VK_SUCCESS) {
      vk().vkDestroyImage(context->device, r->image, nullptr);
      r->image = VK_NULL_HANDLE;
    }
  }
  if (!r->image) {
    context->report(::gpu::ErrorFilter::OutOfMemory, "texture \"" + desc.label + "\": no memory for " +
                                                         std::to_string(width) + "x" + std::to_string(height));
    // The record comes back without an image, which view() answers with a null view and
    // write_texture by doing nothing.
    return r;
  }
  std::lock_guard lock(context->mutex);
  clear_new_image(*context, *r);
  context->keep_for_uploads(r);
  return r;
}

}  // namespace

std::vector<std::shared_ptr<::gpu::CustomObject>> make_texture(const std::shared_ptr<Context>& context,
                                                               const ::gpu::TextureDescriptor& desc,
                                                               const ::gpu::Limits& limits) {
  const std::uint32_t max = limits.max_texture_dimension_2d;
  // The bit width of the longer side is the length of a full mip chain: 256 by 100 gives 9 levels,
  // from 256 down to 1.
  const std::uint32_t most_levels = std::uint32_t(std::bit_width(std::max(desc.width, desc.height)));
  if (desc.width == 0 || desc.height == 0 || desc.width > max || desc.height > max || desc.depth != 1 ||
      desc.mip_levels == 0 || desc.mip_levels > most_levels || desc.sample_count != 1 || desc.usage == 0) {
    context->report(::gpu::ErrorFilter::Validation, "texture \"" + desc.label + "\": invalid descriptor");
  }
  // An invalid descriptor is already reported, so the values are forced into range to still give
  // the caller a texture with at least one level; the level limit is worked out anew from the
  // clamped size.
  const std::uint32_t width = std::clamp(desc.width, 1u, max), height = std::clamp(desc.height, 1u, max);
  const std::uint32_t levels = std::clamp(desc.mip_levels, 1u, std::uint32_t(std::bit_width(std::max(width, height))));
  auto image = make_image(context, desc, width, height, levels);
  std::vector<std::shared_ptr<::gpu::CustomObject>> out;
  for (std::uint32_t level = 0; level < levels; ++level) out.push_back(std::make_shared<VulkanTexture>(image, level));
  return out;
}

// Makes a single level whatever the descriptor says. The texels are not copied here: the record
// keeps the pointer, and holds the owner so that the memory behind it stays alive.
std::shared_ptr<::gpu::CustomObject> make_external_texture(const std::shared_ptr<Context>& context,
                                                           const ::gpu::TextureDescriptor& desc,
                                                           const std::uint8_t* texels, std::shared_ptr<const void> owner) {
  ::gpu::TextureDescriptor sampled = desc;
  sampled.usage |= ::gpu::TextureUsage::COPY_DST;
  auto image = make_image(context, sampled, desc.width, desc.height, 1);
  image->external = texels;
  image->owner = std::move(owner);
  return std::make_shared<VulkanTexture>(std::move(image), 0);
}

const VulkanTexture* texture_of(const ::gpu::Texture& texture) {
  return texture ? dynamic_cast<const VulkanTexture*>(texture.custom()) : nullptr;
}

// Expects tightly packed rows and reads width * height * texel size bytes: a 128x64 level of a
// 4-byte format takes 32768. The image must already be in the general layout, and the caller holds
// the context's mutex.
void stage_texels(Context& c, VkCommandBuffer cb, const VulkanTexture& texture, const std::uint8_t* texels) {
  const ImageRecord& r = *texture.image;
  const std::uint32_t texel = ::gpu::block_copy_size(r.format).value_or(4);
  const VkDeviceSize size = VkDeviceSize(texture.width) * texture.height * texel;
  StagedPiece piece = c.stage(size);
  std::memcpy(piece.at, texels, std::size_t(size));
  VkBufferImageCopy region{};
  region.bufferOffset = piece.offset;
  region.imageSubresource = {r.aspect, texture.level, 0, 1};
  region.imageExtent = {texture.width, texture.height, 1};
  vk().vkCmdCopyBufferToImage(cb, piece.buffer, r.image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
}

void write_texture(const ::gpu::Texture& texture, std::span<const std::uint8_t> bytes) {
  const VulkanTexture* t = texture_of(texture);
  if (!t) vorn::fatal("vorn: a texture write into a texture of another back end");
  if (!t->image->image) return;
  Context& c = *t->image->context;
  std::lock_guard lock(c.mutex);
  VkCommandBuffer cb = c.uploads();
  // The copy must wait for earlier commands on the image, such as its first clear; without the
  // barrier the two could land in either order.
  full_barrier(cb);
  stage_texels(c, cb, *t, bytes.data());
  c.keep_for_uploads(t->image);
}

}  // namespace vorn::gpu::vulkan
