#pragma once
// The framework's RGBA image value: a shared picture that any thread may replace, with its size
// and a signature (id, version) that changes whenever its content does. Copies share the picture
// and its live source; every `set` wakes the windows that show the image.
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vorn::live {
struct Source;
}

namespace vorn::pixels {

// A pre-scaled copy of the picture.
struct Level {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

struct Frame {
  std::vector<uint8_t> rgba;  // R, G, B, A rows top to bottom, no gaps
  uint64_t version = 0;       // 0 for a new image, one more for every `set`
  std::shared_ptr<const std::vector<Level>> levels;  // largest first; dropped by `set`
  uint32_t width = 0, height = 0;
};

// Whatever produces an image's frames over time (a decoder, a capture); the image only keeps it
// alive.
class Driver {
 public:
  virtual ~Driver() = default;
};

class Pixels {
 public:
  // An empty image (0 x 0, version 0, no levels) with a fresh id and a fresh live source.
  Pixels();
  // A fresh image holding the given picture.
  static Pixels make(uint32_t width, uint32_t height, std::vector<uint8_t> rgba);

  // Replaces the picture and notifies the live source once the lock is released. The byte count
  // must be width * height * 4.
  void set(uint32_t width, uint32_t height, std::vector<uint8_t> rgba);
  // Attaches pre-scaled copies, largest first, to the current picture; each must hold its own
  // width * height pixels. The version stays: the levels show the same picture.
  void set_levels(std::vector<Level> levels);

  std::pair<uint32_t, uint32_t> size() const;
  std::pair<uint64_t, uint64_t> signature() const;
  uint64_t id() const { return id_; }
  bool empty() const;
  const std::shared_ptr<live::Source>& source() const { return source_; }

  // Runs `f` with the frame locked. A callback that throws leaves the frame unusable: the next
  // use stops the program, as it cannot know whether the picture is whole.
  template <class F>
  auto with_frame(F&& f) const {
    std::unique_lock<std::mutex> lock = shared_->lock();
    Poison poison{*shared_};
    return f(static_cast<const Frame&>(shared_->frame));
  }

  // Not read by the image code itself: a short name for tools and a description for readers.
  std::shared_ptr<const std::string> label;
  std::shared_ptr<const std::string> description;
  // Where a web page finds the same picture (an address, and an HTML source set); read only by
  // the static page export, never checked here.
  std::shared_ptr<const std::string> web_src;
  std::shared_ptr<const std::string> srcset;
  std::shared_ptr<Driver> driver;

 private:
  struct Shared {
    std::mutex mutex;
    bool poisoned = false;
    Frame frame;
    std::unique_lock<std::mutex> lock();
  };
  // Marks the frame unusable when it is left by an exception.
  struct Poison {
    Shared& shared;
    int exceptions = std::uncaught_exceptions();
    ~Poison() {
      if (std::uncaught_exceptions() > exceptions) shared.poisoned = true;
    }
  };

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<live::Source> source_;
  uint64_t id_ = 0;
};

}  // namespace vorn::pixels
