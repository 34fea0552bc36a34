#pragma once
// The list a flattening writes its nodes into. The spare list a commit flattens into still holds
// the entries the list before it left behind (every one emptied: the nodes memo reuse moved out
// and the ones apply released), so an append writes over the next such entry instead of
// constructing one, and the spare entries are never destroyed one by one between commits. A
// carried node then costs one move, where it cost a construction here and a destruction of its
// emptied entry after apply. `finish` drops the entries the new list did not reach.
#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::flatten {

class NodeSink {
 public:
  // The entries of `list` from `written` on are spare: empty nodes that appends overwrite.
  NodeSink(std::vector<types::Node>& list, size_t written) : list_(list), count_(std::min(written, list.size())) {}

  size_t size() const { return count_; }
  types::Node& operator[](size_t i) { return list_[i]; }
  const types::Node& operator[](size_t i) const { return list_[i]; }
  types::Node& back() { return list_[count_ - 1]; }
  std::span<types::Node> written() { return {list_.data(), count_}; }
  std::span<const types::Node> written() const { return {list_.data(), count_}; }

  // A node at its defaults.
  types::Node& append() {
    if (count_ == list_.size()) list_.emplace_back();
    else list_[count_] = types::Node();
    return list_[count_++];
  }
  types::Node& append(types::Node&& node) {
    if (count_ == list_.size()) list_.emplace_back(std::move(node));
    else list_[count_] = std::move(node);
    return list_[count_++];
  }

  // Cuts the list to what was written.
  void finish() {
    if (count_ < list_.size()) list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(count_), list_.end());
  }

 private:
  std::vector<types::Node>& list_;
  size_t count_;
};

}  // namespace vorn::runtime::flatten
