#pragma once
// Pixel buffers: a picture's planes in one shared-memory block (a memfd, so another process or
// a GPU driver could map the same pages), rows stored tightly, with a reference count that any
// thread may move. A buffer carries the colour facts its producer knows as attachments (the
// YCbCr matrix and the transfer function); the consumer reads them to convert it. Buffers made
// by a pool go back to the pool when the last reference goes, so a decoder that keeps a few
// frames ahead reuses the same memory.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace pixel_buffer {

// Formats as four-character codes.
constexpr std::uint32_t FORMAT_BGRA = 0x42475241;       // 'BGRA': one plane, 4 bytes a pixel
constexpr std::uint32_t FORMAT_420_VIDEO = 0x34323076;  // '420v': luma + CbCr pairs, video range
constexpr std::uint32_t FORMAT_420_FULL = 0x34323066;   // '420f': the same, full range

enum class Matrix : std::uint8_t { Bt601, Bt709, Bt2020 };
enum class Transfer : std::uint8_t { Srgb, Bt709, Pq, Hlg, Linear };

struct Plane {
  std::uint8_t* data = nullptr;
  std::uint32_t width = 0, height = 0;  // in samples of this plane (CbCr pairs for plane 1)
  std::uint32_t bytes_per_row = 0;      // tight: width × bytes a sample
};

struct Pool;

class Buffer {
 public:
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::uint32_t format() const { return format_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t plane_count() const { return planes_; }
  const Plane& plane(std::size_t i) const { return plane_[i]; }
  int fd() const { return fd_; }  // the memfd holding every plane

  // Attachments: absent until the producer sets them.
  std::optional<Matrix> matrix() const { return matrix_; }
  std::optional<Transfer> transfer() const { return transfer_; }
  void set_matrix(std::optional<Matrix> m) { matrix_ = m; }
  void set_transfer(std::optional<Transfer> t) { transfer_ = t; }

  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release();
  std::uint32_t references() const { return refs_.load(std::memory_order_acquire); }

 private:
  friend struct Pool;
  friend std::expected<class Ref, std::string> create(std::uint32_t, std::uint32_t, std::uint32_t);
  Buffer() = default;
  ~Buffer();

  std::atomic<std::uint32_t> refs_{1};
  std::uint32_t format_ = 0, width_ = 0, height_ = 0;
  std::size_t planes_ = 0;
  Plane plane_[2]{};
  int fd_ = -1;
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::optional<Matrix> matrix_;
  std::optional<Transfer> transfer_;
  std::shared_ptr<Pool> pool_;  // set for pooled buffers: the last release returns it there
};

// An owning reference: copying retains, destruction releases.
class Ref {
 public:
  Ref() = default;
  // Takes over one reference the caller holds.
  static Ref adopt(Buffer* buffer) {
    Ref r;
    r.buffer_ = buffer;
    return r;
  }
  Ref(const Ref& other) : buffer_(other.buffer_) {
    if (buffer_) buffer_->retain();
  }
  Ref(Ref&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  Ref& operator=(Ref other) noexcept {
    std::swap(buffer_, other.buffer_);
    return *this;
  }
  ~Ref() {
    if (buffer_) buffer_->release();
  }
  Buffer* get() const { return buffer_; }
  Buffer* operator->() const { return buffer_; }
  Buffer& operator*() const { return *buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.buffer_ == b.buffer_; }

 private:
  Buffer* buffer_ = nullptr;
};

// A new buffer of any format code (an unknown code gets one plane of 4 bytes a pixel, so
// consumers meet and refuse it as they would a foreign buffer). Sizes 1..16384 a side; the
// 4:2:0 formats round the chroma plane up for odd sides. Errors: the text.
std::expected<Ref, std::string> create(std::uint32_t format, std::uint32_t width, std::uint32_t height);

// Buffers of one format and size, reused: `take` hands out a free one or makes a new one.
struct Pool : std::enable_shared_from_this<Pool> {
  static std::expected<std::shared_ptr<Pool>, std::string> make(std::uint32_t format, std::uint32_t width,
                                                               std::uint32_t height);
  std::expected<Ref, std::string> take();
  std::size_t idle() const;     // buffers waiting in the pool
  std::size_t created() const;  // buffers made so far
  ~Pool();

  std::uint32_t format = 0, width = 0, height = 0;

 private:
  friend class Buffer;
  void give_back(Buffer* buffer);
  struct Free;
  std::unique_ptr<Free> free_;
};

}  // namespace pixel_buffer
