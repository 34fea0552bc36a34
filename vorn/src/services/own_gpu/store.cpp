/*
 * Puts CPU bytes into Metal buffers without changing what the GPU may still read. A store has one
 * current allocation and a few spares. A write goes straight into the current one if nothing else
 * holds it, or else into a spare that is brought up to date and made current. While commands are
 * being recorded, or once the store is pinned, the queue sends the bytes through a staging buffer
 * and a blit. Reference counts tell what is in use, and Shared::retire drops those of finished
 * work. The slots are read and changed under the store's mutex.
 */
#include <algorithm>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/resource.h"

namespace vorn::gpu::metal {

namespace resource {

namespace {
// A request below 4 bytes still allocates 4, so size 0 gets a real buffer. BufferRaw keeps the
// requested size, and bounds checks use that.
std::shared_ptr<::metal::Buffer> new_metal_buffer(const device::Shared& shared, std::uint64_t size) {
  auto b = shared.device->new_buffer(std::max<std::uint64_t>(size, 4));
  if (!b) vorn::fatal("a Metal buffer");
  return b;
}
std::shared_ptr<::metal::Buffer> new_metal_buffer(const device::Shared& shared, std::span<const std::uint8_t> bytes) {
  auto b = shared.device->new_buffer_with_bytes(bytes);
  if (!b) vorn::fatal("a Metal buffer");
  return b;
}
}  // namespace

// The destructor takes the live count down again; made_buffers is left as it is, so it counts
// creations.
BufferRaw::BufferRaw(const device::Shared& shared, std::uint64_t size)
    : buffer(new_metal_buffer(shared, size)), contents(buffer->contents()), size(size), live_(shared.buffers) {
  *live_ += 1;
  *shared.made_buffers += 1;
}

BufferRaw::BufferRaw(const device::Shared& shared, std::span<const std::uint8_t> bytes)
    : buffer(new_metal_buffer(shared, bytes)), contents(buffer->contents()), size(bytes.size()), live_(shared.buffers) {
  *live_ += 1;
  *shared.made_buffers += 1;
}

BufferRaw::~BufferRaw() { *live_ -= 1; }

MetalBuffer::MetalBuffer(std::shared_ptr<device::Shared> s, std::uint64_t size)
    : store(std::make_shared<store::Store>(std::make_shared<BufferRaw>(*s, size))), shared(std::move(s)) {}

// The span points into the allocation that is current at the call; a later swap makes another one
// current. An empty range is allowed, even at the very end.
std::span<std::uint8_t> MetalBuffer::mapped_range(std::uint64_t start, std::uint64_t end) {
  std::shared_ptr<BufferRaw> current;
  {
    std::lock_guard lock(store->mutex);
    current = store->slots.current;
  }
  if (end < start || end > current->size) vorn::fatal("a mapped range past the end of a buffer");
  return {current->contents + start, std::size_t(end - start)};
}

// The callback does not run here: it is queued behind the work stamped so far and called by a
// later retire, with Success as the only status.
void MetalBuffer::map_async(::gpu::MapMode, ::gpu::MapCallback callback) {
  shared->after([callback = std::move(callback)] {
    if (callback) callback(::gpu::MapStatus::Success);
  });
}

}  // namespace resource

namespace store {

// Swaps of all stores together; slots.swaps counts those of one store.
std::atomic<std::uint64_t> SWAPS{0};

namespace {
// How many writes a spare may lag behind and still be caught up by ranges rather than by a full
// copy.
constexpr std::size_t WRITE_LOG_LENGTH = 8;
constexpr std::size_t MOST_SPARES = 2;

// Compares by subtraction because offset + length could wrap around. With size 64 and offset 60, a
// length of 8 exceeds the 4 bytes left.
bool past_end(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset > size || length > size - offset;
}

// Writes into `current` and logs the write; `slots` is locked.
void write_current(Slots& slots, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  auto& current = *slots.current;
  if (past_end(offset, bytes.size(), current.size)) vorn::fatal("a write past the end of a buffer");
  if (!bytes.empty()) std::memcpy(current.contents + offset, bytes.data(), bytes.size());
  slots.writes += 1;
  slots.log.emplace_back(slots.writes, offset, offset + bytes.size());
  if (slots.log.size() > WRITE_LOG_LENGTH) slots.log.pop_front();
}

// An empty or reversed range copies nothing; swap relies on this when the new write covers an end
// of the stale range.
void copy_range(const resource::BufferRaw& from, resource::BufferRaw& to, std::uint64_t lo, std::uint64_t hi) {
  if (lo >= hi) return;
  if (hi > from.size || hi > to.size) vorn::fatal("a copy past the end of a buffer");
  std::memcpy(to.contents + lo, from.contents + lo, hi - lo);
}
}  // namespace

// A use count of 1 means only the store holds the allocation. On false nothing was written and the
// caller must take another path.
bool Store::write_idle(device::Shared& shared, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex);
  if (slots.current.use_count() != 1) {
    // retire runs callbacks, and one that maps or writes this buffer would lock the same mutex, so
    // it is released first and the count is tested again afterwards.
    lock.unlock();
    shared.retire();  // finished command buffers drop their references
    lock.lock();
    if (slots.current.use_count() != 1) return false;
  }
  write_current(slots, offset, bytes);
  return true;
}

// The caller holds the mutex. The range lo..hi is what the chosen allocation lacks compared with
// the current one.
void Store::swap(device::Shared& shared, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = slots.current->size;
  std::shared_ptr<resource::BufferRaw> chosen;
  std::uint64_t lo = 0, hi = 0;
  for (auto it = slots.spares.begin(); it != slots.spares.end(); ++it) {
    if (it->first.use_count() != 1) continue;
    chosen = std::move(it->first);
    const std::uint64_t s = it->second;
    slots.spares.erase(it);
    const bool behind = s < slots.writes;
    // The spare holds writes up to s, so the log must still reach back to s + 1. With s = 5 and 13
    // writes made, the log holds 6 to 13 and suffices; after 14 it starts at 7 and everything is
    // copied.
    if (slots.log.empty() || std::get<0>(slots.log.front()) > s + 1) {
      // Writes made since it was current fell out of the log: all of it may be stale.
      if (behind) hi = size;
    } else {
      lo = size;
      for (const auto& [write, start, end] : slots.log) {
        if (write <= s) continue;
        lo = std::min(lo, start);
        hi = std::max(hi, end);
      }
      if (lo >= hi) lo = hi = 0;
    }
    break;
  }
  if (!chosen) {
    chosen = std::make_shared<resource::BufferRaw>(shared, size);
    hi = size;
  }
  const std::uint64_t end = offset + bytes.size();
  // Copies the stale range except for the part about to be overwritten. For stale bytes 10..50 and
  // a write to 20..30, that is 10..20 and then 30..50.
  copy_range(*slots.current, *chosen, lo, std::min(hi, offset));
  copy_range(*slots.current, *chosen, std::max(lo, end), hi);
  // Tagged with the count before the new write, since the old allocation does not get that one.
  slots.spares.emplace_back(std::move(slots.current), slots.writes);
  if (slots.spares.size() > MOST_SPARES) slots.spares.pop_front();
  slots.current = std::move(chosen);
  write_current(slots, offset, bytes);
  slots.swaps += 1;
  SWAPS += 1;
}

// False means nothing was written and the caller has to stage the bytes.
bool Store::write_ahead(device::Shared& shared, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (pinned) return false;
  // An encoder holding recorded commands would read what a swap leaves behind: the caller
  // stages the write instead, as a queue write does then.
  if (shared.recording.load() > 0) return write_idle(shared, offset, bytes);
  if (write_idle(shared, offset, bytes)) return true;
  std::lock_guard lock(mutex);
  swap(shared, offset, bytes);
  return true;
}

}  // namespace store

namespace submit {

void MetalQueue::write_buffer(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  auto* metal_buffer = dynamic_cast<resource::MetalBuffer*>(buffer.custom());
  if (!metal_buffer) vorn::fatal("a Metal buffer");
  auto& store = *metal_buffer->store;
  if (!store.pinned) {
    if (store.write_idle(*shared, offset, bytes)) return;
    std::unique_lock lock(store.mutex);
    if (shared->recording.load() == 0) {
      store.swap(*shared, offset, bytes);
      return;
    }
  }
  // Staged bytes reach the buffer on the GPU and never enter the write log, so a later swap could
  // not carry them over. Both write paths test this flag before they touch the allocation.
  store.pinned = true;
  std::shared_ptr<resource::BufferRaw> current;
  {
    std::lock_guard lock(store.mutex);
    current = store.slots.current;
  }
  if (store::past_end(offset, bytes.size(), current->size)) vorn::fatal("a write past the end of a buffer");
  auto staging = std::make_shared<resource::BufferRaw>(*shared, bytes);
  std::lock_guard lock(shared->mutex);
  auto& uploads = shared->uploads(shared->state);
  uploads.blit->copy_from_buffer(staging->buffer, 0, current->buffer, offset, bytes.size());
  // The command buffer does not retain what it uses, so the keep list holds source and target
  // until the upload's stamp is reached.
  uploads.keep.push_back(staging);
  uploads.keep.push_back(current);
}

}  // namespace submit

// False for a buffer of another back end, or for a write that must be staged.
bool write_in_place(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  auto* metal_buffer = dynamic_cast<resource::MetalBuffer*>(buffer.custom());
  if (!metal_buffer) return false;
  return metal_buffer->store->write_ahead(*metal_buffer->shared, offset, bytes);
}

}  // namespace vorn::gpu::metal
