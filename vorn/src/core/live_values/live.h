#pragma once
// Live values: a way for code on any thread to change what an element shows without rebuilding
// the element tree. A writer stores four f32 lanes into a shared source; the source wakes every
// window that shows it, once per burst of writes; the next frame reads the value into the
// retained node. The write path takes no lock: one 128-bit exchange for the value, compare-and-
// swap loops on the sequence word, one atomic exchange per window's pending flag.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/src/core/live_values/live_bound.h"

namespace vorn::live {

// A window's waker. `pending` says a value changed since the frame last took it; `visible`
// says whether waking makes sense now (a hidden window is woken when it is shown again).
struct Wake {
  std::function<void()> waker;  // thread-safe; posts to the window's event loop
  std::atomic<bool> pending{false};
  std::atomic<bool> visible{true};

  static std::shared_ptr<Wake> make(std::function<void()> waker);
  void set_visible(bool visible);
};

struct Subscription {
  std::weak_ptr<Wake> wake;
  uint64_t source_id = 0;
  std::atomic<bool> active{true};
};

// A ramp from `from` to the source's current value over `duration`, started per window.
struct Linear {
  Lanes from{};
  double duration = 0;
  std::mutex mutex;
  std::vector<std::pair<std::weak_ptr<const Token>, double>> starts;

  Linear(Lanes from_value, double seconds) : from(from_value), duration(seconds) {}
  double start(const std::shared_ptr<const Token>& token, double now);
};

struct Source {
  Source();
  explicit Source(std::unique_ptr<Linear> ramp);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  static std::shared_ptr<Source> make() { return std::make_shared<Source>(); }

  std::unique_ptr<Linear> linear;  // set at creation, never changed
  std::atomic<Word> value{0};
  std::atomic<Word> timed_start{0};
  std::atomic<uint64_t> timed_duration_ns{0};
  const uint64_t id;
  // Bits 2 and up: a sequence number advanced by 4; bits 0-1: the mode of the last write
  // (0 plain, 1 land without animation, 2 and 3 timed).
  std::atomic<uint64_t> seq{0};

  void notify();
  uint64_t bump_seq(uint64_t mode);
  std::shared_ptr<Subscription> subscribe(const std::shared_ptr<Wake>& wake);
  // Stores lanes as they come (already encoded); true when subscribers were notified.
  bool store(const Lanes& lanes);

 private:
  struct Node {
    std::shared_ptr<Subscription> subscription;
    Node* next;
  };
  std::atomic<Node*> subscribers_{nullptr};
};

// A value that can travel in four lanes.
template <class T>
struct LiveValue;

template <>
struct LiveValue<Lanes> {
  // Refuses NaN; turns -0 into +0 and infinities into the largest finite f32.
  static std::optional<Lanes> encode(const Lanes& value);
  static Lanes decode(const Lanes& lanes) { return lanes; }
};

// The writer's handle.
template <class T>
class Live {
 public:
  explicit Live(std::shared_ptr<Source> source) : source_(std::move(source)) {}
  // False when nothing was notified (unchanged, or refused).
  bool set(const T& value) const {
    const auto lanes = LiveValue<T>::encode(value);
    return lanes && source_->store(*lanes);
  }
  const std::shared_ptr<Source>& source() const { return source_; }

 private:
  std::shared_ptr<Source> source_;
};

// A live text: the current text behind a lock, and a source whose value is its version stamp.
struct LiveText {
  std::mutex mutex;
  std::shared_ptr<const std::string> text;
  std::shared_ptr<Source> stamp = Source::make();

  void set(std::string text);
  // The current text when the stamp differs from `seen` (then recorded there); else nothing.
  std::optional<std::shared_ptr<const std::string>> read(Word& seen);
};

}  // namespace vorn::live
