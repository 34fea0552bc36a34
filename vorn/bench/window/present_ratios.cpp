// The X11 window's costs in one run: a 1280 x 800 frame shown through the shell (shared memory
// when the server offers it) against a memcpy of the same bytes, and how often the loop of a
// window at rest turns, read from the window probe's end line. Needs an X display.
//
//   window_present_ratios [--reps N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/window_shell/x11/shell.h"

namespace {

namespace shell = sys::window_shell;
using Clock = std::chrono::steady_clock;
constexpr uint32_t W = 1280, H = 800;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double ms_since(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// The probe's loop turns a second over a 5 s run at rest, or a negative number when it could not run.
double turns_at_rest() {
  std::FILE* out = popen(WINDOW_PROBE_BIN " --shell x11 --at 5", "r");
  if (!out) return -1;
  char line[512];
  double turns = -1;
  while (std::fgets(line, sizeof line, out)) {
    if (const char* at = std::strstr(line, "\"turns_per_s\":")) turns = std::strtod(at + 14, nullptr);
  }
  return pclose(out) == 0 ? turns : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 60;
  if (argc == 3 && std::string(argv[1]) == "--reps") reps = std::max(1, std::atoi(argv[2]));
  auto opened = shell::x11::Shell::open();
  if (!opened) {
    std::printf("window_present_ratios: skipped: %s\n", opened.error().c_str());
    return 0;
  }
  auto& s = *opened;
  auto id = s->create_window({.title = "present", .physical_inner_size = std::array<uint32_t, 2>{W, H}});
  if (!id) {
    std::printf("window_present_ratios: %s\n", id.error().c_str());
    return 1;
  }
  std::vector<shell::ShellEvent> events;
  s->pump(events, Clock::now() + std::chrono::seconds(1));

  std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(size_t(W) * H * 4, 0x20), std::vector<uint8_t>(size_t(W) * H * 4, 0xd0)};
  std::vector<uint8_t> copy(frames[0].size());
  std::vector<double> present_ms, memcpy_ms;
  for (int i = 0; i < reps; ++i) {
    const auto& frame = frames[i % 2];
    auto start = Clock::now();
    s->present(*id, {frame.data(), W, H, size_t(W) * 4}, {});
    present_ms.push_back(ms_since(start));
    start = Clock::now();
    std::memcpy(copy.data(), frame.data(), frame.size());
    memcpy_ms.push_back(ms_since(start));
  }
  const double present = median(present_ms), copied = std::max(median(memcpy_ms), 1e-6);
  std::printf("present %ux%u (%s): %.3f ms, memcpy %.3f ms, ratio %.2f (at most 3)\n", W, H,
              s->shared_memory() ? "shared memory" : "put-image strips", present, copied, present / copied);
  const double turns = turns_at_rest();
  std::printf("window at rest: %.1f loop turns a second over 5 s (at most 2)\n", turns);
  return 0;
}
