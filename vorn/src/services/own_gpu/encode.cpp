/*
 * Records copy, clear and query commands into a Metal command buffer that is opened on first need.
 * Consecutive commands share one blit encoder, and each command adds the storage it touches to a
 * keep list. Finishing moves the command buffer and that list into a Recorded for submission. The
 * state sits behind a mutex in a shared Guarded, through which further references can be absorbed.
 * An encoder dropped unfinished closes its blit encoder, lowers the recording count and recycles
 * its list.
 */
#include "vorn/src/services/own_gpu/encode.h"

#include <iterator>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/format.h"
#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/src/services/own_gpu/resource.h"

namespace vorn::gpu::metal::encode {

::metal::CommandBuffer& Rec::command_buffer() {
  // The count rises once per opened command buffer, so an encoder that records nothing never shows
  // up in it.
  if (!cb) {
    shared->recording += 1;
    cb = shared->command_buffer();
  }
  return *cb;
}

::metal::BlitCommandEncoder& Rec::blit() {
  if (open_blit) return *open_blit;
  open_blit = command_buffer().blit_command_encoder();
  if (!open_blit) vorn::fatal("a Metal blit encoder");
  return *open_blit;
}

// Metal allows one open encoder per command buffer and needs it ended before another starts or the
// buffer is committed. Calling this with none open does nothing.
void Rec::end_blit() {
  if (open_blit) open_blit->end_encoding();
  open_blit.reset();
}

Rec::~Rec() {
  // The encoder must be ended before it and its command buffer are released; Metal treats
  // releasing an unended encoder as an error.
  end_blit();
  // After finish has moved the command buffer out, cb is null and the count is left alone here.
  if (cb) {
    cb.reset();
    shared->recording -= 1;
  }
  // A Rec that was never given a record has nowhere to return its list.
  if (shared) shared->recycle(std::move(keep));
}

MetalEncoder::MetalEncoder(std::shared_ptr<device::Shared> shared) : rec(std::make_shared<Guarded>()) {
  // The list is taken before the next line moves the shared pointer away.
  rec->rec.keep = shared->keep_list();
  rec->rec.shared = std::move(shared);
}

namespace {

resource::MetalBuffer& metal_buffer(const ::gpu::Buffer& buffer) {
  auto* b = dynamic_cast<resource::MetalBuffer*>(buffer.custom());
  if (!b) vorn::fatal("a Metal buffer");
  return *b;
}

// The reference is borrowed from the location's pointer, so it lasts no longer than that pointer.
const resource::TextureRaw& metal_texture(const TextureLocation& at) {
  if (!at.texture) vorn::fatal("a Metal texture");
  return *at.texture;
}

// The storage a command uses; a buffer the command writes is pinned first, so that later queue
// writes are staged behind it.
std::shared_ptr<resource::BufferRaw> current(resource::MetalBuffer& buffer, bool written) {
  if (written) buffer.store->pinned = true;
  std::lock_guard lock(buffer.store->mutex);
  // Returns a counted copy taken under the lock, so the caller's storage stays alive even if the
  // buffer later switches to another one.
  return buffer.store->slots.current;
}

// A range [offset, offset + size) within `length`, checked without wrapping.
bool within(std::uint64_t length, std::uint64_t offset, std::uint64_t size) {
  // For length 100, offset 90 and size 20 the test is 20 <= 10, which fails. The first comparison
  // keeps the subtraction from going below zero.
  return offset <= length && size <= length - offset;
}

bool empty(::gpu::Extent3d size) { return size.width == 0 || size.height == 0 || size.depth == 0; }

}  // namespace

void MetalEncoder::clear_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size) {
  auto& b = metal_buffer(buffer);
  std::lock_guard lock(rec->mutex);
  auto storage = current(b, true);
  // An offset past the end used to wrap the remaining size into a huge fill.
  if (offset > storage->size || (size && !within(storage->size, offset, *size))) {
    vorn::fatal("a clear past the end of a buffer");
  }
  // Without a size the clear runs to the end: 256 bytes of storage and offset 64 give 192.
  const std::uint64_t bytes = size.value_or(storage->size - offset);
  if (bytes == 0) return;
  rec->rec.blit().fill_buffer(storage->buffer, offset, bytes, 0);
  // The reference keeps the storage alive until the GPU has finished, even if the caller drops the
  // buffer.
  rec->rec.keep.push_back(storage);
}

void MetalEncoder::copy_buffer_to_buffer(const ::gpu::Buffer& src, std::uint64_t src_offset, const ::gpu::Buffer& dst,
                                         std::uint64_t dst_offset, std::optional<std::uint64_t> size) {
  auto& from = metal_buffer(src);
  auto& to = metal_buffer(dst);
  std::lock_guard lock(rec->mutex);
  auto source = current(from, false);
  // Checked before the size is derived, because the unsigned subtraction below would wrap for an
  // offset past the end.
  if (src_offset > source->size) vorn::fatal("a copy past the end of a buffer");
  const std::uint64_t bytes = size.value_or(source->size - src_offset);
  // An empty copy returns before a command buffer is opened or the destination is pinned.
  if (bytes == 0) return;
  rec->rec.command_buffer();
  auto destination = current(to, true);
  // With an explicit size the source range has not been checked yet, so both ranges are tested
  // here.
  if (!within(source->size, src_offset, bytes) || !within(destination->size, dst_offset, bytes)) {
    vorn::fatal("a copy past the end of a buffer");
  }
  rec->rec.blit().copy_from_buffer(source->buffer, src_offset, destination->buffer, dst_offset, bytes);
  rec->rec.keep.push_back(source);
  rec->rec.keep.push_back(destination);
}

void MetalEncoder::copy_buffer_to_texture(const ::gpu::Buffer& src, const ::gpu::TexelCopyBufferLayout& layout,
                                          const TextureLocation& dst, ::gpu::Extent3d size) {
  auto& from = metal_buffer(src);
  const auto& texture = metal_texture(dst);
  // The buffer and texture are checked first, so a wrong handle is fatal even for an empty copy.
  if (empty(size)) return;
  std::lock_guard lock(rec->mutex);
  auto source = current(from, false);
  resource::buffer_to_texture(rec->rec.blit(), source->buffer, layout, texture, dst.level, dst.origin, size);
  rec->rec.keep.push_back(source);
  rec->rec.keep.push_back(dst.texture);
}

void MetalEncoder::copy_texture_to_buffer(const TextureLocation& src, const ::gpu::Buffer& dst,
                                          const ::gpu::TexelCopyBufferLayout& layout, ::gpu::Extent3d size) {
  const auto& texture = metal_texture(src);
  auto& to = metal_buffer(dst);
  if (empty(size)) return;
  const auto* format = resource::find_format(texture.format);
  if (!format) vorn::fatal("a copyable color format");
  // Missing strides mean tightly packed data. For a 64 by 64 copy with 4-byte blocks, a row is 256
  // bytes and an image 16384. The cast makes the product 64-bit.
  const std::uint64_t bytes_per_row = layout.bytes_per_row.value_or(std::uint64_t(size.width) * format->block_bytes);
  const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
  const std::uint64_t bytes_per_image = rows_per_image * bytes_per_row;
  std::lock_guard lock(rec->mutex);
  auto destination = current(to, true);
  auto& blit = rec->rec.blit();
  // A 3D texture is one slice whose z lies in the origin and extent, so one command covers the
  // full depth. Otherwise z selects an array layer, and the layers need a command each.
  if (texture.dimension == resource::Dimension::D3) {
    blit.copy_from_texture_to_buffer(texture.raw, 0, src.level, {src.origin.x, src.origin.y, src.origin.z},
                                     {size.width, size.height, size.depth}, destination->buffer, layout.offset,
                                     bytes_per_row, size.depth > 1 ? bytes_per_image : 0);
  } else {
    // Layer i lands i images further on: with 16384-byte images and offset 0, the second layer
    // starts at 16384.
    for (std::uint32_t i = 0; i < size.depth; ++i) {
      blit.copy_from_texture_to_buffer(texture.raw, src.origin.z + i, src.level, {src.origin.x, src.origin.y, 0},
                                       {size.width, size.height, 1}, destination->buffer,
                                       layout.offset + i * bytes_per_image, bytes_per_row, 0);
    }
  }
  rec->rec.keep.push_back(src.texture);
  rec->rec.keep.push_back(destination);
}

void MetalEncoder::copy_texture_to_texture(const TextureLocation& src, const TextureLocation& dst, ::gpu::Extent3d size) {
  const auto& from = metal_texture(src);
  const auto& to = metal_texture(dst);
  if (empty(size)) return;
  const bool src_3d = from.dimension == resource::Dimension::D3, dst_3d = to.dimension == resource::Dimension::D3;
  // Between two layered textures a depth of 6 takes six copies, one per layer. Between two 3D
  // textures it takes one, with the depth carried in the extent.
  const std::uint32_t copies = std::min(src_3d ? 1u : size.depth, dst_3d ? 1u : size.depth);
  std::lock_guard lock(rec->mutex);
  auto& blit = rec->rec.blit();
  for (std::uint32_t i = 0; i < copies; ++i) {
    // Each side is addressed by its own kind: a 3D side uses slice 0 and puts z in its origin, a
    // layered side counts z up as the slice and leaves the origin's z at 0.
    blit.copy_from_texture_to_texture(from.raw, src_3d ? 0 : src.origin.z + i, src.level,
                                      {src.origin.x, src.origin.y, src_3d ? src.origin.z : 0},
                                      {size.width, size.height, src_3d ? size.depth : 1}, to.raw,
                                      dst_3d ? 0 : dst.origin.z + i, dst.level,
                                      {dst.origin.x, dst.origin.y, dst_3d ? dst.origin.z : 0});
  }
  rec->rec.keep.push_back(src.texture);
  rec->rec.keep.push_back(dst.texture);
}

void MetalEncoder::resolve_query_set(const query::QuerySet& set, std::uint32_t first, std::uint32_t count,
                                     const ::gpu::Buffer& destination, std::uint64_t offset) {
  // Resolving nothing returns before the set is checked or the destination is pinned.
  if (count == 0) return;
  if (!set.raw) vorn::fatal("a Metal query set");
  auto& to = metal_buffer(destination);
  auto storage = current(to, true);
  std::lock_guard lock(rec->mutex);
  rec->rec.blit().resolve_counters(set.raw->samples, first, count, storage->buffer, offset);
  rec->rec.keep.push_back(set.raw);
  rec->rec.keep.push_back(storage);
}

void MetalEncoder::clear_texture() { refuse("clear_texture"); }
void MetalEncoder::write_timestamp() { refuse("timestamps between passes"); }
void MetalEncoder::build_acceleration_structures() { refuse("ray tracing"); }

void MetalEncoder::Guarded::absorb(KeepList keep) {
  std::lock_guard lock(mutex);
  // The references are moved, which avoids touching their counts. The list then holds null
  // pointers, and recycle takes it back for reuse.
  rec.keep.insert(rec.keep.end(), std::make_move_iterator(keep.begin()), std::make_move_iterator(keep.end()));
  rec.shared->recycle(std::move(keep));
}

std::shared_ptr<device::Recorded> MetalEncoder::finish() {
  std::lock_guard lock(rec->mutex);
  auto& r = rec->rec;
  r.end_blit();
  // With no command buffer there is nothing to submit. The keep list stays in the Rec and is
  // recycled when that is destroyed. A second finish with nothing recorded in between also ends
  // here.
  if (!r.cb) return nullptr;
  auto out = std::make_shared<device::Recorded>();
  out->command_buffer = std::move(r.cb);  // still counted as recording until submitted
  out->keep = std::move(r.keep);
  out->drawable = r.drawable;
  r.cb.reset();
  // A moved-from vector has unspecified contents, so it is replaced with an empty one before the
  // destructor recycles it.
  r.keep = KeepList();
  return out;
}

}  // namespace vorn::gpu::metal::encode
