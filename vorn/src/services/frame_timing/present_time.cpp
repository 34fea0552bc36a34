/*
 * Completes trace lines with present times that may arrive later and from another thread. Log
 * numbers drawables and collects presents under a mutex; Presents drains it in poll(), matches
 * times to queued lines by number and releases lines from the front, so the file keeps frame
 * order. Intervals build on `previous_`, so finish() must run once per line in that order.
 */
#include "vorn/src/services/frame_timing/present_time.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <compare>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace vorn::frame::present_time {
namespace {
double thousandths(double v) { return std::round(v * 1000.0) / 1000.0; }
}  // namespace

double ms_since(Instant from, Instant to) {
  return thousandths(std::chrono::duration<double, std::milli>(to - from).count());
}

std::uint64_t Log::acquire() {
  const std::uint64_t number = acquired_.fetch_add(1) + 1;
  last_acquired_.store(number);
  return number;
}

std::optional<std::uint64_t> Log::acquired() {
  const std::uint64_t n = last_acquired_.exchange(0);
  return n ? std::optional(n) : std::nullopt;
}

void Log::presented(std::uint64_t number, std::optional<Instant> at) {
  {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(number, at);
  }
  if (!at) return;
  // A failed exchange reloads `seen`, so the loop ends once the maximum is at least `number`: 7
  // arriving after 9 leaves 9.
  std::uint64_t seen = max_presented_.load();
  while (seen < number && !max_presented_.compare_exchange_weak(seen, number)) {
  }
}

void Log::take(std::vector<std::pair<std::uint64_t, std::optional<Instant>>>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), entries_.begin(), entries_.end());
  entries_.clear();
}

void Presents::push(std::string line, std::optional<std::uint64_t> drawable, bool continues, std::FILE* file) {
  for (auto& p : queue_) ++p.age;
  // Queued before poll(), which drops times whose number no queued line has.
  queue_.push_back({drawable, State::Waiting, 0, std::move(line), 0, continues});
  poll();
  while (!queue_.empty()) {
    const Pending& oldest = queue_.front();
    // A line starts at age 0 and gains one per push, so a waiting line is given up at age 32,
    // which leaves at most 32 queued. A line without a drawable needs no time but still stays
    // behind older ones.
    if (oldest.drawable && oldest.state == State::Waiting && oldest.age < MOST_WAITING_FRAMES) break;
    write(finish(oldest), file);
    queue_.pop_front();
  }
}

void Presents::write(std::string line, std::FILE* file) {
  line += '\n';
  // A cut trace must not pass for a whole one: the first failure is kept for the trace to report.
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() && !error_) error_ = std::strerror(errno);
}

void Presents::settle(std::chrono::milliseconds timeout, std::FILE* file) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto waiting = [&] {
    return std::any_of(queue_.begin(), queue_.end(),
                       [](const Pending& p) { return p.drawable && p.state == State::Waiting; });
  };
  for (poll(); waiting() && std::chrono::steady_clock::now() < deadline; poll())
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  poll();
  for (; !queue_.empty(); queue_.pop_front()) write(finish(queue_.front()), file);
}

void Presents::poll() {
  buffer_.clear();
  source_.take(buffer_);
  for (const auto& [number, at] : buffer_) {
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& p) { return p.drawable == number; });
    if (it == queue_.end()) continue;
    if (!at) {
      it->state = State::NotPresented;
    } else {
      it->state = State::Presented;
      it->ms = ms_since(base_, *at);
    }
  }
}

std::string Presents::finish(const Pending& p) {
  // An interval needs two presented neighbours: a break, an unknown time or a frame that was not
  // presented clears `previous_`, and the next line gets no present_dt_ms.
  if (!p.continues) previous_.reset();
  std::string line = p.line;
  if (!p.drawable || p.state == State::Waiting) {
    previous_.reset();
  } else if (p.state == State::Presented) {
    line += fmt::format(",\"present_ms\":{}", p.ms);
    // Rounded again because subtracting two rounded doubles can leave stray binary digits.
    if (previous_) line += fmt::format(",\"present_dt_ms\":{}", thousandths(p.ms - *previous_));
    previous_ = p.ms;
  } else {
    line += ",\"present_ms\":null";
    previous_.reset();
  }
  return line + "}";
}

std::optional<Spread> Spread::of(std::span<const double> values) {
  if (values.empty()) return std::nullopt;
  std::vector<double> sorted(values.begin(), values.end());
  // strong_order ranks NaN too, where plain < would break the ordering std::sort requires.
  std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
  const std::size_t n = sorted.size();
  auto at = [&](double share) {
    // Nearest rank: with 10 values, 0.5 gives k = 5, the fifth smallest, and 0.95 gives ceil(9.5)
    // = 10, the largest.
    const auto k = std::size_t(std::ceil(share * double(n)));
    return sorted[k == 0 ? 0 : k - 1];
  };
  return Spread{at(0.5), at(0.95), sorted.back()};
}

std::string display(const std::optional<Spread>& s) {
  if (!s) return "none";
  return fmt::format("p50 {:.2f} p95 {:.2f} max {:.2f} ms", s->p50, s->p95, s->max);
}

std::string display(const Summary& s) {
  // The missed limit printed is one and a half refresh intervals: 1500 / 60 is 25.00 ms at 60 Hz.
  return fmt::format("present: {} frames, {} presented, {} skipped at {:.0f} Hz; interval {}; {} bunched (<{} ms), "
                     "{} missed (>{:.2f} ms); lag {}",
                     s.frames, s.presented, s.skipped, s.refresh_rate, display(s.interval), s.bunched, 2, s.missed,
                     1500.0 / s.refresh_rate, display(s.lag));
}

}  // namespace vorn::frame::present_time
