#include "vorn/src/view/el/a11y.h"

#include <algorithm>
#include <cmath>

#include "vorn/src/view/el/drop.h"
#include "vorn/src/view/el/handler_set.h"

namespace vorn::el {

std::optional<int64_t> a11y::Range::steps_toward(double x) const {
  if (!step || *step <= 0) return std::nullopt;
  const double low = std::min(min, max), high = std::max(min, max);
  return int64_t(std::round((std::clamp(x, low, high) - value) / *step));
}

uint8_t a11y::A11y::politeness(std::string_view role) const {
  if (live_region != kAbsent) return live_region;
  if (role == "log" || role == "status") return 1;
  if (role == "alert") return 2;
  return 0;
}

std::pair<std::vector<std::string>, std::vector<std::string>> drop::DropSpec::split(
    const std::vector<std::string>& paths) const {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const std::string& path : paths) {
    const bool taken = on_drop && (!accept || (*accept)(path));
    (taken ? out.first : out.second).push_back(path);
  }
  return out;
}

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::Down: return "Down";
    case Phase::Move: return "Move";
    case Phase::Up: return "Up";
  }
  return "?";
}

}  // namespace vorn::el
