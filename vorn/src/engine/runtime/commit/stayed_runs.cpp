/*
 * Records runs that keep their place in both lists and writes their old-list entries on demand
 * from the nodes of the new list. Runs are added in list order without overlap, which the binary
 * searches over runs and flags depend on. The pending count lets the vacating calls stop as soon
 * as no run is unwritten.
 */
#include "vorn/src/engine/runtime/commit/stayed_runs.h"

#include <algorithm>

#include "base/src/fatal.h"

namespace vorn::runtime::flatten {

void StayedRuns::add(size_t start, std::span<const types::Node> run, bool unflagged) {
  if (run.size() < 2) return;  // a run's first entry is written at once
  if (!runs_.empty() && runs_.back().start + runs_.back().len > start) vorn::fatal("stayed runs: a run out of order");
  runs_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(run.size()), false});
  ++pending_;
  if (unflagged) return;
  for (size_t k = 1; k < run.size(); ++k)
    if (!(run[k].layout_flags == types::LayoutFlags{})) flags_.emplace_back(static_cast<uint32_t>(start + k), run[k].layout_flags);
}

std::vector<StayedRun>::iterator StayedRuns::run_after(size_t j) {
  // A run from 4 of length 3 is found for index 6 but not for 7. The result may also start after
  // `j`, so callers check its start.
  return std::upper_bound(runs_.begin(), runs_.end(), j,
                          [](size_t at, const StayedRun& r) { return at < size_t{r.start} + r.len; });
}

void StayedRuns::vacate(StayedRun& run, std::span<types::Node> old, std::span<const types::Node> fresh) {
  if (run.vacated) return;
  const size_t end = size_t{run.start} + run.len;
  if (end > old.size() || end > fresh.size()) vorn::fatal("stayed runs: a run outside its lists");
  // The flags are sorted by index, so one cursor started at this run's first flag keeps step with
  // the loop below.
  auto flag = std::lower_bound(flags_.begin(), flags_.end(), run.start,
                               [](const auto& f, uint32_t at) { return f.first < at; });
  // The first entry was written when the run stayed; the rest share their parents, ids, slots
  // and boxes with the nodes standing in their places.
  for (size_t j = size_t{run.start} + 1; j < end; ++j) {
    types::Node& entry = old[j];
    entry.hold_place_of(fresh[j]);
    entry.layout_flags = {};
    // Put back from the notes because the nodes in `fresh` had theirs cleared when they settled
    // there.
    if (flag != flags_.end() && flag->first == j) entry.layout_flags = (flag++)->second;
  }
  run.vacated = true;
  --pending_;
}

void StayedRuns::vacate_at(size_t j, std::span<types::Node> old, std::span<const types::Node> fresh) {
  if (!pending_) return;
  const auto run = run_after(j);
  if (run != runs_.end() && run->start <= j) vacate(*run, old, fresh);
}

void StayedRuns::vacate_within(size_t first, size_t count, std::span<types::Node> old,
                               std::span<const types::Node> fresh) {
  // A run that begins before `first` but reaches past it is included.
  for (auto run = run_after(first); pending_ && run != runs_.end() && run->start < first + count; ++run)
    vacate(*run, old, fresh);
}

void StayedRuns::vacate_all(std::span<types::Node> old, std::span<const types::Node> fresh) {
  for (auto run = runs_.begin(); pending_ && run != runs_.end(); ++run) vacate(*run, old, fresh);
}

void StayedRuns::clear() {
  runs_.clear();
  flags_.clear();
  pending_ = 0;
}

}  // namespace vorn::runtime::flatten
