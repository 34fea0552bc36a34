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

types::Node& NodeSink::keep_in_place() {
  types::Node& kept = list_[count_];
  // What a node moved out of its entry leaves there (see `Node::become_vacated`): the values a
  // move copies; the spare entry holds the defaults of all the rest already.
  types::Node& entry = aside_entry(count_);
  entry.hold_place_of(kept);
  entry.text_laid_for = kept.text_laid_for;
  ++frontier_;
  return list_[count_++];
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
