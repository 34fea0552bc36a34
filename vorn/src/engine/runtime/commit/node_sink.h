#pragma once
// The list a flattening writes its nodes into.
//
// Plain: the list's entries from `written` on are spare, the emptied entries the list before left
// behind (the nodes memo reuse moved out, the ones apply released). An append writes over the next
// one instead of constructing it, so spare entries are never destroyed one by one between commits.
//
// Over the old list: the new list is written into the storage of the applied list itself, and the
// old nodes it overwrites are first moved aside into the spare list, at their own indexes. A memo
// run carried to the index it held stays where it is; the spare list takes only the vacated entry
// of its first node, and the rest of its entries are written when asked (see stayed_runs.h). When
// the walk is done the spare list holds the old list as if every carried node had been moved out
// of it, those runs aside, and the two lists trade places (`finish`).
// The frontier: old node j is in the spare list when j < frontier, else still in the storage.
#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/engine/runtime/commit/stayed_runs.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::flatten {

// An entry of a node list made anew in place, at its defaults or from `from` (another node):
// cheaper than assigning to it, which builds a default node aside or releases part by part.
inline types::Node& renew(types::Node& entry) {
  entry.~Node();
  return *new (&entry) types::Node();
}
inline types::Node& renew(types::Node& entry, types::Node&& from) {
  entry.~Node();
  return *new (&entry) types::Node(std::move(from));
}

class NodeSink {
 public:
  // Plain: entries of `list` from `written` on are spare.
  NodeSink(std::vector<types::Node>& list, size_t written) : list_(list), count_(std::min(written, list.size())) {}
  // Over the old list `list`, with `spare` (whose entries are all emptied) taking what it overwrites.
  NodeSink(std::vector<types::Node>& list, std::vector<types::Node>& spare)
      : list_(list), count_(0), aside_(&spare), old_count_(list.size()) {
    spare.reserve(old_count_);
  }

  size_t size() const { return count_; }
  types::Node& operator[](size_t i) { return list_[i]; }
  const types::Node& operator[](size_t i) const { return list_[i]; }
  types::Node& back() { return list_[count_ - 1]; }
  std::span<types::Node> written() { return {list_.data(), count_}; }
  std::span<const types::Node> written() const { return {list_.data(), count_}; }

  // A node at its defaults.
  types::Node& append() {
    if (aside_) set_aside_to(count_ + 1);
    if (count_ == list_.size()) {
      ++count_;
      return list_.emplace_back();
    }
    return renew(list_[count_++]);
  }
  // `node` may be an old node the sink holds (see `old_run`).
  types::Node& append(types::Node&& node) {
    if (aside_) set_aside_to(count_ + 1);
    if (count_ == list_.size()) {
      ++count_;
      return list_.emplace_back(std::move(node));
    }
    return renew(list_[count_++], std::move(node));
  }

  // --- the old list, over the old list only ---
  bool over_old() const { return aside_ != nullptr; }
  size_t old_count() const { return old_count_; }
  types::Node& old(size_t j) { return j < frontier_ ? (*aside_)[j] : list_[j]; }
  // Whether old nodes from `start` on are still in place at the new list's end, so that a run
  // carried there can stay where it is (`kept_run`, `keep_run`).
  bool can_keep(size_t start) const { return aside_ && start == count_ && frontier_ == start; }
  std::span<types::Node> kept_run(size_t start, size_t len) { return {list_.data() + start, len}; }
  // Old nodes [start, start + len), all set aside first: one run in the spare list.
  std::span<types::Node> aside_run(size_t start, size_t len);
  // The `len` old nodes at the new list's end stay as its next nodes: the first one's vacated
  // entry is set aside, the run is noted in `stayed` for the rest. Nothing else is written per node;
  // with `unflagged` (no node of the run holds a layout flag) nothing else is read per node either.
  std::span<types::Node> keep_run(size_t len, bool unflagged = false);
  StayedRuns& stayed() { return stayed_; }

  // Cuts the list to what was written. Over the old list, the rest of the old nodes is set aside
  // first: `list` then holds the new list and the spare one the old list.
  void finish();

 private:
  // Moves old nodes below `end` aside.
  void set_aside_to(size_t end);
  types::Node& aside_entry(size_t j);

  std::vector<types::Node>& list_;
  size_t count_;
  std::vector<types::Node>* aside_ = nullptr;
  size_t old_count_ = 0;
  size_t frontier_ = 0;
  StayedRuns stayed_;
};

}  // namespace vorn::runtime::flatten
