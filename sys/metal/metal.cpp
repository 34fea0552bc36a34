/*
 * Emulates Metal devices on the CPU: encoders check ranges while recording and append closures to
 * a command buffer, commit moves the closures to the executor's queue, and one job at a time runs
 * them in commit order. The executor's mutex guards the queue, the command buffer statuses and the
 * event values together. Predicates given to its waits and functions given to `locked` run with
 * that mutex held, while recorded work runs without it and may take it to signal an event. A
 * device shares its executor with the queues, command buffers and events made from it.
 */
#include "sys/metal/metal.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "base/src/fatal.h"

namespace metal {

// ---- executor ----------------------------------------------------------------------------------

struct Executor::Impl {
  // One committed command buffer: the status it shares with its CommandBuffer object, and its
  // closures in recording order.
  struct Job {
    std::shared_ptr<CommandBufferStatus> status;
    std::vector<std::function<void()>> work;
  };
  mutable std::mutex mutex;
  // The executor waits for work on `work_ready`, everyone else for the state on `changed`: a
  // thread woken for nothing costs the waker and the woken tens of microseconds here.
  std::condition_variable work_ready, changed;
  // Holds jobs not yet started. A running job has already been popped, so an empty queue alone
  // does not mean idle.
  std::deque<Job> jobs;
  // Lets run_next skip the wake-up at the Scheduled step when no thread waits for it.
  std::size_t scheduled_waiters = 0;  // threads in wait_scheduled
  // While this is above zero and the executor is not paused, the executor thread leaves the jobs
  // to those threads.
  std::size_t helpers = 0;            // threads in wait_running
  // While paused, run_next spends one per job; `pause` sets it back to zero.
  std::size_t steps = 0;  // runs granted to a paused executor
  // `paused` and `hung` stop the next job from starting, not one already running.
  bool paused = false, hung = false, quit = false, running_job = false;
  // Only grows: `step` takes a reading and waits for it to rise by the number of runs it granted.
  std::uint64_t completed = 0;
  bool fake = false;
  std::chrono::milliseconds fake_elapsed{0};
  // One bit per Creation value. It is atomic because `refuses` reads it without the mutex.
  std::atomic<std::uint32_t> refused{0};
  std::thread thread;

  // One command buffer runs at a time, in commit order, whichever thread runs it.
  bool may_run() const { return !jobs.empty() && !running_job && !hung && (!paused || steps > 0); }

  // Runs the next command buffer; `lock` is held on entry and on return.
  void run_next(std::unique_lock<std::mutex>& lock) {
    // Spent before the job starts: with one step and two jobs queued, may_run is false again once
    // this job is done.
    if (paused) --steps;
    // Taken out of the queue before the unlock, since `enqueue` may push to the deque while the
    // work runs.
    Job job = std::move(jobs.front());
    jobs.pop_front();
    *job.status = CommandBufferStatus::Scheduled;
    // Must be set before the mutex is released: it keeps another thread from starting the next job
    // while this one's work runs unlocked.
    running_job = true;
    if (scheduled_waiters > 0) changed.notify_all();
    lock.unlock();
    // Work runs without the lock: a signal takes it to wake the waiters.
    for (auto& w : job.work) w();
    lock.lock();
    running_job = false;
    *job.status = CommandBufferStatus::Completed;
    ++completed;
    // Besides waiters for an event or for the queue to empty, this wakes threads in wait_running,
    // which sleep while another thread's job runs and may now start the next.
    changed.notify_all();
  }

  // A waiting thread that runs the work itself has it before the executor: the executor would
  // start on a cold cache and the waiter would sleep through its end. Steps are the executor's.
  bool executor_may_run() const { return may_run() && (helpers == 0 || paused); }

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      work_ready.wait(lock, [&] { return quit || executor_may_run(); });
      // Quitting wins over queued jobs: they are dropped without running, and the signals recorded
      // in them never happen.
      if (quit) return;
      run_next(lock);
    }
  }
};

Executor::Executor() : impl_(std::make_unique<Impl>()) {
  // The bare pointer stays valid because the destructor joins the thread before impl_ is freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

Executor::~Executor() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->quit = true;
  }
  // The lock is released first: the thread needs the mutex to see `quit`, so joining while holding
  // it would deadlock.
  impl_->work_ready.notify_all();
  impl_->thread.join();
}

void Executor::pause() {
  std::lock_guard lock(impl_->mutex);
  impl_->paused = true;
  impl_->steps = 0;
}

// Also clears a hang, so jobs queued while the executor was hung run from here on.
void Executor::resume() {
  std::lock_guard lock(impl_->mutex);
  impl_->paused = false;
  impl_->hung = false;
  // Either the executor thread or a thread in wait_running may take the next job now, and they
  // sleep on different conditions.
  impl_->work_ready.notify_all();
  impl_->changed.notify_all();
}

void Executor::hang() {
  std::lock_guard lock(impl_->mutex);
  impl_->hung = true;
}

bool Executor::can_progress() const {
  std::lock_guard lock(impl_->mutex);
  return !impl_->hung && !impl_->paused;
}

std::size_t Executor::step(std::size_t count) {
  std::unique_lock lock(impl_->mutex);
  if (impl_->hung) return 0;
  const std::uint64_t before = impl_->completed;
  // Capped at the queue's length so that the wait below can end: asking for 5 with 2 queued grants
  // 2 and returns 2.
  const std::size_t runs = std::min(count, impl_->jobs.size());
  impl_->steps += runs;
  impl_->work_ready.notify_all();
  // Waiting releases the mutex, which lets the executor thread run the granted jobs.
  impl_->changed.wait(lock, [&] { return impl_->completed >= before + runs; });
  return runs;
}

void Executor::drain() {
  std::unique_lock lock(impl_->mutex);
  // Checks running_job as well as the queue, because the last job leaves the queue before its work
  // runs. A pause or a hang ends the wait with work left over.
  impl_->changed.wait(lock, [&] { return (impl_->jobs.empty() && !impl_->running_job) || impl_->paused || impl_->hung; });
}

std::size_t Executor::queued() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->jobs.size();
}

std::uint64_t Executor::completed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->completed;
}

void Executor::set_fake_clock(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->fake = on;
  // Switching the clock either way restarts the elapsed time at zero.
  impl_->fake_elapsed = std::chrono::milliseconds(0);
}

bool Executor::fake_clock() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->fake;
}

std::chrono::milliseconds Executor::fake_elapsed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->fake_elapsed;
}

void Executor::set_refused(Creation what, bool on) {
  // The enumerator's position is the bit's position: Creation::Buffer is 2, so its bit is 4.
  const std::uint32_t bit = 1u << unsigned(what);
  if (on) impl_->refused |= bit;
  else impl_->refused &= ~bit;
}

bool Executor::refuses(Creation what) const { return impl_->refused & (1u << unsigned(what)); }

void Executor::enqueue(std::shared_ptr<CommandBufferStatus> status, std::vector<std::function<void()>> work) {
  std::lock_guard lock(impl_->mutex);
  *status = CommandBufferStatus::Committed;
  // Queued under the same lock that set Committed, so the status cannot be put back to Committed
  // after a runner has made it Scheduled.
  impl_->jobs.push_back({std::move(status), std::move(work)});
  // A thread in wait_running will take the job itself, so the executor thread is left asleep.
  if (impl_->helpers > 0) impl_->changed.notify_all();
  else impl_->work_ready.notify_all();
}

// Returns whether `done` became true in time. `done` is called with the mutex held, so it must
// read guarded state directly and not through a method that locks.
bool Executor::wait_for(const std::function<bool()>& done, std::uint64_t timeout_ms) {
  std::unique_lock lock(impl_->mutex);
  if (done()) return true;
  // A paused executor that still has steps to spend is not stuck: those runs may make `done` true.
  auto stuck = [&] { return impl_->hung || (impl_->paused && impl_->steps == 0); };
  if (impl_->fake) {
    // The fake clock: wait as long as the executor can get there; when it cannot, the whole
    // time-out passes at once.
    impl_->changed.wait(lock, [&] { return done() || stuck() || (impl_->jobs.empty() && !impl_->running_job); });
    if (done()) return true;
    // With the executor paused and a time-out of 5000, the call returns false without sleeping and
    // the fake clock moves on by 5000 ms.
    impl_->fake_elapsed += std::chrono::milliseconds(timeout_ms);
    return false;
  }
  // Anything above 365 days (31536000000 ms) counts as no limit. A time-out near the 64-bit
  // maximum would overflow when added to the current time to make a deadline.
  const auto limit = timeout_ms > std::uint64_t(365) * 24 * 3600 * 1000 ? std::chrono::milliseconds::max()
                                                                          : std::chrono::milliseconds(timeout_ms);
  if (limit == std::chrono::milliseconds::max()) {
    impl_->changed.wait(lock, done);
    return true;
  }
  return impl_->changed.wait_for(lock, limit, done);
}

void Executor::wait_running(const std::function<bool()>& done) {
  std::unique_lock lock(impl_->mutex);
  if (impl_->fake) {
    // wait_for locks the mutex itself, and a std::mutex cannot be locked twice by one thread.
    lock.unlock();
    wait_for(done, std::numeric_limits<std::uint64_t>::max());
    return;
  }
  // Raised under the lock before the first look at the queue, so that the executor thread and
  // `enqueue` already leave the jobs to this thread.
  ++impl_->helpers;
  while (!done()) {
    // Steps of a paused executor are its own to run.
    if (impl_->may_run() && !impl_->paused) {
      // This may be an earlier job than the one waited for, since the front of the queue is what
      // runs. run_next returns with the mutex held again, so `done` is then checked under it.
      impl_->run_next(lock);
      continue;
    }
    // Reached when there is nothing to run here: the queue is empty, another thread is running a
    // job, or the executor is paused or hung. A signal, a job's end or an enqueue wakes it to look
    // again.
    impl_->changed.wait(lock);
  }
  // What is left is the executor's again.
  if (--impl_->helpers == 0 && impl_->may_run()) impl_->work_ready.notify_all();
}

void Executor::wait_scheduled(const std::shared_ptr<CommandBufferStatus>& status) {
  std::unique_lock lock(impl_->mutex);
  ++impl_->scheduled_waiters;
  // Completed counts too, because a short job can pass through Scheduled before this thread wakes.
  // A paused or hung executor ends the wait as well, since the job might not start.
  impl_->changed.wait(lock, [&] {
    return *status == CommandBufferStatus::Scheduled || *status == CommandBufferStatus::Completed || impl_->hung ||
           impl_->paused;
  });
  --impl_->scheduled_waiters;
}

void Executor::notify_all() { impl_->changed.notify_all(); }

CommandBufferStatus Executor::status_of(const std::shared_ptr<CommandBufferStatus>& status) const {
  std::lock_guard lock(impl_->mutex);
  return *status;
}

// `f` must not call a method of the executor that takes the mutex, or the thread would deadlock on
// itself.
void Executor::locked(const std::function<void()>& f) const {
  std::lock_guard lock(impl_->mutex);
  f();
}

// ---- events, command buffers, queues --------------------------------------------------------------

std::uint64_t SharedEvent::signaled_value() const {
  std::uint64_t v = 0;
  executor_->locked([&] { v = value_; });
  return v;
}

bool SharedEvent::wait_until_signaled_value(std::uint64_t value, std::uint64_t timeout_ms) {
  // Reads value_ directly because wait_for already holds the mutex; signaled_value() here would
  // lock it a second time.
  return executor_->wait_for([&] { return value_ >= value; }, timeout_ms);
}

void SharedEvent::wait_running_until_signaled_value(std::uint64_t value) {
  executor_->wait_running([&] { return value_ >= value; });
}

void SharedEvent::signal(std::uint64_t value) {
  // The value never goes back: signalling 3 after 5 leaves 5, so a waiter that was satisfied stays
  // satisfied.
  executor_->locked([&] { value_ = std::max(value_, value); });
  // Sent after the lock is released, so that woken threads can take the mutex at once; the new
  // value is already in place when they check it.
  executor_->notify_all();
}

void BlitCommandEncoder::copy_from_buffer(std::shared_ptr<Buffer> src, std::uint64_t src_offset,
                                          std::shared_ptr<Buffer> dst, std::uint64_t dst_offset, std::uint64_t size) {
  // Checked in 64 bits without wrapping: an offset past the end is already out.
  if (src_offset > src->length() || size > src->length() - src_offset || dst_offset > dst->length() ||
      size > dst->length() - dst_offset) {
    vorn::fatal("a copy past the end of a buffer");
  }
  // The captured pointers keep both buffers alive until the work runs. memmove is needed because
  // source and destination may be overlapping ranges of one buffer, and a zero size touches no
  // memory.
  owner_->add_work([src = std::move(src), src_offset, dst = std::move(dst), dst_offset, size] {
    if (size) std::memmove(dst->contents() + dst_offset, src->contents() + src_offset, size);
  });
}

Buffer::Buffer(std::uint64_t length) : memory_(std::make_shared<gpu::BufferState>()) {
  memory_->size = length;
  memory_->usage = gpu::BufferUsage::VERTEX | gpu::BufferUsage::INDEX | gpu::BufferUsage::UNIFORM |
                   gpu::BufferUsage::STORAGE | gpu::BufferUsage::COPY_SRC | gpu::BufferUsage::COPY_DST;
  // contents() hands out a pointer into these bytes, so they are sized once here and must not be
  // resized later.
  memory_->bytes.resize(length);
}

// Maps Metal's raw pixel format numbers to the back end's formats, such as 70 to Rgba8Unorm. A
// format without a counterpart can still be stored and copied, as sizes come from bytes_per_texel.
std::optional<gpu::TextureFormat> cpu_format(std::uint32_t pixel_format) {
  switch (pixel_format) {
    case 10: return gpu::TextureFormat::R8Unorm;
    case 25: return gpu::TextureFormat::R16Float;
    case 30: return gpu::TextureFormat::Rg8Unorm;
    case 70: return gpu::TextureFormat::Rgba8Unorm;
    case 71: return gpu::TextureFormat::Rgba8UnormSrgb;
    case 80: return gpu::TextureFormat::Bgra8Unorm;
    case 81: return gpu::TextureFormat::Bgra8UnormSrgb;
    case 115: return gpu::TextureFormat::Rgba16Float;
    case 125: return gpu::TextureFormat::Rgba32Float;
    default: return std::nullopt;
  }
}

Texture::Texture(const TextureDescriptor& desc) : desc_(desc) {
  // The depth planes of a 3D texture lie inside one image, so it has a single slice. An array
  // length of zero counts as one.
  const std::uint32_t slices = desc.type == TextureType::Type3D ? 1 : std::max(desc.array_length, 1u);
  const auto format = cpu_format(desc.pixel_format);
  for (std::uint32_t slice = 0; slice < slices; ++slice) {
    for (std::uint32_t level = 0; level < std::max(desc.mip_levels, 1u); ++level) {
      auto image = std::make_shared<gpu::TextureState>();
      image->serial = gpu::next_texture_serial();
      image->width = width_at(level);
      image->height = height_at(level);
      if (format) image->format = *format;
      // Blits reach every texture: the CPU back end must not take texels it did not draw for zero.
      image->usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::RENDER_ATTACHMENT |
                     gpu::TextureUsage::COPY_SRC | gpu::TextureUsage::COPY_DST;
      // Widened before multiplying, so the product is taken in 64 bits on a 64-bit platform. A
      // 16x16 texture of 4-byte texels needs 8 * 8 * 1 * 4 = 256 bytes for level 1.
      image->bytes.resize(std::size_t(width_at(level)) * height_at(level) * depth_at(level) * desc.bytes_per_texel);
      images_.push_back(std::move(image));
    }
  }
}

Texture::Texture(const TextureDescriptor& desc, const std::uint8_t* texels, std::shared_ptr<const void> owner)
    : desc_(desc) {
  // Whatever the caller's descriptor says, the texture becomes one 2D image of one level, because
  // there is one block of texels behind it.
  desc_.type = TextureType::Type2D;
  desc_.depth = desc_.array_length = desc_.mip_levels = 1;
  auto image = std::make_shared<gpu::TextureState>();
  image->serial = gpu::next_texture_serial();
  image->width = desc_.width;
  image->height = desc_.height;
  if (const auto format = cpu_format(desc.pixel_format)) image->format = *format;
  image->usage = gpu::TextureUsage::TEXTURE_BINDING;
  // The texels are not copied: `bytes` stays unfilled and the record points at the caller's
  // memory, which `owner` keeps alive.
  image->external = texels;
  image->owner = std::move(owner);
  images_.push_back(std::move(image));
}

// A view has no images of its own; image_state passes its lookups on to the parent.
Texture::Texture(std::shared_ptr<Texture> parent, const TextureDescriptor& desc, std::uint32_t base_level,
                 std::uint32_t base_slice)
    : desc_(desc), parent_(std::move(parent)), base_level_(base_level), base_slice_(base_slice) {}

// Sizes halve per level, rounding down but not below 1: a width of 5 gives 5, 2, 1, 1. The level
// must be below 32 for the shift to be defined, so callers check it against the level count first.
std::uint32_t Texture::width_at(std::uint32_t level) const { return std::max(desc_.width >> level, 1u); }
std::uint32_t Texture::height_at(std::uint32_t level) const { return std::max(desc_.height >> level, 1u); }
std::uint32_t Texture::depth_at(std::uint32_t level) const {
  return desc_.type == TextureType::Type3D ? std::max(desc_.depth >> level, 1u) : 1u;
}

const std::shared_ptr<gpu::TextureState>& Texture::image_state(std::uint32_t slice, std::uint32_t level) {
  // Views of views add up: level 0 of a view from level 1 of a view from level 2 is level 3 of the
  // texture that holds the images.
  if (parent_) return parent_->image_state(base_slice_ + slice, base_level_ + level);
  // With 4 levels, slice 2 level 1 is image 2 * 4 + 1 = 9. The level is not checked on its own:
  // level 4 of slice 0 would find slice 1 level 0, so callers must check the range.
  return images_.at(std::size_t(slice) * std::max(desc_.mip_levels, 1u) + level);
}

std::span<std::uint8_t> Texture::image(std::uint32_t slice, std::uint32_t level) {
  const auto& state = image_state(slice, level);
  if (state->external) vorn::fatal("a copy into or out of a texture over external memory");
  auto& bytes = state->bytes;
  return {bytes.data(), bytes.size()};
}

// Goes through image_state, so a write through a view marks the image of the texture it looks
// into.
void Texture::written(std::uint32_t slice, std::uint32_t level) {
  auto& image = *image_state(slice, level);
  ++image.version;
  image.tile_marks.clear();
}

void BlitCommandEncoder::copy_from_buffer_to_texture(std::shared_ptr<Buffer> src, std::uint64_t src_offset,
                                                     std::uint64_t bytes_per_row, std::uint64_t bytes_per_image,
                                                     Size3 size, std::shared_ptr<Texture> dst, std::uint32_t slice,
                                                     std::uint32_t level, Origin3 origin) {
  const auto& d = dst->descriptor();
  const std::uint64_t row = std::uint64_t(size.width) * d.bytes_per_texel;
  const std::uint32_t slices = d.type == TextureType::Type3D ? 1 : std::max(d.array_length, 1u);
  // Level and slice are tested first because the size lookups after them shift by the level.
  // Origins are widened so that origin plus size cannot wrap in 32 bits. The row pitch matters
  // only when there is a second row.
  if (level >= std::max(d.mip_levels, 1u) || slice >= slices ||
      std::uint64_t(origin.x) + size.width > dst->width_at(level) ||
      std::uint64_t(origin.y) + size.height > dst->height_at(level) ||
      std::uint64_t(origin.z) + size.depth > dst->depth_at(level) || (size.height > 1 && bytes_per_row < row)) {
    vorn::fatal("a copy past the end of a texture");
  }
  // The last byte read, in 64 bits: every image but the last is bytes_per_image long, every row
  // but the last bytes_per_row.
  if (size.width && size.height && size.depth) {
    // The last row needs only its own bytes, not a full pitch: 4x4 texels of 4 bytes with a pitch
    // of 256 need 3 * 256 + 16 = 784 bytes, not 1024.
    const std::uint64_t last_image = std::uint64_t(size.depth - 1) * bytes_per_image;
    const std::uint64_t last_row = std::uint64_t(size.height - 1) * bytes_per_row;
    if (src_offset > src->length() || last_image > src->length() - src_offset ||
        last_row > src->length() - src_offset - last_image ||
        row > src->length() - src_offset - last_image - last_row) {
      vorn::fatal("a copy past the end of a buffer");
    }
  }
  ++copies_;
  // Capturing by value copies the descriptor that `d` refers to as well as the pointers. Nothing
  // of the encoder is captured, so it may be gone when the work runs.
  owner_->add_work([=] {
    auto image = dst->image(slice, level);
    const std::uint64_t texel = d.bytes_per_texel;
    const std::uint64_t w = dst->width_at(level), h = dst->height_at(level);
    for (std::uint32_t z = 0; z < size.depth; ++z) {
      for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* from = src->contents() + src_offset + z * bytes_per_image + y * bytes_per_row;
        // Images are tightly packed, so the offset is texels counted by plane, row and column: in
        // an 8x8 image of 4-byte texels, origin (2, 1, 0) starts at (1 * 8 + 2) * 4 = 40.
        std::uint8_t* to = image.data() + (((origin.z + z) * h + origin.y + y) * w + origin.x) * texel;
        std::memcpy(to, from, row);
      }
    }
    // Comes after the rows are copied, when the work runs rather than when it is recorded.
    dst->written(slice, level);
  });
}

namespace {
// Whether rows of `row` bytes, `rows` of them `pitch` apart, in `images` images `image_pitch`
// apart, starting at `offset`, stay inside `length` bytes; in 64 bits without wrapping.
bool inside(std::uint64_t length, std::uint64_t offset, std::uint64_t row, std::uint64_t rows, std::uint64_t pitch,
            std::uint64_t images, std::uint64_t image_pitch) {
  // An empty region reads or writes nothing, so only its start has to lie within the buffer or at
  // its end.
  if (row == 0 || rows == 0 || images == 0) return offset <= length;
  // The callers' row and image counts are 32-bit, so each product with a 64-bit pitch stays below
  // 2^96 and the sum fits in 128 bits.
  const unsigned __int128 last = (unsigned __int128)offset + (unsigned __int128)(images - 1) * image_pitch +
                                 (unsigned __int128)(rows - 1) * pitch + row;
  return last <= length;
}

bool region_inside(Texture& t, std::uint32_t slice, std::uint32_t level, Origin3 o, Size3 s) {
  const auto& d = t.descriptor();
  const std::uint32_t slices = d.type == TextureType::Type3D ? 1 : std::max(d.array_length, 1u);
  // The level test has to come first, as the size lookups shift by it. The sums are 64-bit: x =
  // 4294967295 with width 1 would wrap to 0 in 32 bits and pass.
  return level < std::max(d.mip_levels, 1u) && slice < slices && std::uint64_t(o.x) + s.width <= t.width_at(level) &&
         std::uint64_t(o.y) + s.height <= t.height_at(level) && std::uint64_t(o.z) + s.depth <= t.depth_at(level);
}
}  // namespace

void BlitCommandEncoder::copy_from_texture_to_buffer(std::shared_ptr<Texture> src, std::uint32_t slice,
                                                     std::uint32_t level, Origin3 origin, Size3 size,
                                                     std::shared_ptr<Buffer> dst, std::uint64_t dst_offset,
                                                     std::uint64_t bytes_per_row, std::uint64_t bytes_per_image) {
  const std::uint64_t texel = src->descriptor().bytes_per_texel;
  const std::uint64_t row = std::uint64_t(size.width) * texel;
  if (!region_inside(*src, slice, level, origin, size) || (size.height > 1 && bytes_per_row < row)) {
    vorn::fatal("a copy past the end of a texture");
  }
  if (!inside(dst->length(), dst_offset, row, size.height, bytes_per_row, size.depth, bytes_per_image)) {
    vorn::fatal("a copy past the end of a buffer");
  }
  ++copies_;
  // The texels are read when the work runs, so the buffer receives what earlier work in the queue
  // left in the image.
  owner_->add_work([=] {
    auto image = src->image(slice, level);
    const std::uint64_t w = src->width_at(level), h = src->height_at(level);
    for (std::uint32_t z = 0; z < size.depth; ++z) {
      for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* from = image.data() + (((origin.z + z) * h + origin.y + y) * w + origin.x) * texel;
        std::memcpy(dst->contents() + dst_offset + z * bytes_per_image + y * bytes_per_row, from, row);
      }
    }
  });
}

void BlitCommandEncoder::copy_from_texture_to_texture(std::shared_ptr<Texture> src, std::uint32_t src_slice,
                                                      std::uint32_t src_level, Origin3 src_origin, Size3 size,
                                                      std::shared_ptr<Texture> dst, std::uint32_t dst_slice,
                                                      std::uint32_t dst_level, Origin3 dst_origin) {
  const std::uint64_t texel = src->descriptor().bytes_per_texel;
  // Rows are copied as raw bytes without conversion, so both textures need the same texel size;
  // their pixel formats are not compared.
  if (texel != dst->descriptor().bytes_per_texel || !region_inside(*src, src_slice, src_level, src_origin, size) ||
      !region_inside(*dst, dst_slice, dst_level, dst_origin, size)) {
    vorn::fatal("a copy past the end of a texture");
  }
  ++copies_;
  owner_->add_work([=] {
    auto from = src->image(src_slice, src_level);
    auto to = dst->image(dst_slice, dst_level);
    const std::uint64_t sw = src->width_at(src_level), sh = src->height_at(src_level);
    const std::uint64_t dw = dst->width_at(dst_level), dh = dst->height_at(dst_level);
    for (std::uint32_t z = 0; z < size.depth; ++z) {
      for (std::uint32_t y = 0; y < size.height; ++y) {
        // The two images may differ in size, so each side uses its own row length and plane
        // height. memmove allows a row to overlap its destination when both are the same image.
        std::memmove(to.data() + (((dst_origin.z + z) * dh + dst_origin.y + y) * dw + dst_origin.x) * texel,
                     from.data() + (((src_origin.z + z) * sh + src_origin.y + y) * sw + src_origin.x) * texel,
                     size.width * texel);
      }
    }
    dst->written(dst_slice, dst_level);
  });
}

void BlitCommandEncoder::fill_buffer(std::shared_ptr<Buffer> buffer, std::uint64_t offset, std::uint64_t size,
                                     std::uint8_t value) {
  if (offset > buffer->length() || size > buffer->length() - offset) vorn::fatal("a fill past the end of a buffer");
  ++copies_;
  owner_->add_work([=] { std::memset(buffer->contents() + offset, value, size); });
}

void BlitCommandEncoder::resolve_counters(std::shared_ptr<CounterSampleBuffer> samples, std::uint32_t first,
                                          std::uint32_t count, std::shared_ptr<Buffer> dst, std::uint64_t offset) {
  if (std::uint64_t(first) + count > samples->sample_count()) vorn::fatal("a resolve past the end of a query set");
  const std::uint64_t bytes = std::uint64_t(count) * 8;
  if (offset > dst->length() || bytes > dst->length() - offset) vorn::fatal("a resolve past the end of a buffer");
  ++copies_;
  // `first` counts 64-bit samples, not bytes: first 2 and count 3 copy 24 bytes starting at the
  // third sample. The values are read when the work runs, so samples taken by earlier work are
  // included.
  owner_->add_work([=] { std::memcpy(dst->contents() + offset, samples->samples().data() + first, bytes); });
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blit_command_encoder() {
  if (executor_->refuses(Creation::BlitEncoder)) return nullptr;
  // The encoder keeps a bare pointer to this command buffer, which therefore has to outlive the
  // recording.
  return std::make_shared<BlitCommandEncoder>(this);
}

void CommandBuffer::encode_signal_event(std::shared_ptr<SharedEvent> event, std::uint64_t value) {
  // The signal is an ordinary work item, so it covers only work recorded before it. It also
  // happens before the job is marked Completed, so a thread woken by the event can still read
  // Scheduled as the status.
  add_work([event = std::move(event), value] { event->signal(value); });
}

void CommandBuffer::commit() {
  // Relies on `enqueue` moving the status on from NotEnqueued, which it does before commit
  // returns.
  if (executor_->status_of(status_) != CommandBufferStatus::NotEnqueued) vorn::fatal("a command buffer committed twice");
  executor_->enqueue(status_, std::move(work_));
  // A moved-from vector has an unspecified content, so it is emptied explicitly for commands().
  work_.clear();
}

void CommandBuffer::wait_until_scheduled() { executor_->wait_scheduled(status_); }

CommandBufferStatus CommandBuffer::status() const { return executor_->status_of(status_); }

std::shared_ptr<CommandBuffer> CommandQueue::command_buffer_with_unretained_references() {
  if (executor_->refuses(Creation::CommandBuffer)) return nullptr;
  return std::make_shared<CommandBuffer>(executor_);
}

// ---- devices --------------------------------------------------------------------------------------

Device::Device(std::string name, bool unified)
    : name_(std::move(name)), unified_(unified), executor_(std::make_shared<Executor>()) {}

Device::~Device() = default;

void Device::refuse(Creation what, bool on) { executor_->set_refused(what, on); }

std::shared_ptr<CommandQueue> Device::new_command_queue() {
  if (executor_->refuses(Creation::CommandQueue)) return nullptr;
  return std::make_shared<CommandQueue>(executor_);
}

std::shared_ptr<SharedEvent> Device::new_shared_event() {
  if (executor_->refuses(Creation::SharedEvent)) return nullptr;
  return std::make_shared<SharedEvent>(executor_);
}

std::shared_ptr<Buffer> Device::new_buffer(std::uint64_t length) {
  if (executor_->refuses(Creation::Buffer)) return nullptr;
  return std::make_shared<Buffer>(length);
}

std::shared_ptr<Buffer> Device::new_buffer_with_bytes(std::span<const std::uint8_t> bytes) {
  auto buffer = new_buffer(bytes.size());
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (buffer && !bytes.empty()) std::memcpy(buffer->contents(), bytes.data(), bytes.size());
  return buffer;
}

std::shared_ptr<Texture> Device::new_texture(const TextureDescriptor& desc) {
  if (executor_->refuses(Creation::Texture)) return nullptr;
  return std::make_shared<Texture>(desc);
}

std::shared_ptr<Texture> Device::new_texture_with_memory(const TextureDescriptor& desc, const std::uint8_t* texels,
                                                        std::shared_ptr<const void> owner) {
  if (executor_->refuses(Creation::Texture)) return nullptr;
  return std::make_shared<Texture>(desc, texels, std::move(owner));
}

std::shared_ptr<Texture> Device::new_texture_view(const std::shared_ptr<Texture>& texture, std::uint32_t pixel_format,
                                                 TextureType type, std::uint32_t base_level, std::uint32_t levels,
                                                 std::uint32_t base_slice, std::uint32_t slices) {
  if (executor_->refuses(Creation::TextureView)) return nullptr;
  const auto& parent = texture->descriptor();
  const std::uint32_t parent_slices = parent.type == TextureType::Type3D ? 1 : std::max(parent.array_length, 1u);
  // The sums are 64-bit so that a large base cannot wrap past the check. With 7 levels, base 2 and
  // 3 levels reach 5 and fit, while base 5 and 3 levels reach 8 and stop the program.
  if (levels == 0 || slices == 0 || std::uint64_t(base_level) + levels > std::max(parent.mip_levels, 1u) ||
      std::uint64_t(base_slice) + slices > parent_slices) {
    vorn::fatal("a texture view past the end of its texture");
  }
  // Starts from the parent's descriptor so that bytes_per_texel and the usage flags carry over;
  // the new pixel format has to have the same texel size.
  TextureDescriptor desc = parent;
  desc.type = type;
  desc.pixel_format = pixel_format;
  // Level 0 of the view takes the size of the parent's base level: a 64x64 parent seen from level
  // 2 gives a 16x16 view.
  desc.width = texture->width_at(base_level);
  desc.height = texture->height_at(base_level);
  desc.depth = texture->depth_at(base_level);
  desc.mip_levels = levels;
  desc.array_length = slices;
  // The shared image records keep the parent's format. The view's own pixel format is found only
  // in its descriptor.
  return std::make_shared<Texture>(texture, desc, base_level, base_slice);
}

std::shared_ptr<SamplerState> Device::new_sampler_state(const SamplerDescriptor& desc) {
  if (executor_->refuses(Creation::SamplerState)) return nullptr;
  return std::make_shared<SamplerState>(desc);
}

std::optional<std::vector<std::string>> Device::counter_sets() const {
  if (executor_->refuses(Creation::CounterSets)) return std::nullopt;
  return std::vector<std::string>{"timestamp"};
}

std::variant<std::shared_ptr<CounterSampleBuffer>, std::string> Device::new_counter_sample_buffer(
    std::string_view counter_set, std::uint32_t count) {
  // Failures come back as text in the variant's second alternative, not as a null pointer.
  if (counter_set != "timestamp") return std::string("no counter set named ") + std::string(counter_set);
  if (count == 0) return std::string("a sample buffer needs at least one sample");
  return std::make_shared<CounterSampleBuffer>(count);
}

namespace {

std::mutex soft_devices_mutex;
std::map<std::string, std::vector<std::shared_ptr<Device>>>& soft_devices() {
  // The map is never freed, so the devices it holds are not destroyed, nor their executor threads
  // joined, during static destruction at exit. Callers hold soft_devices_mutex while they use it.
  static auto* made = new std::map<std::string, std::vector<std::shared_ptr<Device>>>();
  return *made;
}

// Reads "name:kind" items separated by semicolons: "A:unified;B:discrete" gives A with unified
// memory and B without. Spaces are kept as part of the name.
std::vector<std::shared_ptr<Device>> parse_soft_devices(std::string_view text) {
  std::vector<std::shared_ptr<Device>> out;
  while (!text.empty()) {
    const auto end = text.find(';');
    std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Skips the gaps left by doubled or leading semicolons.
    if (item.empty()) continue;
    // The last colon splits the item, so a name may contain colons if a kind follows:
    // "GPU:0:discrete" is named "GPU:0".
    const auto colon = item.rfind(':');
    std::string_view name = item.substr(0, colon);
    // Only the exact word "discrete" turns unified memory off; a missing or different kind leaves
    // it on.
    const bool unified = colon == std::string_view::npos || item.substr(colon + 1) != "discrete";
    out.push_back(std::make_shared<Device>(std::string(name), unified));
  }
  return out;
}

std::mutex os_version_mutex;
// Returns a reference to shared state, so callers hold os_version_mutex while they use it.
std::optional<std::string>& os_version_value() {
  static std::optional<std::string> value = std::string("15.4.1");
  return value;
}

}  // namespace

std::vector<std::shared_ptr<Device>> copy_all_devices() {
  const char* env = std::getenv("VORN_SOFT_METAL_DEVICES");
  const std::string key = env ? env : "Vorn Soft Metal:unified";
  std::lock_guard lock(soft_devices_mutex);
  auto& made = soft_devices();
  auto it = made.find(key);
  // Parsed under the lock, so two threads asking at once get the same devices. If the variable
  // changes between calls, the new text gets its own list and the earlier devices stay alive.
  if (it == made.end()) it = made.emplace(key, parse_soft_devices(key)).first;
  return it->second;
}

std::optional<std::string> os_product_version() {
  // The value is copied out while the lock is held, so the caller's copy is unaffected by a later
  // set_os_product_version.
  std::lock_guard lock(os_version_mutex);
  return os_version_value();
}

void set_os_product_version(std::optional<std::string> version) {
  std::lock_guard lock(os_version_mutex);
  os_version_value() = std::move(version);
}

}  // namespace metal
