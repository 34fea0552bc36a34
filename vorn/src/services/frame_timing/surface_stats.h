#pragma once
// Counts of what happens to a window's surface (redraws, presents, skipped frames, failed
// acquires, loop turns), turned into per-second rates once a second and published for the
// developer tooling; a surface that spins (hundreds of unpaced redraws or failed acquires a
// second, two seconds running) is reported once.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/src/services/frame_timing/clock.h"

namespace vorn::frame::surface_stats {

enum class Pacing : std::uint32_t { Idle = 0, DisplayLink = 1, Unpaced = 2, Vsync = 3, DisplayLinkFailed = 4 };

// "idle", "display link", "unpaced", "vsync" or "display link failed (<code>)".
std::string pacing_text(Pacing pacing, std::int32_t code);

// The counters in their published order.
enum Counter : std::size_t { REDRAWS, UNPACED, PRESENTS, SKIPPED, OCCLUDED, TIMEOUT, OUTDATED, TURNS, WAKES, COUNTERS };
using Counts = std::array<std::uint64_t, COUNTERS>;

struct Snapshot {
  std::string label;
  Pacing pacing = Pacing::Idle;
  std::int32_t code = 0;
  std::optional<Instant> updated_at;
  Counts totals{};
  Counts rates{};
};

struct SurfaceStats {
  std::mutex mutex;
  Snapshot record;
};

// "{label}: {n} redraws/s ({n} unpaced), ..., totals ...; pacing: {pacing}".
std::string display(const Snapshot& snapshot);

// The published record as of `now`; rates older than two seconds read as zero.
Snapshot read(SurfaceStats& stats, Instant now);

class SurfaceMeter {
 public:
  SurfaceMeter(std::string label, std::shared_ptr<SurfaceStats> stats,
               std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); });

  void set_pacing(Pacing pacing, std::int32_t code);
  void turn(bool wake, bool asked);
  void redraw(bool paced);
  void skipped();
  void presented();
  // A failed drawable acquire of one kind (OCCLUDED, TIMEOUT or OUTDATED), or a skip, counted
  // directly by the acquire.
  void count(Counter counter) { ++counts_[counter]; }

  // Publishes the rates once a second; the spin warning's text the one time it is printed.
  std::optional<std::string> tick(Instant now);

  const Counts& counts() const { return counts_; }

 private:
  std::optional<std::string> tick_now() { return tick(now_()); }

  std::shared_ptr<SurfaceStats> stats_;
  std::function<Instant()> now_;
  Pacing pacing_ = Pacing::Idle;
  std::int32_t code_ = 0;
  Instant window_start_;
  Counts counts_{}, snapshot_{};
  std::uint32_t hot_windows_ = 0;
  bool turn_asked_ = false;
  bool warned_ = false;
};

}  // namespace vorn::frame::surface_stats
