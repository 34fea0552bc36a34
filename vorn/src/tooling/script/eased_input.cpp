#include <cmath>
#include <string>

#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/core/dev_options/numbers.h"
#include "vorn/src/tooling/script/script.h"
#include "vorn/src/tooling/script/script_read.h"

namespace vorn::tooling::eased_input {
namespace {

// An hour of steps is already 432,000 events; anything longer is a typing slip, and a billion
// seconds would expand to some 10^11 events before the run could say so.
constexpr double kMaxDur = 3600;

}  // namespace

// The gesture's duration: "dur" when a number (at least 0.01, at most an hour), else `fallback`.
double gesture_dur(std::string_view type, const Json& object, double fallback) {
  const auto written = script_read::number(object, "dur");
  if (!written) return fallback;
  if (*written > kMaxDur) args::die(std::string(type) + ": \"dur\" is at most 3600");
  return *written <= 0.01 ? 0.01 : *written;
}

// About 120 steps a second.
uint64_t steps(double dur) { return numbers::count(std::ceil(dur * 120)); }

void swipe(double t, std::vector<Ev>& list, const Json& object, const Target& target) {
  const auto dx = static_cast<float>(script_read::number(object, "dx").value_or(0));
  const auto dy = static_cast<float>(script_read::number(object, "dy").value_or(0));
  const double dur = gesture_dur("scroll", object, 0.2);
  list.push_back({target, kind::Move{}, t});
  const uint64_t n = steps(dur);
  float px = 0, py = 0;
  for (uint64_t i = 1; i <= n; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n);
    const float e = (2 - u) * u;
    const float x = dx * e, y = dy * e;
    list.push_back({target, kind::Scroll{x - px, y - py}, t + static_cast<double>(i) * dur / static_cast<double>(n)});
    px = x;
    py = y;
  }
  if (script_read::boolean(object, "fling").value_or(false)) {
    const auto d = static_cast<float>(dur);
    list.push_back({target, kind::Fling{(2 * dx / d) * 0.25f, (2 * dy / d) * 0.25f}, t + dur + 0.0001});
  }
}

void resize(double t, std::vector<Ev>& list, const Json& object) {
  const double dur = gesture_dur("resize", object, 0.3);
  const auto dw = static_cast<float>(script_read::number(object, "dw").value_or(0));
  const auto dh = static_cast<float>(script_read::number(object, "dh").value_or(0));
  const uint64_t n = steps(dur);
  for (uint64_t i = 0; i <= n; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n);
    const float s = (3 - 2 * u) * u * u;
    list.push_back({target::Offset{}, kind::Resize{dw * s, dh * s},
                    t + static_cast<double>(i) * dur / static_cast<double>(n)});
  }
}

}  // namespace vorn::tooling::eased_input
