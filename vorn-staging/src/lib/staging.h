#pragma once
// The upload belt. Writes are copied into CPU-mapped staging chunks; the copies into their
// destinations are recorded into a command encoder when the caller flushes (or submitted on
// their own), and each chunk is mapped again after that work completed and comes back for reuse.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <variant>
#include <vector>

#include "sys/gpu/gpu.h"

namespace vorn_staging {

constexpr std::uint64_t SUBMIT_THRESHOLD = 16 * 1024 * 1024;
constexpr std::uint64_t SMALLEST_CHUNK = 128 * 1024;
constexpr std::uint64_t LARGEST_KEPT_CHUNK = 1024 * 1024;
constexpr std::size_t MOST_KEPT_CHUNKS = 8;
constexpr std::uint64_t MOST_KEPT_BYTES = 4 * 1024 * 1024;
constexpr std::uint64_t BUFFER_SIZE_GRANULARITY = 4;
constexpr std::uint64_t BUFFER_OFFSET_ALIGNMENT = 8;
constexpr std::uint64_t ROW_PITCH_GRANULARITY = 256;

// A write straight into a buffer's memory; answers whether it wrote the bytes.
using DirectWrite = std::function<bool(const gpu::Buffer&, std::uint64_t, std::span<const std::uint8_t>)>;
// Installs the direct-write path; only the first call has an effect.
void set_direct(DirectWrite write);

struct Chunk {
  std::span<std::uint8_t> view;  // empty until the first write after (re)mapping
  bool has_view = false;
  gpu::Buffer buffer;
  std::uint64_t size = 0;
  std::uint64_t cursor = 0;
};

struct BufferDst {
  gpu::Buffer buffer;
  std::uint64_t offset = 0;
};
struct TextureDst {
  gpu::Texture texture;
  std::uint32_t first_row = 0, rows = 0, bytes_per_row = 0;
};
using Dst = std::variant<BufferDst, TextureDst>;

struct Pending {
  Dst dst;
  gpu::Buffer src;
  std::uint64_t src_offset = 0;
  std::uint64_t bytes = 0;
};

// Chunks coming back from the GPU; the map callbacks send, the belt receives.
struct Returns {
  std::mutex mutex;
  std::vector<std::shared_ptr<Chunk>> chunks;
};

struct Inner {
  std::shared_ptr<Returns> returns;
  std::vector<std::shared_ptr<Chunk>> active;
  std::vector<std::shared_ptr<Chunk>> free;
  std::vector<Pending> pending;
  gpu::Device device;
  gpu::Queue queue;
  std::uint64_t pending_bytes = 0;

  void copy(gpu::CommandEncoder& encoder);
  void encode(gpu::CommandEncoder& encoder, const std::shared_ptr<std::atomic<std::uint64_t>>& lost,
              std::atomic<bool>& dirty);
  void submit(const std::shared_ptr<std::atomic<std::uint64_t>>& lost, std::atomic<bool>& dirty);
  void receive();
  // The chunk to write `size` bytes into at `alignment`, and the offset in it.
  std::pair<Chunk*, std::uint64_t> reserve(std::uint64_t size, std::uint64_t alignment);
};

class Staging {
 public:
  Staging(gpu::Device device, gpu::Queue queue);

  void write_buffer(const gpu::Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void write_texture_rows(const gpu::Texture& texture, std::uint32_t first_row, std::span<const std::uint8_t> bytes);
  void flush(gpu::CommandEncoder& encoder);
  void submit();
  std::uint64_t lost() const { return lost_->load(); }

  // For tests and diagnostics: what is pending and which chunks are active or free.
  std::vector<Pending> pending() const;
  std::vector<std::uint64_t> active_sizes() const;
  std::vector<std::uint64_t> free_sizes() const;

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<Inner> inner_;
  std::shared_ptr<std::atomic<std::uint64_t>> lost_;
  std::shared_ptr<std::atomic<bool>> dirty_;
};

}  // namespace vorn_staging
