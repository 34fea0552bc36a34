#pragma once
// A display link: a source of vertical-blank times that calls an output callback on its own
// thread once a blank, with the blank's host time. Host time is nanoseconds on the monotonic
// clock. Calls answer 0 on success or an error code; tests may inject failure codes, switch the
// tick thread off and deliver ticks by hand, and set the display and power facts.
#include <cstdint>

namespace vblank {

using HostTime = std::uint64_t;
constexpr std::uint64_t DEFAULT_PERIOD_NS = 16'666'666;

struct TimeStamp {
  std::int32_t video_time_scale = 0;      // units a second of the refresh period
  std::int64_t video_refresh_period = 0;  // in those units
  HostTime host_time = 0;                 // the blank's time
  std::uint64_t flags = 0;
};
constexpr std::uint64_t HOST_TIME_VALID = 1u << 1;

using OutputCallback = int (*)(const TimeStamp& stamp, void* context);

struct Link;

int create_with_active_displays(Link** out);
int set_output_callback(Link* link, OutputCallback callback, void* context);
int set_current_display(Link* link, std::uint32_t display);
int start(Link* link);
int stop(Link* link);
void release(Link* link);

HostTime current_host_time();
double host_clock_frequency();  // ticks a second: 1e9

// The refresh period of a display as the window server reports it; a link on a display with
// none given ticks every DEFAULT_PERIOD_NS.
void set_display_period(std::uint32_t display, std::uint64_t period_ns);
std::uint64_t display_period(std::uint32_t display);

bool display_is_builtin(std::uint32_t display);
bool low_power_mode_enabled();

// ---- for tests
struct Failures {
  int create = 0, set_callback = 0, start = 0;  // codes the next calls answer; 0: succeed
};
void inject(const Failures& failures);
// Off: started links run no tick thread; deliver() calls a link's callback on the caller's thread.
void set_tick_thread(bool on);
int deliver(Link* link, const TimeStamp& stamp);
void set_builtin_display(std::uint32_t display);
void set_low_power_mode(bool on);
// How many links were created so far (to see that a retry did not ask).
std::uint64_t created();

}  // namespace vblank
