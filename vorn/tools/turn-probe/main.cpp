// turn-probe: runs a small built-in window on virtual time and prints one JSON line per frame
// step (sub-steps included): the clock, the motion clock, the commit count, the causes of the
// commits since the previous line, why the window must draw again, the step's result and the
// wake list. The window: a counter view whose poll ticks every 0.1 s, an update posted before
// frame 3 and a key queued before frame 5.
//
//   turn-probe --frames N --step S
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "base/src/help_option.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace {

using vorn::runtime::ModelRuntime;

struct Counter {
  int count = 0;
  double next_tick = 0.1;
};

// The window's timer wakes every 0.1 s and each wake prints a line of its own, so the lines grow
// with the virtual time the run covers, not with the frames: an hour is at most 36,000 wake lines
// besides the frames' own.
constexpr double kMaxVirtualSeconds = 3600;

constexpr const char* kUsage = "usage: turn-probe --frames N --step S";

int usage(const std::string& problem) {
  std::cerr << "turn-probe: " << problem << " (" << kUsage << ")\n";
  return 2;
}

std::string fixed4(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// Four decimals without the trailing zeros (one decimal kept).
std::string short4(double v) {
  std::string s = fixed4(v);
  while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

std::string names_json(const std::vector<std::string_view>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ",\"" : "\"") + std::string(names[i]) + "\"";
  return out + "]";
}

std::string line(const vorn::runtime::frame::StepReport& r) {
  std::string wakes = "[";
  for (size_t i = 0; i < r.wakes.size(); ++i) wakes += (i ? "," : "") + short4(r.wakes[i]);
  wakes += "]";
  return "{\"now\":" + fixed4(r.now) + ",\"motion\":" + fixed4(r.motion) + ",\"commits\":" + std::to_string(r.commits) +
         ",\"causes\":" + names_json(vorn::runtime::frame::Cause::names(r.causes)) +
         ",\"why\":" + names_json(vorn::runtime::types::AnimSource::names(r.why)) +
         ",\"result\":" + (r.result ? "true" : "false") + ",\"wakes\":" + wakes + "}";
}

bool parse(std::string_view text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  double frames = -1, step = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage("missing value for " + arg);
    const std::string_view value = argv[++i];
    if (arg == "--frames") {
      if (!parse(value, frames) || frames < 0 || frames > 100000 || frames != std::floor(frames))
        return usage("--frames takes a whole number from 0 to 100000");
    } else if (arg == "--step") {
      if (!parse(value, step) || !(step >= 0 && step <= 60)) return usage("--step takes seconds from 0 to 60");
    } else {
      return usage("unknown option " + arg);
    }
  }
  if (frames < 0 || step < 0) return usage("--frames and --step are required");
  if (frames * step > kMaxVirtualSeconds) {
    char problem[160];
    std::snprintf(problem, sizeof problem,
                  "--frames times --step covers at most %g s of virtual time, not %.0f frames of %g s",
                  kMaxVirtualSeconds, frames, step);
    return usage(problem);
  }

  // No font data: the probe lays out no text it prints, and starts at once.
  vorn::text::TextSystem::Options options;
  options.system_files.emplace();
  auto text = std::make_unique<vorn::text::TextSystem>(std::vector<sys::font_collection::FontBytes>{},
                                                        std::pair<std::string, std::string>{"Geist", "Geist"},
                                                        std::move(options));
  auto rt = ModelRuntime<Counter>::with_text(
      {}, [](const Counter& c, vorn::runtime::cx::Cx&) { return vorn::el::text("count " + std::to_string(c.count)); },
      false, std::move(text), 320, 200, 1);
  // The timer: every poll at or past the tick counts once and asks for the next wake.
  rt->app.poll = [](vorn::states::States& s, vorn::el::tx::Tx& tx, double now) {
    Counter& c = s.get<Counter>();
    if (now < c.next_tick) return false;  // the same test the runtime makes for its wake
    ++c.count;
    c.next_tick = now + 0.1;
    tx.wake_after(std::chrono::milliseconds(100));
    return true;
  };
  rt->schedule_wakes_from({{0, 100'000'000}}, 0);
  rt->turn.on_step = [&rt](const vorn::runtime::frame::StepReport& r) {
    std::cout << line(r) << '\n';
    rt->turn.causes = 0;  // read and reset, as tooling does
  };

  for (int frame = 0; frame < int(frames); ++frame) {
    if (frame == 3) rt->update_if([](Counter& c, vorn::el::tx::Tx&) { c.count += 10; return true; });
    if (frame == 5) rt->frame_input.actions.push(vorn::runtime::action::Key{vorn::edit::keys::KeyEvent::text("a")});
    rt->frame_split(0, step);
  }
  return 0;
}
