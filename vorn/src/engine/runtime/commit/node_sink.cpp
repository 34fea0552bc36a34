#include "vorn/src/engine/runtime/commit/node_sink.h"

namespace vorn::runtime::flatten {

void NodeSink::set_aside_to(size_t end) {
  end = std::min(end, old_count_);
  for (; frontier_ < end; ++frontier_) renew(aside_entry(frontier_), std::move(list_[frontier_]));
}

types::Node& NodeSink::aside_entry(size_t j) {
  // Entries are set aside in index order, so `j` is at most one past the spare list's end; the
  // spare list was given room for the whole old list, so a run read from it never moves.
  if (j == aside_->size()) return aside_->emplace_back();
  return (*aside_)[j];
}

std::span<types::Node> NodeSink::aside_run(size_t start, size_t len) {
  set_aside_to(start + len);
  return {aside_->data() + start, len};
}

std::span<types::Node> NodeSink::keep_run(size_t len, bool unflagged) {
  const std::span<types::Node> run = kept_run(count_, len);
  // What a node moved out of its entry leaves there (see `Node::become_vacated`): the values a
  // move copies; the spare entry holds the defaults of all the rest already.
  types::Node& entry = aside_entry(count_);
  entry.hold_place_of(run.front());
  entry.text_laid_for = run.front().text_laid_for;
  // A list of memo rows keeps most of them: room for as many runs as the old list holds of this
  // one's length, instead of growing the list of runs from nothing at every commit.
  if (stayed_.runs().empty() && len > 1) stayed_.reserve(old_count_ / len);
  stayed_.add(count_, run, unflagged);
  // The other entries keep what they hold; a spare list shorter than the old one gets entries at
  // their defaults, so that later entries are still set aside at their own indexes.
  while (aside_->size() < count_ + len) aside_->emplace_back();
  count_ += len;
  frontier_ = count_;
  return run;
}

void NodeSink::finish() {
  if (aside_) {
    set_aside_to(old_count_);
    if (old_count_ < aside_->size())
      aside_->erase(aside_->begin() + static_cast<std::ptrdiff_t>(old_count_), aside_->end());
  }
  if (count_ < list_.size()) list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(count_), list_.end());
}

}  // namespace vorn::runtime::flatten
