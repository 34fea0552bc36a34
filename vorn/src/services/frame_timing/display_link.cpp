/*
 * Hands out frame targets from the display's vertical blanks. tick runs on the link's thread and
 * leaves the blank's host time in the callback's pending slot; next_frame takes it from there,
 * converts it to the steady clock and answers with a target, no target or wait. last_target
 * records what was handed out, while last_present is only read here. A process-wide record of the
 * last creation failure, guarded by a mutex, feeds retry and pacing.
 */
#include "vorn/src/services/frame_timing/display_link.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace vorn::frame_timing::display_link {
namespace {

constexpr std::uint64_t CAPPED_PERIOD_NS = 16'666'666;

std::atomic<bool> create_failed{false};
std::mutex failure_mutex;
std::optional<std::pair<std::int32_t, Instant>> last_failure;

Instant now() { return std::chrono::steady_clock::now(); }

}  // namespace

void reset_failures() {
  create_failed = false;
  std::lock_guard lock(failure_mutex);
  last_failure.reset();
}

int tick(const vblank::TimeStamp& stamp, void* context) {
  auto& cb = *static_cast<Callback*>(context);
  std::uint64_t period = cb.period.load(std::memory_order_relaxed);
  // A stamp without a usable period leaves the previous one in force. A period of 1001 at a time
  // scale of 60000 becomes 16,683,333 ns.
  if (stamp.video_time_scale > 0 && stamp.video_refresh_period > 0) {
    period = std::uint64_t(std::llround(double(stamp.video_refresh_period) / double(stamp.video_time_scale) * 1e9));
    cb.period.store(period, std::memory_order_relaxed);
  }
  std::uint64_t blank = stamp.host_time;
  if (!(stamp.flags & vblank::HOST_TIME_VALID)) {
    // Without a valid host time, the blank is taken to be one period from now, in host ticks:
    // 16,666,667 ns at 24 MHz is 400,000 ticks. The sum saturates because casting a double beyond
    // the integer's range is undefined.
    const double ahead = double(period) * 1e-9 * cb.frequency;
    const double sum = double(vblank::current_host_time()) + ahead;
    blank = sum >= 18446744073709551615.0 ? ~std::uint64_t(0) : std::uint64_t(sum);
  }
  // Wakes only when the slot was empty, so several blanks before the next take cause one wake and
  // the newest replaces the rest.
  if (cb.pending.exchange(blank) == 0 && cb.waker) cb.waker();
  return 0;
}

bool low_power_caps(std::optional<std::uint32_t> display) {
  return display && vblank::display_is_builtin(*display) && vblank::low_power_mode_enabled();
}

std::unique_ptr<DisplayLink> DisplayLink::create(std::optional<std::uint32_t> display, std::function<void()> waker) {
  vblank::Link* link = nullptr;
  if (int code = vblank::create_with_active_displays(&link)) {
    if (!create_failed.exchange(true)) std::fprintf(stderr, "display link creation failed: %d\n", code);
    std::lock_guard lock(failure_mutex);
    last_failure = std::pair{std::int32_t(code), now()};
    return nullptr;
  }
  if (create_failed.exchange(false)) std::fprintf(stderr, "display link created once a display woke\n");
  {
    std::lock_guard lock(failure_mutex);
    last_failure.reset();
  }
  std::unique_ptr<DisplayLink> out(new DisplayLink);
  out->link_ = link;
  // Lives on the heap so the address given to the link stays fixed. The waker and frequency are
  // filled in before the callback is registered, since tick reads them on another thread without a
  // lock.
  out->callback_ = std::make_unique<Callback>();
  out->callback_->waker = std::move(waker);
  out->callback_->frequency = vblank::host_clock_frequency();
  if (int code = vblank::set_output_callback(link, tick, out->callback_.get())) {
    std::fprintf(stderr, "display link callback failed: %d\n", code);
    return nullptr;  // the destructor releases the link
  }
  out->update_display(display);
  return out;
}

std::unique_ptr<DisplayLink> DisplayLink::retry(std::optional<std::uint32_t> display, std::function<void()> waker) {
  {
    std::lock_guard lock(failure_mutex);
    if (last_failure && now() - last_failure->second < std::chrono::seconds(1)) return nullptr;
  }
  return create(display, std::move(waker));
}

DisplayLink::~DisplayLink() {
  // The link is stopped and released before callback_, a member, is destroyed, because tick works
  // through a raw pointer to it.
  stop();
  if (link_) vblank::release(link_);
}

void DisplayLink::stop() {
  if (running_) {
    vblank::stop(link_);
    running_ = false;
  }
  // Drops a blank from before the stop, so a restart does not use a stale time and the next tick
  // finds the slot empty and wakes the loop.
  if (callback_) callback_->pending = 0;
}

bool DisplayLink::start_link() {
  if (int code = vblank::start(link_)) {
    // A start that keeps failing is reported once, not on every frame.
    if (!start_failure_printed_) std::fprintf(stderr, "display link start failed: %d\n", code);
    start_failure_printed_ = true;
    return false;
  }
  start_failure_printed_ = false;
  running_ = true;
  capped_ = low_power_caps(display_);
  return true;
}

bool DisplayLink::start() { return running_ || start_link(); }

void DisplayLink::update_display(std::optional<std::uint32_t> display) {
  if (display && display != display_) vblank::set_current_display(link_, *display);
  display_ = display;
  // Worked out again even for the same display, as low power mode may have changed since.
  capped_ = low_power_caps(display_);
}

std::uint64_t DisplayLink::effective_period() const {
  const std::uint64_t period = callback_->period.load(std::memory_order_relaxed);
  // Capping lengthens short periods only: 8,333,333 ns becomes 16,666,666, while a slower display
  // keeps its own.
  return capped_ && period < CAPPED_PERIOD_NS + 1 ? CAPPED_PERIOD_NS : period;
}

double DisplayLink::refresh_hz() const { return 1e9 / double(effective_period()); }

NextFrame DisplayLink::next_frame() {
  if (!running_ && !start_link()) return NoTarget{};
  // Takes the blank out, so it serves one call at most. If it is turned down below, the next tick
  // finds the slot empty and wakes the loop again.
  const std::uint64_t pending = callback_->pending.exchange(0);
  const Instant t = now();
  const auto period = std::chrono::nanoseconds(effective_period());
  if (pending != 0) {
    const std::uint64_t host = vblank::current_host_time();
    // Host times are unsigned, so the smaller is subtracted from the larger and the sign returns
    // in the choice of t + offset or t - offset.
    const double d = double(pending > host ? pending - host : host - pending) / callback_->frequency;
    const auto offset = std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(d));
    const Instant target = pending > host ? t + offset : t - offset;
    // With a 16 ms period, a target must come at least 12 ms after the previous one, and the last
    // present must be at least 8 ms old.
    const bool spaced = !last_target || target >= *last_target + period * 3 / 4;
    const bool settled = !last_present || t - *last_present >= period / 2;
    if (t < target && spaced && settled) {
      last_target = target;
      return Ready{target};
    }
  }
  // While a target already handed out is still ahead, no second frame is offered.
  if (last_target && *last_target > t) return Wait{};
  // Keeps frames coming when no usable blank arrives: after one and a half periods without a
  // present, 24 ms for a 16 ms period, the frame goes ahead without a target. Storing t makes
  // later targets keep their distance from it.
  if (!last_present || t - *last_present >= period * 3 / 2) {
    last_target = t;
    return NoTarget{};
  }
  return Wait{};
}

// Applies the closing checks of next_frame without starting the link or changing any state: true
// means a stopped link's next frame could go ahead without a target.
bool DisplayLink::defers_start(Instant t) const {
  if (running_) return false;
  if (last_target && *last_target > t) return false;
  if (!last_present) return true;
  return t - *last_present >= std::chrono::nanoseconds(effective_period()) * 3 / 2;
}

// Copies the failure under the lock and decides after releasing it. An existing link outranks a
// recorded failure, but the failure's code is still returned with it.
std::pair<frame::surface_stats::Pacing, std::int32_t> pacing(const DisplayLink* link, bool asked) {
  using frame::surface_stats::Pacing;
  std::optional<std::pair<std::int32_t, Instant>> failure;
  {
    std::lock_guard lock(failure_mutex);
    failure = last_failure;
  }
  const std::int32_t code = failure ? failure->first : 0;
  if (link) return {link->running() ? Pacing::DisplayLink : asked ? Pacing::Unpaced : Pacing::Idle, code};
  if (failure) return {Pacing::DisplayLinkFailed, code};
  return {asked ? Pacing::Unpaced : Pacing::Idle, code};
}

}  // namespace vorn::frame_timing::display_link
