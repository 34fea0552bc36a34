/*
 * Gathers buffer and texture writes in mapped staging chunks and later records them as GPU copies.
 * A write reserves room in a chunk, fills it and queues a pending copy; flush records the queue
 * into the caller's encoder, submit into one of its own. Recording unmaps the active chunks and
 * requests a new mapping, whose callback hands each chunk back for reuse. One mutex guards the
 * queue and chunk lists, and the dirty flag lets flush and submit return without it when nothing
 * is waiting.
 */
#include "vorn-staging/src/lib/staging.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/src/fatal.h"

namespace vorn_staging {
namespace {

std::mutex direct_mutex;
// Built on first use. Both callers hold direct_mutex while they use the reference.
DirectWrite& direct() {
  static DirectWrite write;
  return write;
}

// Rounds up to a multiple of `to`, which must not be zero: 5 to a multiple of 4 is (5 + 3) / 4 * 4
// = 8.
std::uint64_t round_up(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

}  // namespace

void set_direct(DirectWrite write) {
  std::lock_guard lock(direct_mutex);
  // The first hook set stays for good; later calls change nothing.
  if (!direct()) direct() = std::move(write);
}

Staging::Staging(gpu::Device device, gpu::Queue queue)
    : mutex_(std::make_shared<std::mutex>()),
      inner_(std::make_shared<Inner>()),
      lost_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      dirty_(std::make_shared<std::atomic<bool>>(false)) {
  inner_->returns = std::make_shared<Returns>();
  inner_->device = std::move(device);
  inner_->queue = std::move(queue);
}

// Finds room in three steps: an active chunk with space left, a returned chunk that is large
// enough, then a new buffer. The caller holds the staging mutex.
std::pair<Chunk*, std::uint64_t> Inner::reserve(std::uint64_t size, std::uint64_t alignment) {
  for (auto& c : active) {
    // The cursor is aligned before the room is checked: at cursor 10 with alignment 8, a write of
    // 20 bytes goes to offset 16 and leaves the cursor at 36.
    if (c->size >= round_up(c->cursor, alignment) + size) {
      std::uint64_t offset = round_up(c->cursor, alignment);
      c->cursor = offset + size;
      return {c.get(), offset};
    }
  }
  receive();
  for (std::size_t i = 0; i < free.size(); ++i) {
    if (free[i]->size >= size) {
      auto chunk = std::move(free[i]);
      // The last entry fills the gap, as the order of the free list does not matter.
      free[i] = std::move(free.back());
      free.pop_back();
      chunk->cursor = size;
      active.push_back(std::move(chunk));
      return {active.back().get(), 0};
    }
  }
  auto chunk = std::make_shared<Chunk>();
  // Sizes are powers of two with a lower limit, so a write larger than the smallest chunk still
  // gets one that holds it.
  chunk->size = std::max(SMALLEST_CHUNK, std::bit_ceil(size));
  chunk->buffer = device.create_buffer({"vorn staging", chunk->size,
                                        gpu::BufferUsage::MAP_WRITE | gpu::BufferUsage::COPY_SRC, true});
  chunk->cursor = size;
  active.push_back(std::move(chunk));
  return {active.back().get(), 0};
}

namespace {
// The view is fetched once per mapping and kept until encode unmaps the buffer.
std::span<std::uint8_t> view_of(Chunk& chunk) {
  if (!chunk.has_view) {
    chunk.view = chunk.buffer.mapped_range();
    if (chunk.view.size() < chunk.size) vorn::fatal("a mapped staging chunk");
    chunk.has_view = true;
  }
  return chunk.view;
}
}  // namespace

void Staging::write_buffer(const gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(direct_mutex);
    // The hook runs with direct_mutex held, so it must not call set_direct or write_buffer itself.
    // If it returns true the write is done, and nothing is queued.
    if (direct() && direct()(buffer, offset, bytes)) return;
  }
  // Copies move whole 4-byte units: a ragged count is padded with zeros so the copy is valid
  // (the destination must have room for the padded size).
  std::uint64_t padded = round_up(bytes.size(), BUFFER_SIZE_GRANULARITY);
  if (offset % BUFFER_SIZE_GRANULARITY != 0 || offset + padded > buffer.size()) {
    vorn::fatal("a buffer write of whole 4-byte units");
  }
  std::lock_guard lock(*mutex_);
  auto& in = *inner_;
  // Must come before reserve, because submitting gives up all active chunks. A single write above
  // the threshold is still queued whole.
  if (in.pending_bytes + padded > SUBMIT_THRESHOLD) in.submit(lost_, *dirty_);
  auto [chunk, at] = in.reserve(padded, BUFFER_OFFSET_ALIGNMENT);
  auto view = view_of(*chunk);
  std::memcpy(view.data() + at, bytes.data(), bytes.size());
  // Chunks are reused, so without this the padding would carry bytes of an earlier write into the
  // destination.
  std::memset(view.data() + at + bytes.size(), 0, padded - bytes.size());
  in.pending_bytes += padded;
  // Set after the possible submit above, which clears it.
  dirty_->store(true);
  in.pending.push_back({BufferDst{buffer, offset}, chunk->buffer, at, padded});
}

void Staging::write_texture_rows(const gpu::Texture& texture, std::uint32_t first_row,
                                 std::span<const std::uint8_t> bytes) {
  auto block = gpu::block_copy_size(texture.format());
  if (!block) vorn::fatal("a color format");
  std::uint64_t row = std::uint64_t(std::max(texture.width(), 1u)) * *block;
  // Only whole rows are written: with 400-byte rows, 1000 bytes make two rows and the last 200
  // bytes are left out.
  std::uint64_t rows = bytes.size() / row;
  if (rows == 0) return;
  std::lock_guard lock(*mutex_);
  auto& in = *inner_;
  // Rows in the staging buffer start at multiples of the pitch the copy requires. If that differs
  // from the tight row size, the rows are copied one by one.
  std::uint64_t pitch = round_up(row, ROW_PITCH_GRANULARITY);
  std::uint64_t length = pitch * rows;
  if (in.pending_bytes + length > SUBMIT_THRESHOLD) in.submit(lost_, *dirty_);
  auto [chunk, at] = in.reserve(length, ROW_PITCH_GRANULARITY);
  auto view = view_of(*chunk);
  if (row == pitch) {
    std::memcpy(view.data() + at, bytes.data(), length);
  } else {
    for (std::uint64_t i = 0; i < rows; ++i) std::memcpy(view.data() + at + i * pitch, bytes.data() + i * row, row);
  }
  in.pending_bytes += length;
  dirty_->store(true);
  in.pending.push_back(
      {TextureDst{texture, first_row, std::uint32_t(rows), std::uint32_t(pitch)}, chunk->buffer, at, length});
}

void Inner::copy(gpu::CommandEncoder& encoder) {
  // Copies are recorded in the order of the writes, so where two overlap the later one wins.
  for (const auto& p : pending) {
    if (const auto* b = std::get_if<BufferDst>(&p.dst)) {
      encoder.copy_buffer_to_buffer(p.src, p.src_offset, b->buffer, b->offset, p.bytes);
    } else {
      const auto& t = std::get<TextureDst>(p.dst);
      encoder.copy_buffer_to_texture(p.src, {p.src_offset, t.bytes_per_row, std::nullopt}, t.texture,
                                     {0, t.first_row, 0}, {t.texture.width(), t.rows, 1});
    }
  }
  pending.clear();
  pending_bytes = 0;
}

void Inner::encode(gpu::CommandEncoder& encoder, const std::shared_ptr<std::atomic<std::uint64_t>>& lost,
                   std::atomic<bool>& dirty) {
  copy(encoder);
  for (auto& chunk : active) {
    // Every active chunk is given up, even one with room left, since a buffer cannot stay mapped
    // while the GPU reads it. The view is dropped first because it is invalid after the unmap.
    chunk->view = {};
    chunk->has_view = false;
    chunk->buffer.unmap();
    // The re-map's completion: the chunk comes back on success; a failure, or a callback dropped
    // without ever running (encoder never submitted, device gone), loses it.
    struct Remap {
      std::shared_ptr<Chunk> chunk;
      // Weak, so a callback that runs after the staging object is gone just lets its chunk go.
      std::weak_ptr<Returns> back;
      std::shared_ptr<std::atomic<std::uint64_t>> lost;
      bool ran = false;
      ~Remap() {
        // A failed callback has set `ran` before counting, so a chunk is counted as lost once at
        // most. Copies of the callback share one Remap, and this runs when the last of them is
        // gone.
        if (!ran) lost->fetch_add(1);
      }
    };
    auto remap = std::make_shared<Remap>(chunk, std::weak_ptr<Returns>(returns), lost);
    encoder.map_buffer_on_submit(chunk->buffer, gpu::MapMode::Write, [remap](gpu::MapStatus status) {
      if (remap->ran) return;
      remap->ran = true;
      if (status != gpu::MapStatus::Success) {
        remap->lost->fetch_add(1);
        return;
      }
      if (auto r = remap->back.lock()) {
        // Takes only the lock of the return list. The poll in receive can run this callback while
        // the staging mutex is held, so taking that mutex here would deadlock.
        std::lock_guard lock(r->mutex);
        r->chunks.push_back(remap->chunk);
      }
    });
  }
  active.clear();
  dirty.store(false);
}

void Inner::submit(const std::shared_ptr<std::atomic<std::uint64_t>>& lost, std::atomic<bool>& dirty) {
  if (pending.empty() && active.empty()) return;
  auto encoder = device.create_command_encoder("vorn uploads");
  encode(encoder, lost, dirty);
  queue.submit(encoder.finish());
}

void Inner::receive() {
  // Chunks come back through map callbacks, which run when the device is polled. A frame loop
  // need not poll (a window drawing for hours never reads anything back), so the belt polls for
  // itself; otherwise every frame would make a new chunk and hold on to all the old ones.
  device.poll();
  std::vector<std::shared_ptr<Chunk>> back;
  {
    std::lock_guard lock(returns->mutex);
    // Swapping keeps the lock short; the chunks are sorted out after it is released.
    back.swap(returns->chunks);
  }
  for (auto& chunk : back) {
    // Summed again for each chunk, because the free list grows in this loop. A chunk over any of
    // the limits is not kept and is released with `back`.
    std::uint64_t kept = 0;
    for (const auto& f : free) kept += f->size;
    if (chunk->size <= LARGEST_KEPT_CHUNK && free.size() < MOST_KEPT_CHUNKS && kept + chunk->size <= MOST_KEPT_BYTES) {
      chunk->cursor = 0;
      chunk->view = {};
      chunk->has_view = false;
      free.push_back(std::move(chunk));
    }
  }
}

// The caller has to submit the encoder: otherwise the copies do not run and the chunks count as
// lost.
void Staging::flush(gpu::CommandEncoder& encoder) {
  if (!dirty_->load()) return;
  std::lock_guard lock(*mutex_);
  if (!inner_->pending.empty() || !inner_->active.empty()) inner_->encode(encoder, lost_, *dirty_);
}

void Staging::submit() {
  if (!dirty_->load()) return;
  std::lock_guard lock(*mutex_);
  inner_->submit(lost_, *dirty_);
}

std::vector<Pending> Staging::pending() const {
  std::lock_guard lock(*mutex_);
  return inner_->pending;
}

std::vector<std::uint64_t> Staging::active_sizes() const {
  std::lock_guard lock(*mutex_);
  std::vector<std::uint64_t> out;
  for (const auto& c : inner_->active) out.push_back(c->size);
  return out;
}

std::vector<std::uint64_t> Staging::free_sizes() const {
  std::lock_guard lock(*mutex_);
  // Polls first, so that chunks whose mapping has finished are included; the call can therefore
  // change the free list.
  const_cast<Inner&>(*inner_).receive();
  std::vector<std::uint64_t> out;
  for (const auto& c : inner_->free) out.push_back(c->size);
  return out;
}

}  // namespace vorn_staging
