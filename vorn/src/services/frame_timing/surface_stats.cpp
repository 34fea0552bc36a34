/*
 * Counts surface events and copies the totals into a shared record on each tick; once a second or
 * more has passed, the same tick derives rates from the growth since the last window. read()
 * copies that record under its mutex, so it may run on another thread. The meter's own counters
 * have no lock, so calls on one meter must not overlap. Two hot windows in a row trigger a single
 * warning.
 */
#include "vorn/src/services/frame_timing/surface_stats.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

namespace vorn::frame::surface_stats {
namespace {
constexpr double HOT_RATE = 400;
constexpr std::chrono::seconds STALE{2};
}  // namespace

std::string pacing_text(Pacing pacing, std::int32_t code) {
  switch (pacing) {
    case Pacing::Idle: return "idle";
    case Pacing::DisplayLink: return "display link";
    case Pacing::Unpaced: return "unpaced";
    case Pacing::Vsync: return "vsync";
    case Pacing::DisplayLinkFailed: return fmt::format("display link failed ({})", code);
  }
  return "idle";
}

std::string display(const Snapshot& s) {
  const Counts& r = s.rates;
  const Counts& t = s.totals;
  return fmt::format(
      "{}: {} redraws/s ({} unpaced), {} presents/s, {} failed acquires/s (occluded {}, timeout {}, outdated {}), "
      "{} skipped/s, {} loop turns/s ({} wakes); totals {} presents, {} failed, {} skipped; pacing: {}",
      s.label, r[REDRAWS], r[UNPACED], r[PRESENTS], r[OCCLUDED] + r[TIMEOUT] + r[OUTDATED], r[OCCLUDED], r[TIMEOUT],
      r[OUTDATED], r[SKIPPED], r[TURNS], r[WAKES], t[PRESENTS], t[OCCLUDED] + t[TIMEOUT] + t[OUTDATED], t[SKIPPED],
      pacing_text(s.pacing, s.code));
}

Snapshot read(SurfaceStats& stats, Instant now) {
  std::lock_guard lock(stats.mutex);
  Snapshot s = stats.record;
  // The record changes only when the meter is called, so a surface gone quiet would keep showing
  // its last rates. They are zeroed in the copy; the totals stay.
  if (!s.updated_at || now - *s.updated_at > STALE) s.rates = {};
  return s;
}

// window_start_ is set by calling now_, so now_ must stay declared before it in the class.
SurfaceMeter::SurfaceMeter(std::string label, std::shared_ptr<SurfaceStats> stats, std::function<Instant()> now)
    : stats_(std::move(stats)), now_(std::move(now)), window_start_(now_()) {
  std::lock_guard lock(stats_->mutex);
  stats_->record.label = std::move(label);
}

void SurfaceMeter::set_pacing(Pacing pacing, std::int32_t code) {
  pacing_ = pacing;
  code_ = code;
  std::lock_guard lock(stats_->mutex);
  stats_->record.pacing = pacing;
  stats_->record.code = code;
}

void SurfaceMeter::turn(bool wake, bool asked) {
  ++counts_[TURNS];
  if (wake) ++counts_[WAKES];
  if (asked) turn_asked_ = true;
  tick_now();
}

void SurfaceMeter::redraw(bool paced) {
  ++counts_[REDRAWS];
  // A redraw that is not paced still counts as asked for if a turn since the previous redraw
  // asked; that request is then used up.
  if (!paced && !turn_asked_) ++counts_[UNPACED];
  turn_asked_ = false;
  tick_now();
}

void SurfaceMeter::skipped() {
  ++counts_[SKIPPED];
  tick_now();
}

void SurfaceMeter::presented() {
  ++counts_[PRESENTS];
  tick_now();
}

std::optional<std::string> SurfaceMeter::tick(Instant now) {
  const double elapsed = std::chrono::duration<double>(now - window_start_).count();
  std::string summary;
  {
    std::lock_guard lock(stats_->mutex);
    auto& record = stats_->record;
    record.totals = counts_;
    if (elapsed < 1.0) return std::nullopt;
    Counts& r = record.rates;
    for (std::size_t i = 0; i < COUNTERS; ++i) {
      // 90 redraws over 1.5 s give 60; a window can outlast a second because it ends only at a
      // tick.
      const double rate = std::round(double(counts_[i] - snapshot_[i]) / elapsed);
      // The cap avoids converting a double beyond the 64-bit range, which is undefined.
      r[i] = rate > 0 ? (rate >= 18446744073709551615.0 ? ~std::uint64_t(0) : std::uint64_t(rate)) : 0;
    }
    record.updated_at = now;
    const std::uint64_t failed_rate = r[OCCLUDED] + r[TIMEOUT] + r[OUTDATED];
    const bool hot = double(r[UNPACED]) > HOT_RATE || double(failed_rate) > HOT_RATE;
    // A cool window restarts the count, so one hot window alone does not warn.
    hot_windows_ = hot ? hot_windows_ + 1 : 0;
    summary = display(record);
  }
  snapshot_ = counts_;
  window_start_ = now;
  if (hot_windows_ < 2 || warned_) return std::nullopt;
  warned_ = true;
  std::string warning = fmt::format("vorn: surface has spun for {} s, a bug in Vorn: {}", hot_windows_, summary);
  std::fprintf(stderr, "%s\n", warning.c_str());
  return warning;
}

}  // namespace vorn::frame::surface_stats
