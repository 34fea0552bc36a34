/*
 * Carries values from writers on any thread to the windows that show them. Source::store swaps in
 * the packed lanes and notify raises each subscriber's pending flag, waking visible windows. On a
 * later frame Bound::read compares value and sequence with what it last saw and says whether to
 * keep, set, animate or time the change. LiveText uses a Source's value as a version stamp for a
 * string behind a lock.
 */
#include "vorn/src/core/live_values/live.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vorn::live {

// Values are compared as raw bits in this form, which is why encode removes NaN and negative zero
// first.
Word pack(const Lanes& lanes) {
  Word word;
  std::memcpy(&word, lanes.data(), sizeof word);
  return word;
}

Lanes unpack(Word word) {
  Lanes lanes;
  std::memcpy(lanes.data(), &word, sizeof word);
  return lanes;
}

std::shared_ptr<Wake> Wake::make(std::function<void()> waker) {
  auto wake = std::make_shared<Wake>();
  wake->waker = std::move(waker);
  return wake;
}

void Wake::set_visible(bool now_visible) {
  const bool was = visible.exchange(now_visible);
  // Values written while the window was hidden show as soon as it comes back.
  if (!was && now_visible && pending.load()) waker();
}

double Linear::start(const std::shared_ptr<const Token>& token, double now) {
  std::lock_guard lock(mutex);
  // Dead tokens are dropped on each call, so the list does not grow as windows come and go. The
  // first call for a token fixes its start, and later calls return that same time.
  std::erase_if(starts, [](const auto& entry) { return entry.first.expired(); });
  for (const auto& [who, at] : starts)
    if (who.lock() == token) return at;
  starts.emplace_back(token, now);
  return now;
}

namespace {
std::atomic<uint64_t> next_source_id{1};
}

Source::Source() : id(next_source_id.fetch_add(1)) {}
Source::Source(std::unique_ptr<Linear> ramp) : linear(std::move(ramp)), id(next_source_id.fetch_add(1)) {}

// Nodes are freed nowhere else, which lets notify and subscribe walk the list without a lock.
Source::~Source() {
  Node* node = subscribers_.load();
  while (node) delete std::exchange(node, node->next);
}

void Source::notify() {
  for (Node* node = subscribers_.load(std::memory_order_acquire); node; node = node->next) {
    const Subscription& sub = *node->subscription;
    if (!sub.active.load()) continue;
    const std::shared_ptr<Wake> wake = sub.wake.lock();
    if (!wake) continue;
    // One wake per burst: only the write that raises the flag wakes the window.
    if (wake->pending.exchange(true)) continue;
    if (wake->visible.load()) wake->waker();
  }
}

uint64_t Source::bump_seq(uint64_t mode) {
  uint64_t word = seq.load();
  // Advances the number and replaces the mode in one step: word 9 (number 8, mode 1) with mode 2
  // becomes 14. The word from before the change is returned.
  while (!seq.compare_exchange_weak(word, ((word & ~uint64_t{3}) + 4) | (mode & 3))) {
  }
  return word;
}

std::shared_ptr<Subscription> Source::subscribe(const std::shared_ptr<Wake>& wake) {
  for (Node* node = subscribers_.load(std::memory_order_acquire); node; node = node->next) {
    if (node->subscription->wake.lock() == wake) {
      // A window that subscribes again gets its old subscription switched back on, so it is not
      // listed twice.
      node->subscription->active.store(true);
      return node->subscription;
    }
  }
  auto subscription = std::make_shared<Subscription>();
  subscription->wake = wake;
  subscription->source_id = id;
  auto* node = new Node{subscription, subscribers_.load()};
  // A failed exchange reloads the head into node->next and tries again. The release order
  // publishes the filled node to readers that load the head with acquire.
  while (!subscribers_.compare_exchange_weak(node->next, node, std::memory_order_release,
                                             std::memory_order_relaxed)) {
  }
  return subscription;
}

bool Source::store(const Lanes& lanes) {
  const uint64_t word = seq.load();
  const Word fresh = pack(lanes);
  const bool changed = value.exchange(fresh) != fresh;
  const uint64_t mode = word & 3;
  if (mode == 0) {
    // Between plain writes the sequence stays put, as the changed value alone tells readers. After
    // a timed write even an equal value goes on below, because the mode must return to plain.
    if (!changed) return false;
    notify();
    return true;
  }
  if (mode == 1 && !changed) return false;
  // A plain write after a landed or timed one: advance the sequence so readers see a new write,
  // and mark it plain.
  uint64_t current = word;
  while (!seq.compare_exchange_weak(current, (current & ~uint64_t{3}) + 4)) {
  }
  notify();
  return true;
}

std::optional<Lanes> LiveValue<Lanes>::encode(const Lanes& value) {
  constexpr float kMax = std::numeric_limits<float>::max();
  Lanes out;
  for (size_t i = 0; i < 4; ++i) {
    const float v = value[i];
    if (std::isnan(v)) return std::nullopt;
    // Both zeros compare equal to 0, so -0 is stored as +0 and does not look like a change.
    out[i] = v == 0.0f ? 0.0f : std::clamp(v, -kMax, kMax);
  }
  return out;
}

double Bound::attach(const std::shared_ptr<const Token>& token, double now) const {
  return source->linear ? source->linear->start(token, now) : now;
}

ReadResult Bound::read(const std::shared_ptr<const Token>& token, double now) {
  const uint64_t seq_before = source->seq.load();
  Word value = source->value.load();
  const uint64_t seq_now = source->seq.load();
  // Loading again makes the value at least as new as seq_now, since store exchanges the value
  // before it advances the sequence.
  if (seq_before != seq_now) value = source->value.load();

  if (source->linear) {
    const Linear& ramp = *source->linear;
    const double start = source->linear->start(token, now);
    bool moving = false;
    if (ramp.duration != 0) {
      // From 0 to 10 over 2 s, started at 5 s and read at 5.5 s, progress is 0.25 and the lane
      // 2.5. At 1 or beyond, or with duration 0, the target is used as it is and moving stays
      // false.
      const double progress = std::max(0.0, (now - start) / ramp.duration);
      if (progress < 1) {
        const Lanes to = unpack(value);
        Lanes mixed;
        for (size_t i = 0; i < 4; ++i) {
          const float lane = float(ramp.from[i] * (1 - progress) + to[i] * progress);
          mixed[i] = std::isnan(lane) ? 0.0f : lane;
        }
        value = pack(mixed);
        moving = true;
      }
    }
    // Ramps are set every frame, never animated through the scene.
    if (seen && value == last_value && seq_now == last_seq) return {ReadResult::Unchanged{}, moving};
    seen = true;
    last_value = value;
    last_seq = seq_now;
    return {ReadResult::Set{unpack(value)}, moving};
  }

  // The first read sets the value outright, as there is no earlier one to animate from.
  if (!seen) {
    seen = true;
    last_value = value;
    last_seq = seq_now;
    return {ReadResult::Set{unpack(value)}, false};
  }
  if (value == last_value && seq_now == last_seq) return {ReadResult::Unchanged{}, false};
  last_value = value;
  last_seq = seq_now;
  switch (seq_now & 3) {
    case 0: return {ReadResult::Animate{unpack(value)}, false};
    case 1: return {ReadResult::Set{unpack(value)}, false};
    default:
      return {ReadResult::Timed{unpack(source->timed_start.load()), unpack(value),
                                double(source->timed_duration_ns.load()) * 1e-9},
              false};
  }
}

void LiveText::set(std::string new_text) {
  {
    std::lock_guard lock(mutex);
    text = std::make_shared<const std::string>(std::move(new_text));
    // Text and stamp change under one lock, so read cannot pair a new stamp with an old text. The
    // notify comes after the unlock, so a waker does not run with the mutex held.
    const Word next = stamp->value.load() + 1;
    stamp->value.store(next);
  }
  stamp->notify();
}

std::optional<std::shared_ptr<const std::string>> LiveText::read(Word& seen) {
  // This check lets an unchanged text skip the lock; the stamp is loaded again under it to match
  // the text returned.
  if (stamp->value.load() == seen) return std::nullopt;
  std::lock_guard lock(mutex);
  seen = stamp->value.load();
  return text;
}

}  // namespace vorn::live
