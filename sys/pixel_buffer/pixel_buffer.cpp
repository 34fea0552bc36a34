#include "sys/pixel_buffer/pixel_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace pixel_buffer {

namespace {

bool is_420(std::uint32_t format) { return format == FORMAT_420_VIDEO || format == FORMAT_420_FULL; }

}  // namespace

Buffer::~Buffer() {
  if (map_) munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
}

void Buffer::release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (pool_) {
    std::shared_ptr<Pool> pool = std::move(pool_);
    refs_.store(1, std::memory_order_relaxed);
    matrix_.reset();
    transfer_.reset();
    pool->give_back(this);
    return;
  }
  delete this;
}

std::expected<Ref, std::string> create(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  if (width < 1 || width > 16384 || height < 1 || height > 16384) return std::unexpected("invalid video dimensions");
  Buffer* b = new Buffer();
  const auto fail = [b](const char* what) {
    const std::string text = std::string(what) + ": " + std::strerror(errno);
    delete b;
    return std::unexpected(text);
  };
  b->format_ = format;
  b->width_ = width;
  b->height_ = height;
  if (is_420(format)) {
    b->planes_ = 2;
    b->plane_[0] = {nullptr, width, height, width};
    const std::uint32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    b->plane_[1] = {nullptr, cw, ch, cw * 2};
  } else {
    b->planes_ = 1;
    b->plane_[0] = {nullptr, width, height, width * 4};
  }
  std::size_t offsets[2] = {0, 0};
  std::size_t size = 0;
  for (std::size_t i = 0; i < b->planes_; ++i) {
    offsets[i] = size;
    size += std::size_t(b->plane_[i].bytes_per_row) * b->plane_[i].height;
    size = (size + 63) & ~std::size_t(63);  // each plane starts on a cache line
  }
  b->fd_ = memfd_create("vorn-pixel-buffer", MFD_CLOEXEC);
  if (b->fd_ < 0) return fail("memfd_create");
  if (ftruncate(b->fd_, off_t(size)) != 0) return fail("ftruncate");
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd_, 0);
  if (map == MAP_FAILED) return fail("mmap");
  b->map_ = map;
  b->size_ = size;
  for (std::size_t i = 0; i < b->planes_; ++i) b->plane_[i].data = static_cast<std::uint8_t*>(map) + offsets[i];
  return Ref::adopt(b);
}

struct Pool::Free {
  mutable std::mutex mutex;
  std::vector<Buffer*> buffers;
  std::size_t created = 0;
};

std::expected<std::shared_ptr<Pool>, std::string> Pool::make(std::uint32_t format, std::uint32_t width,
                                                            std::uint32_t height) {
  if (width < 1 || width > 16384 || height < 1 || height > 16384) return std::unexpected("invalid video dimensions");
  auto pool = std::make_shared<Pool>();
  pool->format = format;
  pool->width = width;
  pool->height = height;
  pool->free_ = std::make_unique<Free>();
  return pool;
}

std::expected<Ref, std::string> Pool::take() {
  Buffer* reused = nullptr;
  {
    std::lock_guard lock(free_->mutex);
    if (!free_->buffers.empty()) {
      reused = free_->buffers.back();
      free_->buffers.pop_back();
    }
  }
  Ref r;
  if (reused) {
    r = Ref::adopt(reused);
  } else {
    auto made = create(format, width, height);
    if (!made) return made;
    r = std::move(*made);
    std::lock_guard lock(free_->mutex);
    ++free_->created;
  }
  r->pool_ = shared_from_this();
  return r;
}

void Pool::give_back(Buffer* buffer) {
  std::lock_guard lock(free_->mutex);
  free_->buffers.push_back(buffer);
}

std::size_t Pool::idle() const {
  std::lock_guard lock(free_->mutex);
  return free_->buffers.size();
}

std::size_t Pool::created() const {
  std::lock_guard lock(free_->mutex);
  return free_->created;
}

Pool::~Pool() {
  for (Buffer* b : free_->buffers) delete b;
}

}  // namespace pixel_buffer
