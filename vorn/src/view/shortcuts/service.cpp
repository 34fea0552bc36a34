/*
 * Runs each application's shortcut engine on the thread that attached it and carries requests
 * there from other threads. `Guard::start` puts the engine in a thread-local map and records the
 * thread in the application's `Control`. `Control::invoke` then runs a request directly on that
 * thread, or queues it, wakes the owner and waits for `Guard::drain`. `Guard::release` undoes this
 * and fails what is still queued. Since the map is per thread, a guard must be drained and
 * released on the thread that started it.
 */
#include "vorn/src/view/shortcuts/service.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>
#include <utility>

#include "base/src/fatal.h"

namespace vorn::shortcuts::service {

std::atomic<uint32_t> NEXT_ID{1};
std::atomic<uint64_t> NEXT_OWNER{1};

namespace {

// Every chord any engine of the process holds with the operating system, so two applications of
// one process never claim the same chord.
struct Native {
  std::mutex mutex;
  std::vector<std::pair<ShortcutId, parse::Shortcut>> entries;
};
Native& native() {
  static Native n;
  return n;
}

// This thread's engines by owner number.
thread_local std::unordered_map<uint64_t, std::unique_ptr<Engine>> ENGINES;

// Null on a thread other than the engine's, and after release.
Engine* find_engine(uint64_t owner) {
  auto it = ENGINES.find(owner);
  return it == ENGINES.end() ? nullptr : it->second.get();
}

bool same_chord(parse::Shortcut a, parse::Shortcut b) { return a.key == b.key && a.modifiers == b.modifiers; }

void call(const Waker& waker) {
  if (waker && *waker) (*waker)();
}

}  // namespace

std::expected<ShortcutId, ShortcutError> next_id() {
  uint32_t id = NEXT_ID.load();
  // A compare-and-swap loop, not a plain add, so the counter stops at its limit instead of
  // wrapping to numbers in use. A failed exchange reloads `id`, and the limit is tested again. The
  // last number given out is 4294967294.
  do {
    if (id == UINT32_MAX) return std::unexpected(ShortcutError::backend("shortcut id space exhausted"));
  } while (!NEXT_ID.compare_exchange_weak(id, id + 1));
  return id;
}

Engine::Engine(HitCallback hit, bool simulated, uint8_t option)
    : hit_(std::move(hit)), simulated_(simulated), option_(option) {}

Engine::~Engine() {
  backend_.reset();  // releases the system's chords before they leave the process-wide list
  std::lock_guard lock(native().mutex);
  // Reads `registrations_` to pick this engine's entries, so that map is cleared afterwards.
  std::erase_if(native().entries, [&](const auto& entry) { return registrations_.contains(entry.first); });
  registrations_.clear();
}

// Looks for the chord in this engine, then, unless simulated, in the process-wide list, and only
// then asks the system. The registration is recorded last, so a refusal at any step leaves no
// entry behind.
std::expected<void, ShortcutError> Engine::register_shortcut(ShortcutId id, parse::Shortcut shortcut) {
  for (const auto& [held, chord] : registrations_) {
    if (same_chord(chord, shortcut)) return std::unexpected(ShortcutError{ShortcutError::Kind::Conflict});
  }
  if (!simulated_) {
    {
      std::lock_guard lock(native().mutex);
      for (const auto& [held, chord] : native().entries) {
        if (same_chord(chord, shortcut)) return std::unexpected(ShortcutError{ShortcutError::Kind::Conflict});
      }
    }
    if (!backend_) {
      auto made = backend(option_, hit_);
      if (!made) return std::unexpected(made.error());
      backend_ = std::move(*made);
    }
    if (auto done = backend_->register_shortcut(id, shortcut); !done) {
      if (registrations_.empty()) backend_.reset();  // a failed first chord leaves nothing installed
      return done;
    }
    std::lock_guard lock(native().mutex);
    native().entries.emplace_back(id, shortcut);
  }
  registrations_[id] = shortcut;
  return {};
}

std::expected<void, ShortcutError> Engine::fire(parse::Shortcut shortcut) {
  for (const auto& [id, chord] : registrations_) {
    if (!same_chord(chord, shortcut)) continue;
    // Runs inside the request's `Borrow`, so a callback that invoked this application's `Control`
    // here would hit the fatal check. The callback made by `Guard::attach` queues an update
    // instead.
    if (hit_ && *hit_) (*hit_)(id, std::nullopt);
    return {};
  }
  return std::unexpected(ShortcutError{ShortcutError::Kind::UnknownId});
}

Engine::Borrow::Borrow(Engine& engine) : engine_(engine) {
  if (engine_.borrowed_) vorn::fatal("shortcut engine borrowed twice");
  engine_.borrowed_ = true;
}

Control::Control() : owner_(NEXT_OWNER.fetch_add(1)) {}

// Answers with the engine's result, or `NotRunning`. A caller on another thread blocks, so it must
// not hold a lock the owner needs before it can drain.
Result Control::invoke(Request request) {
  std::unique_lock lock(mutex_);
  if (!routing_.owner) return std::unexpected(ShortcutError{ShortcutError::Kind::NotRunning});
  if (*routing_.owner == std::this_thread::get_id()) {
    Waker waker = routing_.waker;
    // Unlocked before the request and waker run, since either may come back to this mutex.
    lock.unlock();
    Engine* engine = find_engine(owner_);
    if (!engine) return std::unexpected(ShortcutError{ShortcutError::Kind::NotRunning});
    // The inner scope ends the borrow before the waker is called, so a waker may reach the engine
    // again.
    Result result = [&] {
      Engine::Borrow borrow(*engine);
      return request(*engine);
    }();
    call(waker);
    return result;
  }
  // A request dropped unrun breaks its promise, which is how the waiting thread learns the
  // engine is gone.
  std::promise<Result> reply;
  std::future<Result> answer = reply.get_future();
  // Queued under the same lock as the owner check. `release` clears the owner and takes the queue
  // under that lock, so a request is either refused above or found there, never left waiting.
  routing_.queue.push_back([request = std::move(request), reply = std::move(reply)](Engine& engine) mutable {
    reply.set_value(request(engine));
  });
  Waker waker = routing_.waker;
  lock.unlock();
  call(waker);
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected(ShortcutError{ShortcutError::Kind::NotRunning});
  }
}

Guard Guard::start(std::shared_ptr<Control> control, HitCallback hit, Waker waker, bool simulated, uint8_t option,
                   std::move_only_function<void()> empty_hub) {
  // An engine already attached for this application is replaced, and so released.
  auto engine = std::make_unique<Engine>(std::move(hit), simulated, option);
  // After the swap `engine` holds the earlier engine, or null. It is destroyed before `attach`
  // registers anything, so its chords do not conflict with the new ones.
  std::swap(ENGINES[control->owner_], engine);
  engine.reset();
  {
    std::lock_guard lock(control->mutex_);
    control->routing_.owner = std::this_thread::get_id();
    control->routing_.waker = std::move(waker);
  }
  Guard guard;
  guard.control_ = std::move(control);
  guard.empty_hub_ = std::move(empty_hub);
  return guard;
}

Guard::Guard(Guard&& other) noexcept
    : control_(std::move(other.control_)), empty_hub_(std::move(other.empty_hub_)) {}

// Releases the engine held so far before taking over the other guard's.
Guard& Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    control_ = std::move(other.control_);
    empty_hub_ = std::move(other.empty_hub_);
  }
  return *this;
}

Guard::~Guard() { release(); }

// A null `control_` marks a guard that is empty, moved from or already released, so a second call
// does nothing.
void Guard::release() {
  if (!control_) return;
  std::vector<std::move_only_function<void(Engine&)>> dropped;
  {
    std::lock_guard lock(control_->mutex_);
    control_->routing_.owner.reset();
    dropped = std::exchange(control_->routing_.queue, {});
    control_->routing_.waker.reset();
  }
  dropped.clear();  // outside the lock: the waiting threads answer `NotRunning`
  if (auto it = ENGINES.find(control_->owner_); it != ENGINES.end()) {
    // Taken out of the map before it is destroyed, so a lookup made during destruction finds no
    // engine.
    std::unique_ptr<Engine> engine = std::move(it->second);
    ENGINES.erase(it);
    engine.reset();
  }
  // Handlers go last, once the engine can no longer report a hit.
  if (empty_hub_) empty_hub_();
  empty_hub_ = nullptr;
  control_.reset();
}

void Guard::drain() {
  if (!control_) return;
  std::vector<std::move_only_function<void(Engine&)>> requests;
  {
    std::lock_guard lock(control_->mutex_);
    // Takes the whole batch and unlocks, so other threads can queue while it runs; what they add
    // waits for the next drain.
    requests = std::exchange(control_->routing_.queue, {});
  }
  Engine* engine = find_engine(control_->owner_);
  if (!engine) return;  // the requests drop here unrun
  for (auto& request : requests) {
    Engine::Borrow borrow(*engine);
    request(*engine);
  }
}

Result register_on(Control& control, ShortcutId id, parse::Shortcut shortcut) {
  return control.invoke([id, shortcut](Engine& engine) { return engine.register_shortcut(id, shortcut); });
}

Result fire_on(Control& control, parse::Shortcut shortcut) {
  return control.invoke([shortcut](Engine& engine) { return engine.fire(shortcut); });
}

void ErrorLog::report(ShortcutError error) {
  // Formatted before `error` is moved away, and written before the lock is taken, so slow output
  // does not hold up readers of the log.
  const std::string line = "vorn: " + error.display() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::lock_guard lock(mutex_);
  errors_.push_back(std::move(error));
}

// Returns a copy, which the caller can walk while other threads report.
std::vector<ShortcutError> ErrorLog::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace vorn::shortcuts::service
