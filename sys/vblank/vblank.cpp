#include "sys/vblank/vblank.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vblank {

struct Link {
  OutputCallback callback = nullptr;
  void* context = nullptr;
  std::uint32_t display = 0;
  std::mutex mutex;
  std::condition_variable wake;
  bool running = false;
  std::thread thread;
};

namespace {
std::mutex facts_mutex;
Failures failures;
std::atomic<bool> tick_thread{true};
std::atomic<std::uint32_t> builtin_display{1};
std::atomic<bool> low_power{false};
std::atomic<std::uint64_t> links_created{0};
std::map<std::uint32_t, std::uint64_t> periods;  // under facts_mutex

int take(int Failures::*code) {
  std::lock_guard lock(facts_mutex);
  return std::exchange(failures.*code, 0);
}

// Ticks at the rate of the link's display, read again every blank: the link may move to
// another display, or the display change its mode.
void run(Link* link) {
  std::unique_lock lock(link->mutex);
  std::uint64_t period = display_period(link->display);
  HostTime next = current_host_time() + period;
  while (link->running) {
    const auto wait = std::chrono::nanoseconds(next > current_host_time() ? next - current_host_time() : 0);
    if (link->wake.wait_for(lock, wait, [&] { return !link->running; })) break;
    period = display_period(link->display);
    TimeStamp stamp{1'000'000'000, std::int64_t(period), next + period, HOST_TIME_VALID};
    if (link->callback) link->callback(stamp, link->context);
    next += period;
    // A tick thread that fell behind (the machine slept) starts again from now, not in a burst.
    if (next + period < current_host_time()) next = current_host_time() + period;
  }
}
}  // namespace

int create_with_active_displays(Link** out) {
  if (int code = take(&Failures::create)) return code;
  *out = new Link;
  ++links_created;
  return 0;
}

int set_output_callback(Link* link, OutputCallback callback, void* context) {
  if (int code = take(&Failures::set_callback)) return code;
  std::lock_guard lock(link->mutex);
  link->callback = callback;
  link->context = context;
  return 0;
}

int set_current_display(Link* link, std::uint32_t display) {
  std::lock_guard lock(link->mutex);
  link->display = display;
  return 0;
}

int start(Link* link) {
  if (int code = take(&Failures::start)) return code;
  std::lock_guard lock(link->mutex);
  if (link->running) return 0;
  link->running = true;
  if (tick_thread) link->thread = std::thread(run, link);
  return 0;
}

int stop(Link* link) {
  std::thread thread;
  {
    std::lock_guard lock(link->mutex);
    link->running = false;
    thread = std::move(link->thread);
  }
  link->wake.notify_all();
  if (thread.joinable()) thread.join();
  return 0;
}

void release(Link* link) {
  stop(link);
  delete link;
}

HostTime current_host_time() {
  return HostTime(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

double host_clock_frequency() { return 1e9; }

void set_display_period(std::uint32_t display, std::uint64_t period_ns) {
  std::lock_guard lock(facts_mutex);
  if (period_ns) periods[display] = period_ns;
  else periods.erase(display);
}

std::uint64_t display_period(std::uint32_t display) {
  std::lock_guard lock(facts_mutex);
  const auto it = periods.find(display);
  return it == periods.end() ? DEFAULT_PERIOD_NS : it->second;
}

bool display_is_builtin(std::uint32_t display) { return display == builtin_display.load(); }
bool low_power_mode_enabled() { return low_power.load(); }

void inject(const Failures& f) {
  std::lock_guard lock(facts_mutex);
  failures = f;
}

void set_tick_thread(bool on) { tick_thread = on; }

int deliver(Link* link, const TimeStamp& stamp) {
  return link->callback ? link->callback(stamp, link->context) : 0;
}

void set_builtin_display(std::uint32_t display) { builtin_display = display; }
void set_low_power_mode(bool on) { low_power = on; }
std::uint64_t created() { return links_created.load(); }

}  // namespace vblank
