#pragma once
// The runs of old nodes that a flattening over the old list left standing in its storage, as part
// of the new list (`NodeSink::keep_run`): each run holds the same indexes in both lists.
//
// A node moved out of the old list leaves a vacated entry behind (`Node::hold_place_of`) in the
// spare list that becomes the old list. For these runs only the first node's entry is written at
// once; the others are written when something asks for them, so that carrying a run where it
// stood costs nothing per node. Until a run is vacated the old list's entries after its first are
// stale (whatever the spare list held, owning nothing): a reader of the old list passes over the
// runs, as it passes over every run memo reuse took, or vacates what it reads first (`vacate_at`,
// `vacate_all`). A run whose boxes placing changes is vacated before the change, so while a run
// is not vacated its nodes in the new list hold what their entries would: the same ids, slots,
// parents and boxes; only their layout flags were cleared, and those are kept here.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::flatten {

struct StayedRun {
  uint32_t start = 0;
  uint32_t len = 0;
  bool vacated = false;  // every entry of the run is written
};

class StayedRuns {
 public:
  // Some run's entries are not written yet.
  bool pending() const { return pending_ != 0; }
  std::span<const StayedRun> runs() const { return runs_; }

  // Flattening, in list order: the run of `len` old nodes from `start` stays where it is.
  // Notes the layout flags its nodes hold before they are settled into the new list; with
  // `unflagged` the caller knows none holds any, and no node is read.
  void add(size_t start, std::span<const types::Node> run, bool unflagged = false);
  // Room for `runs` runs, where the caller can guess how many will stay.
  void reserve(size_t runs) { runs_.reserve(runs); }

  // Writes the entries of the run holding old index `j`, if any is still unwritten, from the
  // nodes standing in `fresh`.
  void vacate_at(size_t j, std::span<types::Node> old, std::span<const types::Node> fresh);
  // ... of every run that overlaps the `count` old indexes from `first`.
  void vacate_within(size_t first, size_t count, std::span<types::Node> old, std::span<const types::Node> fresh);
  // ... of every run: the old list is then what it would be had every run been moved out.
  void vacate_all(std::span<types::Node> old, std::span<const types::Node> fresh);

  // The old list the runs belong to is gone (released, or given back whole).
  void clear();

 private:
  void vacate(StayedRun& run, std::span<types::Node> old, std::span<const types::Node> fresh);
  // The first run that ends after old index `j`.
  std::vector<StayedRun>::iterator run_after(size_t j);

  std::vector<StayedRun> runs_;
  // The nodes of the runs whose layout flags were set, by index, with those flags; in list order.
  std::vector<std::pair<uint32_t, types::LayoutFlags>> flags_;
  size_t pending_ = 0;
};

}  // namespace vorn::runtime::flatten
