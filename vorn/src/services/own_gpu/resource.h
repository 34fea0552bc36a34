#pragma once
// Buffers of the Metal back end: all in CPU-visible shared memory. A write reaches a buffer in
// place when no work refers to it, by swapping to another Metal buffer when it is busy and no
// encoder is open, or staged as a GPU copy ahead of the next submission (store.cpp).
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>

#include "vorn/src/services/own_gpu/device.h"

namespace vorn::gpu::metal {

namespace resource {

// One Metal buffer, counted in the device's live buffers while it exists.
class BufferRaw {
 public:
  BufferRaw(const device::Shared& shared, std::uint64_t size);
  BufferRaw(const device::Shared& shared, std::span<const std::uint8_t> bytes);
  ~BufferRaw();
  BufferRaw(const BufferRaw&) = delete;
  BufferRaw& operator=(const BufferRaw&) = delete;
  const std::shared_ptr<::metal::Buffer> buffer;
  std::uint8_t* const contents;
  const std::uint64_t size;  // as asked; the Metal buffer holds at least 4 bytes

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> live_;
};

}  // namespace resource

namespace store {

extern std::atomic<std::uint64_t> SWAPS;

struct Slots {
  std::shared_ptr<resource::BufferRaw> current;
  std::uint64_t writes = 0;
  std::deque<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> log;  // (write, start, end), at most 8
  std::deque<std::pair<std::shared_ptr<resource::BufferRaw>, std::uint64_t>> spares;  // at most 2
  std::uint64_t swaps = 0;
};

class Store {
 public:
  Store(std::shared_ptr<resource::BufferRaw> first) { slots.current = std::move(first); }
  std::mutex mutex;
  Slots slots;  // under `mutex`
  std::atomic<bool> pinned{false};

  bool write_idle(device::Shared& shared, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool write_ahead(device::Shared& shared, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // With `mutex` held and `current` busy: writes the bytes into a spare or new buffer that
  // becomes current.
  void swap(device::Shared& shared, std::uint64_t offset, std::span<const std::uint8_t> bytes);
};

}  // namespace store

namespace resource {

class MetalBuffer final : public ::gpu::CustomBuffer {
 public:
  MetalBuffer(std::shared_ptr<device::Shared> shared, std::uint64_t size);
  std::span<std::uint8_t> mapped_range(std::uint64_t start, std::uint64_t end) override;
  void map_async(::gpu::MapMode mode, ::gpu::MapCallback callback) override;
  const std::shared_ptr<store::Store> store;
  const std::shared_ptr<device::Shared> shared;
};

}  // namespace resource

// The staging uploader's direct write: for a buffer of this back end `write_ahead`, else false.
bool write_in_place(const ::gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes);

}  // namespace vorn::gpu::metal
