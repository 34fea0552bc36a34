#pragma once
// The framework's RGBA image value: a shared picture that any thread may replace, with its size
// and a signature (id, version) that changes whenever its content does.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vorn::pixels {

struct Level {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

struct Frame {
  std::vector<uint8_t> rgba;  // R, G, B, A rows top to bottom
  uint64_t version = 0;
  std::shared_ptr<const std::vector<Level>> levels;
  uint32_t width = 0, height = 0;
};

class Pixels {
 public:
  // An empty image with a fresh id.
  Pixels();
  static Pixels make(uint32_t width, uint32_t height, std::vector<uint8_t> rgba);

  // Replaces the picture; the byte count must be width * height * 4.
  void set(uint32_t width, uint32_t height, std::vector<uint8_t> rgba);
  std::pair<uint32_t, uint32_t> size() const;
  std::pair<uint64_t, uint64_t> signature() const;
  uint64_t id() const { return id_; }
  bool empty() const;

  // Runs `f` with the frame locked.
  template <class F>
  auto with_frame(F&& f) const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return f(static_cast<const Frame&>(shared_->frame));
  }

 private:
  struct Shared {
    std::mutex mutex;
    Frame frame;
  };
  std::shared_ptr<Shared> shared_;
  uint64_t id_ = 0;
};

}  // namespace vorn::pixels
