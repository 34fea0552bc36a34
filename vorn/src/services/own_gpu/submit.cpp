// Queue submission, frame pacing and retirement: every committed Metal command buffer signals
// the device's shared event with its stamp, and what it keeps alive is released once the
// event's value reaches that stamp.
#include <cstdio>
#include <limits>

#include "base/src/fatal.h"
#include "vorn/src/services/own_gpu/device.h"

namespace vorn::gpu::metal::device {

// Counts the keep lists given up by the destructor when the GPU does not finish in time.
std::atomic<std::uint64_t> Shared::LEAKED_KEEP_LISTS{0};

namespace {
constexpr std::size_t MOST_SPARE_KEEP_LISTS = 8;
constexpr std::size_t KEEP_LIST_ROOM = 32;
constexpr std::uint64_t PACE_WAIT_MS = 1000;
constexpr std::uint64_t TEARDOWN_WAIT_MS = 10000;

// The caller holds the mutex. The held buffer already has its stamp, so it must be committed
// before any buffer stamped later, or the event would signal out of order.
void commit_held_locked(SubmissionState& s) {
  if (!s.held) return;
  auto held = std::move(*s.held);
  s.held.reset();
  held.command_buffer->commit();
}
}  // namespace

// Buffers made this way do not retain their resources; whatever the commands use has to be in a
// keep list until the stamp is signalled.
std::shared_ptr<::metal::CommandBuffer> Shared::command_buffer() {
  auto cb = queue->command_buffer_with_unretained_references();
  if (!cb) vorn::fatal("a Metal command buffer");
  return cb;
}

// Called under the mutex, after all other encoding and before the commit. Stamps rise by one,
// which keeps the keep list sorted; an empty list is not stored.
std::uint64_t Shared::stamp(SubmissionState& s, ::metal::CommandBuffer& cb, KeepList keep) {
  s.last += 1;
  cb.encode_signal_event(event, s.last);
  if (!keep.empty()) s.keep.emplace_back(s.last, std::move(keep));
  return s.last;
}

// The caller holds the mutex. All staged writes up to the next commit_uploads share this one blit
// encoder.
SubmissionState::Uploads& Shared::uploads(SubmissionState& s) {
  if (!s.uploads) {
    SubmissionState::Uploads u;
    u.command_buffer = command_buffer();
    u.blit = u.command_buffer->blit_command_encoder();
    if (!u.blit) vorn::fatal("a Metal blit encoder");
    s.uploads = std::move(u);
  }
  return *s.uploads;
}

void Shared::commit_uploads(SubmissionState& s) {
  if (!s.uploads) return;
  auto u = std::move(*s.uploads);
  s.uploads.reset();
  // Metal wants the encoder ended before the event signal is encoded and the buffer committed.
  u.blit->end_encoding();
  stamp(s, *u.command_buffer, std::move(u.keep));
  u.command_buffer->commit();
}

// Tied to the last stamp given out so far, so the callback waits for work already stamped and runs
// inside a later retire.
void Shared::after(std::function<void()> callback) {
  std::lock_guard lock(mutex);
  state.callbacks.emplace_back(state.last, std::move(callback));
}

// Must be called without the mutex. Stamps are in ascending order, so each loop stops at the first
// one not reached: with the event at 5 and stamps 3, 5 and 7, the first two are released.
std::uint64_t Shared::retire() {
  const std::uint64_t v = event->signaled_value();
  std::unique_lock lock(mutex);
  while (!state.keep.empty() && state.keep.front().first <= v) {
    KeepList list = std::move(state.keep.front().second);
    state.keep.pop_front();
    // Unlocked because recycle locks the mutex itself and destroys the kept objects.
    lock.unlock();
    recycle(std::move(list));
    lock.lock();
  }
  while (!state.callbacks.empty() && state.callbacks.front().first <= v) {
    auto callback = std::move(state.callbacks.front().second);
    state.callbacks.pop_front();
    // Unlocked so that the callback may call back into the device; it was removed from the queue
    // first, so it runs once.
    lock.unlock();
    if (callback) callback();
    lock.lock();
  }
  return v;
}

// Clearing drops the references outside the lock but keeps the capacity, which is what makes the
// list worth reusing.
void Shared::recycle(KeepList list) {
  list.clear();
  if (list.capacity() == 0) return;
  std::lock_guard lock(mutex);
  if (state.spares.size() < MOST_SPARE_KEEP_LISTS) state.spares.push_back(std::move(list));
}

KeepList Shared::keep_list() {
  std::lock_guard lock(mutex);
  if (!state.spares.empty()) {
    KeepList list = std::move(state.spares.back());
    state.spares.pop_back();
    return list;
  }
  KeepList list;
  list.reserve(KEEP_LIST_ROOM);
  ++made_keep_lists;
  return list;
}

// Waits for the older of two presented frames. With stamps 4 and 7 queued it waits for 4 and
// leaves 7; with fewer than two it returns at once. last_pace_ms becomes nonzero only on a
// timeout.
void Shared::pace() {
  last_pace_ms = 0;
  std::uint64_t oldest = 0;
  {
    std::lock_guard lock(mutex);
    if (state.frames.size() < 2) return;
    oldest = state.frames.front();
    state.frames.pop_front();
  }
  // A GPU that does not finish holds the CPU back at most this long a frame.
  if (event->signaled_value() >= oldest) return;
  if (!event->wait_until_signaled_value(oldest, PACE_WAIT_MS)) last_pace_ms = PACE_WAIT_MS;
}

std::uint64_t Shared::submit(std::span<const std::shared_ptr<Recorded>> recorded) {
  std::uint64_t index = 0;
  {
    std::lock_guard lock(mutex);
    commit_held_locked(state);
    // Staged writes go ahead of the recorded buffers, so their commands see the new bytes.
    commit_uploads(state);
    for (const auto& r : recorded) {
      if (!r) continue;
      KeepList keep;
      std::shared_ptr<::metal::CommandBuffer> cb;
      bool drawable = false;
      {
        std::lock_guard own(r->mutex);
        // A recording is submitted once; a repeat is skipped and does not lower the recording
        // count again.
        if (r->taken) continue;
        r->taken = true;
        keep = std::move(r->keep);
        cb = std::move(r->command_buffer);
        drawable = r->drawable;
      }
      // Needed inside the loop too: a drawable's buffer held by an earlier turn must be committed
      // before the next stamp is made.
      commit_held_locked(state);
      recording.fetch_sub(1);
      if (!cb) continue;
      const std::uint64_t s = stamp(state, *cb, std::move(keep));
      // Held back so that present can still attach the drawable to it.
      if (drawable) state.held = SubmissionState::Held{std::move(cb), s};
      else cb->commit();
    }
    index = state.last;
  }
  retire();
  return index;
}

// Without a held buffer, an empty one is stamped, so the frame still has a stamp for pace to wait
// on.
void Shared::present(std::shared_ptr<::metal::Drawable> drawable, bool transaction) {
  std::lock_guard lock(mutex);
  std::shared_ptr<::metal::CommandBuffer> cb;
  std::uint64_t s = 0;
  if (state.held) {
    cb = std::move(state.held->command_buffer);
    s = state.held->stamp;
    state.held.reset();
  } else {
    cb = command_buffer();
    s = stamp(state, *cb, {});
  }
  if (!transaction) {
    if (drawable) cb->add_work([drawable] { drawable->present(); });
    cb->commit();
  } else {
    // In a transaction the drawable is presented by this thread, once the commands are scheduled,
    // instead of by the command buffer.
    cb->commit();
    cb->wait_until_scheduled();
    if (drawable) drawable->present();
  }
  state.frames.push_back(s);
}

void Shared::commit_held() {
  std::lock_guard lock(mutex);
  commit_held_locked(state);
}

::gpu::PollResult Shared::poll(const ::gpu::PollType& type) {
  if (!type.wait) {
    const std::uint64_t v = retire();
    std::lock_guard lock(mutex);
    // Empty only when every stamp is reached and no callback is left. The value was read before
    // last, so newer work can only make the answer Poll.
    return state.last <= v && state.callbacks.empty() ? ::gpu::PollStatus::QueueEmpty : ::gpu::PollStatus::Poll;
  }
  std::uint64_t last = 0;
  {
    std::lock_guard lock(mutex);
    // A held buffer has a stamp but is not running; waiting for that stamp without this commit
    // would not end.
    commit_held_locked(state);
    last = state.last;
  }
  const std::uint64_t target = type.submission.value_or(last);
  // A stamp not yet given out is an error rather than a wait.
  if (target > last) {
    return std::unexpected(::gpu::PollError{::gpu::PollError::Kind::WrongSubmissionIndex, target, last});
  }
  std::uint64_t timeout_ms = std::numeric_limits<std::uint64_t>::max();
  if (type.timeout) {
    const auto ns = type.timeout->count();
    // Rounds down to whole milliseconds: 1,500,000 ns gives 1, and 999,999 ns or a negative time
    // gives 0.
    timeout_ms = ns <= 0 ? 0 : std::uint64_t(ns) / 1000000;
  }
  if (event->signaled_value() < target) {
    // A wait without limit does the work itself rather than wait for the executor to wake.
    if (!type.timeout) event->wait_running_until_signaled_value(target);
    else if (!event->wait_until_signaled_value(target, timeout_ms)) {
      return std::unexpected(::gpu::PollError{::gpu::PollError::Kind::Timeout, target, last});
    }
  }
  retire();
  return target != last ? ::gpu::PollStatus::WaitSucceeded : ::gpu::PollStatus::QueueEmpty;
}

// Commits what is still pending, then waits up to the teardown limit; false means the GPU has not
// reached the last stamp.
bool Shared::finish_all() {
  std::uint64_t last = 0;
  {
    std::lock_guard lock(mutex);
    commit_held_locked(state);
    commit_uploads(state);
    last = state.last;
  }
  return event->signaled_value() >= last || event->wait_until_signaled_value(last, TEARDOWN_WAIT_MS);
}

Shared::~Shared() {
  if (finish_all()) return;
  // The GPU may still read what the unfinished command buffers keep: leaking it is safe,
  // freeing it is not.
  std::size_t lists = state.keep.size();
  LEAKED_KEEP_LISTS += lists;
  // Allocated and never deleted, so the lists are not destroyed at program exit either.
  static auto* leaked = new std::vector<KeepList>();
  for (auto& [stamp, list] : state.keep) leaked->push_back(std::move(list));
  state.keep.clear();
  std::fprintf(stderr, "vorn: the GPU did not finish within 10 s; its resources stay allocated (unfinished command buffers: %zu)\n", lists);
}

}  // namespace vorn::gpu::metal::device
