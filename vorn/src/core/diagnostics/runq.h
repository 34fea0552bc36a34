#pragma once
// Whether the machine is overloaded right now: the one-minute load average has reached the
// number of processors this process may run on. The interaction tracker asks it to explain a
// slow interaction; the system is asked at most once every 5 seconds.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vorn::diagnostics::perf_warn::runq {

bool overloaded();

// The last answer and when it was measured: `answer` measures again only once the kept answer
// is 5 seconds old. `overloaded` keeps one of these for the process.
class Cached {
 public:
  bool answer(std::chrono::steady_clock::time_point now, const std::function<bool()>& measure);

 private:
  std::optional<std::pair<std::chrono::steady_clock::time_point, bool>> last_;
};

// The answer for a load average (none when the system gave none) and a processor count.
bool overloaded_for(std::optional<double> load, unsigned processors);

// The logical processors this process may use; 1 when that cannot be told.
unsigned usable_processors();

}  // namespace vorn::diagnostics::perf_warn::runq
